import QtQuick
import Tavlo

// Keep awake by hand: the period picker and what keeps the computer awake now.
GlassCard {
    id: card

    required property KeepAwakeManager keepAwake
    // "your computer", in the words of this desktop.
    property string yourComputer

    readonly property bool manualOn: keepAwake.mode !== KeepAwakeMode.Off
    readonly property var modeLabels: [["Off", KeepAwakeMode.Off], ["30m", KeepAwakeMode.ThirtyMinutes],
        ["1h", KeepAwakeMode.OneHour], ["2h", KeepAwakeMode.TwoHours], ["∞", KeepAwakeMode.Indefinite]]
    // Moves once a second while a manual period runs and the panel shows.
    property date now: keepAwake.now()

    objectName: "keepAwakeCard"

    Timer {
        objectName: "countdownTimer"
        interval: 1000
        repeat: true
        running: card.manualOn && card.Window.window !== null && card.Window.window.visible
        onRunningChanged: card.now = card.keepAwake.now()
        onTriggered: card.now = card.keepAwake.now()
    }
    Connections {
        target: card.keepAwake
        function onExpiresAtChanged() { card.now = card.keepAwake.now() }
    }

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
                    model: card.modeLabels

                    delegate: Rectangle {
                        required property var modelData
                        readonly property bool selected: card.keepAwake.mode === modelData[1]

                        objectName: "mode_" + modelData[0]
                        width: parent.width / card.modeLabels.length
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
                            onClicked: card.keepAwake.set(parent.modelData[1])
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
                visible: card.manualOn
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
                    text: "Active — " + DeskFormat.remaining(card.keepAwake.expiresAt, card.now)
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Style.faded(Style.white, 0.7)
                }
            }
            Row {
                objectName: "autoStatus"
                visible: card.keepAwake.autoActive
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
                    text: "Auto — " + card.keepAwake.triggerReason
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Style.faded(Style.white, 0.7)
                }
            }
            Text {
                objectName: "offStatus"
                visible: !card.manualOn && !card.keepAwake.autoActive
                text: "Off — " + card.yourComputer + " may sleep when idle."
                font.pixelSize: 10
                color: Style.faded(Style.white, 0.45)
            }
        }
    }
}
