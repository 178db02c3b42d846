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

    readonly property bool manualOn: keepAwake.mode !== KeepAwakeMode.Off
    readonly property bool locked: keyboardLock.isLocked
    readonly property var modeLabels: [["Off", KeepAwakeMode.Off], ["30m", KeepAwakeMode.ThirtyMinutes],
        ["1h", KeepAwakeMode.OneHour], ["2h", KeepAwakeMode.TwoHours], ["∞", KeepAwakeMode.Indefinite]]
    // Moves once a second while a manual period runs and this tab shows.
    property date now: keepAwake.now()

    spacing: 10

    Timer {
        objectName: "countdownTimer"
        interval: 1000
        repeat: true
        running: tab.manualOn && tab.visible && tab.Window.window !== null && tab.Window.window.visible
        onRunningChanged: tab.now = tab.keepAwake.now()
        onTriggered: tab.now = tab.keepAwake.now()
    }
    Connections {
        target: tab.keepAwake
        function onExpiresAtChanged() { tab.now = tab.keepAwake.now() }
    }

    GlassCard {
        objectName: "keepAwakeCard"
        Layout.fillWidth: true

        Column {
            width: parent.width
            spacing: 10

            SectionTitle {
                title: "Keep Awake"
                symbol: "cup.and.saucer.fill"
            }
            Rectangle {
                objectName: "modePicker"
                width: parent.width
                height: 24
                radius: 7
                color: Style.faded(Style.white, 0.08)

                Row {
                    anchors.fill: parent
                    anchors.margins: 2

                    Repeater {
                        model: tab.modeLabels

                        delegate: Rectangle {
                            required property var modelData
                            readonly property bool selected: tab.keepAwake.mode === modelData[1]

                            objectName: "mode_" + modelData[0]
                            width: parent.width / tab.modeLabels.length
                            height: parent.height
                            radius: 6
                            color: selected ? Style.faded(Style.white, 0.22) : "transparent"

                            Text {
                                anchors.centerIn: parent
                                text: parent.modelData[0]
                                font.pixelSize: 11
                                font.weight: parent.selected ? Font.DemiBold : Font.Normal
                                color: parent.selected ? Style.white : Style.faded(Style.white, 0.75)
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: tab.keepAwake.set(parent.modelData[1])
                            }
                        }
                    }
                }
            }
            Column {
                width: parent.width
                spacing: 4

                Row {
                    objectName: "manualStatus"
                    visible: tab.manualOn
                    spacing: 6

                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6
                        height: 6
                        radius: 3
                        color: Style.blue
                    }
                    Text {
                        objectName: "manualStatusText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Active — " + DeskFormat.remaining(tab.keepAwake.expiresAt, tab.now)
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: Style.faded(Style.white, 0.7)
                    }
                }
                Row {
                    objectName: "autoStatus"
                    visible: tab.keepAwake.autoActive
                    width: parent.width
                    spacing: 6

                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6
                        height: 6
                        radius: 3
                        color: Style.red
                    }
                    Text {
                        id: autoStatusText
                        objectName: "autoStatusText"
                        anchors.verticalCenter: parent.verticalCenter
                        // An app's name can be any length.
                        width: parent.width - x
                        elide: Text.ElideRight
                        text: "Auto — " + tab.keepAwake.triggerReason
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: Style.faded(Style.white, 0.7)
                    }
                }
                Text {
                    objectName: "offStatus"
                    visible: !tab.manualOn && !tab.keepAwake.autoActive
                    text: "Off — " + tab.yourComputer + " may sleep when idle."
                    font.pixelSize: 10
                    color: Style.faded(Style.white, 0.45)
                }
            }
        }
    }

    GlassCard {
        objectName: "autoKeepAwakeCard"
        Layout.fillWidth: true

        Column {
            width: parent.width
            spacing: 10

            Item {
                width: parent.width
                implicitHeight: Math.max(autoTitle.implicitHeight, autoBadge.height)

                SectionTitle {
                    id: autoTitle
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Auto Keep Awake"
                    symbol: "bolt.badge.clock.fill"
                }
                Rectangle {
                    id: autoBadge
                    objectName: "autoBadge"
                    visible: tab.keepAwake.autoActive
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: autoBadgeText.implicitWidth + 14
                    height: autoBadgeText.implicitHeight + 6
                    radius: height / 2
                    color: Style.red

                    Text {
                        id: autoBadgeText
                        anchors.centerIn: parent
                        text: "AUTO"
                        font.pixelSize: 9
                        font.bold: true
                        font.letterSpacing: 0.5
                        color: Style.white
                    }
                }
            }
            TavloSwitch {
                objectName: "triggerDisplay"
                label: "While an external display is connected"
                labelSize: 11
                labelColor: Style.faded(Style.white, 0.85)
                checked: tab.keepAwake.triggerExternalDisplay
                onToggled: on => { tab.keepAwake.triggerExternalDisplay = on; tab.keepAwake.evaluate() }
            }
            TavloSwitch {
                objectName: "triggerPower"
                label: "While on power adapter"
                labelSize: 11
                labelColor: Style.faded(Style.white, 0.85)
                checked: tab.keepAwake.triggerACPower
                onToggled: on => { tab.keepAwake.triggerACPower = on; tab.keepAwake.evaluate() }
            }
            TavloSwitch {
                objectName: "triggerApps"
                label: "While these apps run"
                labelSize: 11
                labelColor: Style.faded(Style.white, 0.85)
                checked: tab.keepAwake.triggerApps
                onToggled: on => { tab.keepAwake.triggerApps = on; tab.keepAwake.evaluate() }
            }
            Text {
                objectName: "noApps"
                visible: tab.keepAwake.triggerApps && tab.keepAwake.availableApps.length === 0
                text: "No apps running"
                font.pixelSize: 10
                color: Style.faded(Style.white, 0.45)
            }
            Column {
                objectName: "appList"
                visible: tab.keepAwake.triggerApps && tab.keepAwake.availableApps.length > 0
                x: 4
                width: parent.width - 4
                spacing: 6

                Repeater {
                    model: tab.keepAwake.availableApps

                    delegate: Item {
                        id: appRow

                        required property var modelData
                        required property int index
                        readonly property bool watched: tab.keepAwake.watchedApps.indexOf(modelData.id) >= 0

                        objectName: "appTick" + index
                        width: parent.width
                        implicitHeight: Math.max(appBox.implicitHeight, appName.implicitHeight)

                        Symbol {
                            id: appBox
                            objectName: "appBox"
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            name: appRow.watched ? "checkmark.square.fill" : "square"
                            size: 13
                            color: appRow.watched ? Style.blue : Style.faded(Style.white, 0.4)
                        }
                        Text {
                            id: appName
                            objectName: "appName"
                            anchors.left: appBox.right
                            anchors.leftMargin: 8
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: appRow.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 11
                            color: Style.faded(Style.white, 0.85)
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: tab.keepAwake.toggleWatchedApp(appRow.modelData.id)
                        }
                    }
                }
            }
        }
    }

    GlassCard {
        objectName: "keyboardCard"
        Layout.fillWidth: true

        Column {
            width: parent.width
            spacing: 6

            SectionTitle {
                title: "Keyboard Cleaning"
                symbol: "keyboard"
            }
            DeskButton {
                objectName: "lockButton"
                symbol: tab.locked ? "lock.fill" : "lock.open"
                title: tab.locked ? "Keyboard Locked" : "Lock Keyboard"
                on: tab.locked
                onClicked: tab.locked ? tab.keyboardLock.unlock() : tab.keyboardLock.lock()
            }
            Text {
                objectName: "lockExplanation"
                width: parent.width
                wrapMode: Text.WordWrap
                text: tab.locked ? "Keys are ignored. Use the floating Unlock button (or wait 2 min)."
                                 : "Ignores every key press so you can wipe the keyboard clean."
                font.pixelSize: 9
                color: Style.faded(Style.white, 0.5)
            }
        }
    }

    GlassCard {
        objectName: "muteCard"
        Layout.fillWidth: true

        Column {
            width: parent.width
            spacing: 6

            DeskButton {
                objectName: "muteButton"
                symbol: tab.inputMute.isMuted ? "mic.slash.fill" : "mic.fill"
                title: tab.inputMute.isMuted ? "Input Muted" : "Mute Input Device"
                on: tab.inputMute.isMuted
                enabled: tab.inputMute.isSupported
                opacity: tab.inputMute.isSupported ? 1.0 : 0.5
                onClicked: tab.inputMute.setMuted(!tab.inputMute.isMuted)
            }
            Text {
                objectName: "muteExplanation"
                width: parent.width
                wrapMode: Text.WordWrap
                text: tab.inputMute.isSupported ? "Mutes the active input at the hardware level."
                                                : "This input can't be muted at the hardware level."
                font.pixelSize: 9
                color: Style.faded(Style.white, 0.5)
            }
        }
    }

    GlassCard {
        objectName: "batteryCard"
        Layout.fillWidth: true

        Column {
            id: batteryColumn

            readonly property var snapshot: tab.battery.snapshot

            width: parent.width
            spacing: 8

            Item {
                width: parent.width
                implicitHeight: Math.max(batteryTitle.implicitHeight, chargeText.implicitHeight)

                SectionTitle {
                    id: batteryTitle
                    objectName: "batteryTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Battery"
                    symbol: batteryColumn.snapshot.isCharging ? "battery.100.bolt" : "battery.75"
                }
                Text {
                    id: chargeText
                    objectName: "chargeText"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: DeskFormat.charge(batteryColumn.snapshot)
                    visible: text.length > 0
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    color: batteryColumn.snapshot.isCharging ? Style.blue : Style.faded(Style.white, 0.5)
                }
            }
            Column {
                objectName: "batteryFigures"
                visible: batteryColumn.snapshot.isPresent
                width: parent.width
                spacing: 8

                Row {
                    width: parent.width
                    spacing: 8
                    BatteryStat {
                        objectName: "statHealth"
                        width: (parent.width - 8) / 2
                        label: "Health"
                        value: DeskFormat.health(batteryColumn.snapshot)
                    }
                    BatteryStat {
                        objectName: "statCycles"
                        width: (parent.width - 8) / 2
                        label: "Cycles"
                        value: DeskFormat.cycles(batteryColumn.snapshot)
                    }
                }
                Row {
                    width: parent.width
                    spacing: 8
                    BatteryStat {
                        objectName: "statPower"
                        width: (parent.width - 8) / 2
                        label: "Power"
                        value: DeskFormat.power(batteryColumn.snapshot)
                    }
                    BatteryStat {
                        objectName: "statTemp"
                        width: (parent.width - 8) / 2
                        label: "Temp"
                        value: DeskFormat.temperature(batteryColumn.snapshot)
                    }
                }
            }
            Text {
                objectName: "noBattery"
                visible: !batteryColumn.snapshot.isPresent
                text: "No battery detected"
                font.pixelSize: 11
                color: Style.faded(Style.white, 0.5)
            }
        }
    }
}
