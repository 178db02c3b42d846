import QtQuick
import QtQuick.Layouts
import Tavlo

// Keep awake by hand and by itself, the keyboard lock, the input mute and
// the battery.
ColumnLayout {
    id: tab

    required property KeepAwakeManager keepAwake
    required property InputMuteManager inputMute
    required property BatteryManager battery
    required property KeyboardLockManager keyboardLock
    // "your computer", in the words of this desktop.
    property string yourComputer

    spacing: 10

    KeepAwakeCard {
        Layout.fillWidth: true
        keepAwake: tab.keepAwake
        yourComputer: tab.yourComputer
    }
    AutoKeepAwakeCard {
        Layout.fillWidth: true
        keepAwake: tab.keepAwake
    }
    KeyboardCleaningCard {
        Layout.fillWidth: true
        keyboardLock: tab.keyboardLock
    }
    InputMuteCard {
        Layout.fillWidth: true
        inputMute: tab.inputMute
    }
    BatteryCard {
        Layout.fillWidth: true
        battery: tab.battery
    }
}
