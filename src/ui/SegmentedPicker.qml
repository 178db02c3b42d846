import QtQuick
import Tavlo
import "keys.js" as KeyPress

// A row of segments of which one is chosen, like radio buttons: [label,
// value, spoken name] per entry in `options`. The chosen segment is the
// group's stop in the Tab chain; the arrow keys, Home and End choose
// another. It shows whatever `current` is bound to and reports a choice
// through picked(value), so a model can refuse it.
Rectangle {
    id: picker

    property var options: []
    property var current
    // The segments' objectNames are this followed by their label.
    property string segmentPrefix: "segment_"
    property string name
    signal picked(var value)

    height: 24
    radius: 7
    color: Style.faded(Style.white, 0.08)

    Accessible.role: Accessible.Grouping
    Accessible.name: picker.name

    function choose(index) {
        const i = Math.max(0, Math.min(options.length - 1, index))
        segments.itemAt(i).forceActiveFocus(Qt.TabFocusReason)
        picker.picked(options[i][1])
    }

    Row {
        anchors.fill: parent
        anchors.margins: 2

        Repeater {
            id: segments
            model: picker.options

            delegate: Rectangle {
                id: segment

                required property var modelData
                required property int index
                readonly property bool selected: picker.current === modelData[1]

                objectName: picker.segmentPrefix + modelData[0]
                width: parent.width / picker.options.length
                height: parent.height
                radius: 6
                color: selected ? Style.faded(Style.white, 0.22) : "transparent"
                // The focus can reach a segment before the model chose it.
                activeFocusOnTab: selected || activeFocus

                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.length > 2 ? modelData[2] : modelData[0]
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: picker.picked(modelData[1])
                Accessible.onToggleAction: picker.picked(modelData[1])

                Keys.onPressed: event => {
                    if (KeyPress.activates(event)) {
                        picker.picked(modelData[1])
                    } else if (event.modifiers & ~Qt.KeypadModifier) {
                        return
                    } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Up) {
                        picker.choose(index - 1)
                    } else if (event.key === Qt.Key_Right || event.key === Qt.Key_Down) {
                        picker.choose(index + 1)
                    } else if (event.key === Qt.Key_Home) {
                        picker.choose(0)
                    } else if (event.key === Qt.Key_End) {
                        picker.choose(picker.options.length - 1)
                    } else {
                        return
                    }
                    event.accepted = true
                }

                Text {
                    anchors.centerIn: parent
                    text: segment.modelData[0]
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: segment.selected ? Font.DemiBold : Font.Normal
                    color: segment.selected ? Style.white : Style.faded(Style.white, 0.75)
                    Accessible.ignored: true
                }
                HoverWash {
                    radius: segment.radius
                    hovered: area.containsMouse
                    pressed: area.pressed
                }
                FocusRing {
                    offset: 2
                    controlRadius: segment.radius
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: picker.picked(segment.modelData[1])
                }
            }
        }
    }
}
