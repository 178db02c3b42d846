import QtQuick

// Four tabs, kept once built; each has sliders, a switch and a list.
Rectangle {
    id: root
    width: 340
    height: 480
    color: "#1f1f21"
    property int current: 0

    Text {
        x: 14; y: 16
        text: "floor"
        font.pixelSize: 15
        font.bold: true
        color: "white"
    }

    Row {
        x: 14; y: 52
        width: 312; height: 36
        spacing: 4
        Repeater {
            model: ["Sound", "Screens", "Desk", "Pocket"]
            delegate: Rectangle {
                required property string modelData
                required property int index
                width: (312 - 12) / 4; height: 36
                radius: 10
                color: root.current === index ? "#2a7fff" : "transparent"
                Text {
                    anchors.centerIn: parent
                    text: parent.modelData
                    font.pixelSize: 9
                    color: "white"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.current = parent.index
                }
            }
        }
    }

    Repeater {
        model: 4
        delegate: Loader {
            required property int index
            x: 14; y: 100
            width: 312; height: 366
            active: visible || item !== null
            visible: root.current === index
            sourceComponent: page
        }
    }

    Component {
        id: page
        Column {
            spacing: 10
            property bool on: false
            Repeater {
                model: 3
                delegate: Item {
                    id: slider
                    width: 312; height: 18
                    property real value: 0.5
                    Rectangle {
                        y: 7; width: parent.width; height: 4; radius: 2
                        color: Qt.rgba(1, 1, 1, 0.15)
                        Rectangle { width: parent.width * slider.value; height: 4; radius: 2; color: "#2a7fff" }
                    }
                    Rectangle {
                        x: slider.value * (parent.width - 14); y: 2
                        width: 14; height: 14; radius: 7
                        color: "#f2f2f2"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onPositionChanged: mouse => slider.value = Math.max(0, Math.min(1, mouse.x / width))
                    }
                }
            }
            Item {
                width: 312; height: 16
                Text { text: "A switch"; color: "white"; font.pixelSize: 12 }
                Rectangle {
                    anchors.right: parent.right
                    width: 26; height: 15; radius: 7.5
                    color: parent.parent.on ? "#2a7fff" : Qt.rgba(1, 1, 1, 0.18)
                    MouseArea { anchors.fill: parent; onClicked: parent.parent.parent.on = !parent.parent.parent.on }
                }
            }
            ListView {
                width: 312; height: 200
                clip: true
                model: 12
                delegate: Text {
                    required property int index
                    text: "Row " + (index + 1)
                    color: "white"
                    font.pixelSize: 12
                    height: 22
                }
            }
        }
    }
}
