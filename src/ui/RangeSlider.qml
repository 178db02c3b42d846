import QtQuick
import Tavlo

// Two knobs on one track tinted blue between them: the low and the high end
// of a range in whole percents, the low one always below the high one. It
// shows `low` and `high` and reports every change the user makes through
// moved(low, high). A press on the track takes the nearer knob along. Each
// knob is a slider of its own for the keyboard (the arrow keys a percent,
// Page Up and Page Down ten, Home and End as far as the other knob lets it)
// and for screen readers.
Item {
    id: range

    property int low: 0
    property int high: 100
    // What screen readers call it: the device's name.
    property string name
    signal moved(int low, int high)

    implicitWidth: 200
    implicitHeight: 18

    readonly property real knob: 14
    readonly property real span: Math.max(1, width - knob)

    function moveLow(percent) {
        const v = Math.max(0, Math.min(range.high - 1, Math.round(percent)))
        if (v !== range.low)
            range.moved(v, range.high)
    }
    function moveHigh(percent) {
        const v = Math.max(range.low + 1, Math.min(100, Math.round(percent)))
        if (v !== range.high)
            range.moved(range.low, v)
    }
    function percentAt(x) {
        return (x - knob / 2) / span * 100
    }

    Rectangle {
        id: track
        x: range.knob / 2
        width: range.span
        height: 4
        radius: 2
        anchors.verticalCenter: parent.verticalCenter
        color: Qt.rgba(1, 1, 1, 0.15)

        Rectangle {
            objectName: "rangeFill"
            x: track.width * range.low / 100
            width: track.width * (range.high - range.low) / 100
            height: parent.height
            radius: parent.radius
            color: Style.blue
        }
    }

    Repeater {
        model: 2

        delegate: Rectangle {
            id: knobItem

            required property int index
            readonly property bool isLow: index === 0
            readonly property int percent: isLow ? range.low : range.high

            objectName: isLow ? "lowKnob" : "highKnob"
            x: percent / 100 * range.span
            anchors.verticalCenter: parent.verticalCenter
            width: range.knob
            height: range.knob
            radius: width / 2
            color: drag.pressed && drag.moving === index ? "#d9d9d9" : "#f2f2f2"
            border.color: Qt.rgba(0, 0, 0, 0.25)
            border.width: 0.5

            function step(by) {
                if (isLow)
                    range.moveLow(percent + by)
                else
                    range.moveHigh(percent + by)
            }

            Item {
                id: access
                objectName: knobItem.isLow ? "lowAccess" : "highAccess"
                anchors.fill: parent
                activeFocusOnTab: true

                // The value interface of screen readers reads and writes these.
                property real value: knobItem.percent
                readonly property real minimumValue: knobItem.isLow ? 0 : range.low + 1
                readonly property real maximumValue: knobItem.isLow ? range.high - 1 : 100
                readonly property real stepSize: 1
                onValueChanged: {
                    if (value === knobItem.percent)
                        return
                    knobItem.step(value - knobItem.percent)
                    value = Qt.binding(() => knobItem.percent)
                }

                Accessible.role: Accessible.Slider
                Accessible.name: knobItem.isLow ? qsTr("%1, low end").arg(range.name)
                                                : qsTr("%1, high end").arg(range.name)
                Accessible.description: qsTr("%1 percent").arg(knobItem.percent)

                Keys.onPressed: event => {
                    if (event.modifiers & ~Qt.KeypadModifier)
                        return
                    switch (event.key) {
                    case Qt.Key_Left:
                    case Qt.Key_Down: knobItem.step(-1); break
                    case Qt.Key_Right:
                    case Qt.Key_Up: knobItem.step(1); break
                    case Qt.Key_PageDown: knobItem.step(-10); break
                    case Qt.Key_PageUp: knobItem.step(10); break
                    case Qt.Key_Home: knobItem.step(-100); break
                    case Qt.Key_End: knobItem.step(100); break
                    default: return
                    }
                    event.accepted = true
                }
            }
            FocusRing {
                control: access
                controlRadius: parent.radius
            }
        }
    }

    MouseArea {
        id: drag

        // The knob being dragged: 0 the low one, 1 the high one.
        property int moving: 0

        anchors.fill: parent
        preventStealing: true
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        function follow(mouseX) {
            if (moving === 0)
                range.moveLow(range.percentAt(mouseX))
            else
                range.moveHigh(range.percentAt(mouseX))
        }
        onPressed: mouse => {
            const at = range.percentAt(mouse.x)
            // The nearer knob; between two knobs on one spot, the one that
            // can move that way.
            const toLow = Math.abs(at - range.low)
            const toHigh = Math.abs(at - range.high)
            moving = toLow < toHigh || (toLow === toHigh && at < range.low) ? 0 : 1
            follow(mouse.x)
        }
        onPositionChanged: mouse => { if (pressed) follow(mouse.x) }
    }
}
