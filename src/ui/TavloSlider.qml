import QtQuick
import Tavlo

// A continuous slider from 0 to 1 tinted blue. It shows `value` and reports
// every change the user makes through moved(value): a drag, the arrow keys
// (a hundredth), Page Up and Page Down (a tenth), Home and End, or a screen
// reader, which sees the value in percent as the rows print it. Qt 6.4 gives
// screen readers the bare number only, so the description says it with its
// unit.
FocusScope {
    id: slider

    property real value: 0
    // What a screen reader calls it: the device's name.
    property string name
    property string description
    signal moved(real value)

    implicitWidth: 200
    implicitHeight: 18

    readonly property real knob: 14
    readonly property real shown: Math.max(0, Math.min(1, value))
    readonly property int percent: Math.trunc(shown * 100)
    readonly property string valueText: qsTr("%1 percent").arg(percent)

    function report(v) {
        slider.moved(Math.max(0, Math.min(1, v)))
    }
    // From the percent on show, so that every press moves the printed figure.
    function stepBy(hundredths) {
        report((Math.floor(shown * 100 + 1e-6) + hundredths) / 100)
    }

    Item {
        id: access
        objectName: "sliderAccess"
        anchors.fill: parent
        focus: true
        activeFocusOnTab: true

        // The value interface of screen readers reads and writes these.
        property real value: slider.percent
        readonly property real minimumValue: 0
        readonly property real maximumValue: 100
        readonly property real stepSize: 1
        onValueChanged: {
            if (value === slider.percent)
                return
            slider.report(value / 100)
            value = Qt.binding(() => slider.percent)
        }

        Accessible.role: Accessible.Slider
        Accessible.name: slider.name
        Accessible.description: slider.description.length > 0
                                ? qsTr("%1, %2").arg(slider.description).arg(slider.valueText) : slider.valueText

        Keys.onPressed: event => {
            if (event.modifiers & ~Qt.KeypadModifier)
                return
            switch (event.key) {
            case Qt.Key_Left:
            case Qt.Key_Down: slider.stepBy(-1); break
            case Qt.Key_Right:
            case Qt.Key_Up: slider.stepBy(1); break
            case Qt.Key_PageDown: slider.stepBy(-10); break
            case Qt.Key_PageUp: slider.stepBy(10); break
            case Qt.Key_Home: slider.report(0); break
            case Qt.Key_End: slider.report(1); break
            default: return
            }
            event.accepted = true
        }
    }

    Rectangle {
        id: track
        x: slider.knob / 2
        width: slider.width - slider.knob
        height: 4
        radius: 2
        anchors.verticalCenter: parent.verticalCenter
        color: Qt.rgba(1, 1, 1, 0.15)

        Rectangle {
            objectName: "sliderFill"
            width: track.width * slider.shown
            height: parent.height
            radius: parent.radius
            color: Style.blue
        }
    }
    Rectangle {
        objectName: "sliderKnob"
        x: slider.shown * (slider.width - slider.knob)
        anchors.verticalCenter: parent.verticalCenter
        width: slider.knob
        height: slider.knob
        radius: width / 2
        color: drag.pressed ? "#d9d9d9" : drag.containsMouse ? "#ffffff" : "#f2f2f2"
        border.color: Qt.rgba(0, 0, 0, 0.25)
        border.width: 0.5

        FocusRing {
            control: access
            controlRadius: parent.radius
        }
    }
    MouseArea {
        id: drag
        anchors.fill: parent
        preventStealing: true
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        function report(mouseX) {
            slider.report((mouseX - slider.knob / 2) / Math.max(1, slider.width - slider.knob))
        }
        onPressed: mouse => {
            access.forceActiveFocus(Qt.MouseFocusReason)
            report(mouse.x)
        }
        onPositionChanged: mouse => { if (pressed) report(mouse.x) }
    }
}
