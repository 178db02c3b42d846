import QtQuick
import Tavlo

// A small switch tinted blue, its label leading and the switch trailing. It
// reports a flip through toggled(on) and shows whatever `checked` is bound
// to, so a model can refuse the change. A click anywhere on the row, Space
// or Return flips it; screen readers know it as a check box named by its
// label (or by `name` where the label is drawn by the user of the switch).
Item {
    id: sw

    property bool checked: false
    property string label
    property color labelColor: Style.faded(Style.white, 0.9)
    property real labelSize: 12
    property string name: label
    signal toggled(bool on)

    width: parent ? parent.width : implicitWidth
    implicitWidth: caption.implicitWidth + 8 + track.width
    implicitHeight: Math.max(track.height, caption.implicitHeight)

    Text {
        id: caption
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: sw.label
        font.pixelSize: sw.labelSize
        color: sw.labelColor
    }
    Rectangle {
        id: track
        objectName: "switchTrack"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 26
        height: 15
        radius: height / 2
        color: sw.checked ? Style.blue : Qt.rgba(1, 1, 1, 0.18)

        HoverWash {
            radius: parent.radius
            onFill: sw.checked
            hovered: area.containsMouse
            pressed: area.pressed
        }
        FocusRing {
            control: area
            controlRadius: parent.radius
        }

        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: sw.checked ? parent.width - width - 2 : 2
            color: "#ffffff"
        }
    }
    Clickable {
        id: area
        name: sw.name
        checkable: true
        checked: sw.checked
        wash: false
        ring: false
        onActivated: sw.toggled(!sw.checked)
    }
}
