import QtQuick
import Tavlo

// A continuous slider from 0 to 1 tinted blue. It shows `value` and reports
// every change the user makes through moved(value).
Item {
    id: slider

    property real value: 0
    signal moved(real value)

    implicitWidth: 200
    implicitHeight: 18

    readonly property real knob: 14
    readonly property real shown: Math.max(0, Math.min(1, value))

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
        color: "#f2f2f2"
        border.color: Qt.rgba(0, 0, 0, 0.25)
        border.width: 0.5
    }
    MouseArea {
        anchors.fill: parent
        preventStealing: true
        function report(mouseX) {
            const v = (mouseX - slider.knob / 2) / Math.max(1, slider.width - slider.knob)
            slider.moved(Math.max(0, Math.min(1, v)))
        }
        onPressed: mouse => report(mouse.x)
        onPositionChanged: mouse => { if (pressed) report(mouse.x) }
    }
}
