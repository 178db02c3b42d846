import QtQuick
import Tavlo

// One brightness slider per display, display sync and the blackout button.
Column {
    id: tab

    required property DisplayManager displayManager
    required property DisplayListModel displayRows

    spacing: 10

    GlassCard {
        objectName: "brightnessCard"
        width: parent.width
        Accessible.name: "Brightness"

        Column {
            width: parent.width
            spacing: 12

            SectionTitle {
                title: "Brightness"
                symbol: "sun.max.fill"
            }
            InfoText {
                objectName: "noDisplays"
                visible: tab.displayRows.count === 0
                text: "No displays found"
                font.pixelSize: 11
                color: Style.faded(Style.white, 0.5)
            }
            Repeater {
                model: tab.displayRows

                delegate: Column {
                    id: row

                    required property int index
                    required property var displayId
                    required property string name
                    required property string badge
                    required property real brightness

                    objectName: "displayRow" + index
                    width: parent.width
                    spacing: 4

                    // Name and badge from the left, the level at the right;
                    // each centred on the line's height, on whole pixels.
                    Item {
                        width: parent.width
                        implicitHeight: Math.max(nameLabel.implicitHeight, badgeBox.implicitHeight,
                                                 percentLabel.implicitHeight)

                        NameText {
                            id: nameLabel
                            objectName: "displayName"
                            y: Math.round((parent.height - height) / 2)
                            width: Math.min(implicitWidth, row.width - badgeBox.width - 34 - 3 * 6)
                            text: row.name
                            font.pixelSize: 11
                            color: Style.white
                        }
                        Rectangle {
                            id: badgeBox
                            x: nameLabel.width + 6
                            y: Math.round((parent.height - height) / 2)
                            implicitWidth: badgeText.implicitWidth + 10
                            implicitHeight: badgeText.implicitHeight + 2
                            radius: height / 2
                            color: Style.faded(Style.blue, 0.15)

                            InfoText {
                                id: badgeText
                                objectName: "badge"
                                anchors.centerIn: parent
                                text: row.badge
                                textFormat: Text.PlainText
                                font.pixelSize: 8
                                font.weight: Font.DemiBold
                                color: Style.faded(Style.blue, 0.85)
                            }
                        }
                        Text {
                            id: percentLabel
                            objectName: "percent"
                            x: parent.width - width
                            y: Math.round((parent.height - height) / 2)
                            width: 34
                            horizontalAlignment: Text.AlignRight
                            text: Math.trunc(row.brightness * 100) + "%"
                            font.pixelSize: 10
                            font.family: "monospace"
                            color: Style.faded(Style.white, 0.55)
                        }
                    }
                    TavloSlider {
                        objectName: "slider"
                        width: parent.width
                        name: row.name
                        description: "Brightness"
                        value: row.brightness
                        onMoved: value => tab.displayManager.setBrightness(value, row.displayId)
                    }
                }
            }
            // A monitor that could be dimmed over DDC/CI but is dimmed in
            // software: why, and the fix.
            InfoText {
                objectName: "linkNote"
                visible: text !== ""
                width: parent.width
                wrapMode: Text.Wrap
                text: tab.displayManager.linkNote
                font.pixelSize: 10
                color: Style.faded(Style.white, 0.55)
            }
        }
    }

    GlassCard {
        objectName: "syncCard"
        width: parent.width
        Accessible.name: "Sync Displays"

        Column {
            width: parent.width
            spacing: 12

            TavloSwitch {
                objectName: "syncSwitch"
                label: "Sync Displays"
                labelColor: Style.white
                checked: tab.displayManager.syncEnabled
                onToggled: on => tab.displayManager.setSyncEnabled(on)
            }
            Rectangle {
                objectName: "blackoutButton"
                width: parent.width
                height: blackoutLabel.implicitHeight + 18
                radius: 10
                color: tab.displayManager.blackout ? Style.red : Style.faded(Style.white, 0.08)

                Row {
                    id: blackoutLabel
                    anchors.centerIn: parent
                    spacing: 6

                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "moon.fill"
                        size: 12
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Blackout Secondary"
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Style.white
                    }
                }
                Clickable {
                    name: "Blackout Secondary"
                    checkable: true
                    checked: tab.displayManager.blackout
                    onFill: tab.displayManager.blackout
                    radius: parent.radius
                    onActivated: tab.displayManager.toggleBlackout()
                }
            }
        }
    }
}
