import QtQuick
import Tavlo

// Keep awake by hand and by itself, the keyboard lock, the input mute and
// the battery.
Column {
    id: tab

    required property KeepAwakeManager keepAwake
    required property InputMuteManager inputMute
    required property BatteryManager battery
    required property KeyboardLockManager keyboardLock
    // "your computer", in the words of this desktop.
    property string yourComputer

    spacing: 10

    KeepAwakeCard {
        width: parent.width
        keepAwake: tab.keepAwake
        yourComputer: tab.yourComputer
    }
    AutoKeepAwakeCard {
        width: parent.width
        keepAwake: tab.keepAwake
    }
    KeyboardCleaningCard {
        width: parent.width
        keyboardLock: tab.keyboardLock
    }
    InputMuteCard {
        width: parent.width
        inputMute: tab.inputMute
    }
    BatteryCard {
        width: parent.width
        battery: tab.battery
    }
}
