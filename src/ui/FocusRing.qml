import QtQuick
import Tavlo

// The keyboard focus ring: an outline in the accent colour just outside the
// item it is declared in, while `control` has the focus and the focus is
// being moved with the keyboard.
Rectangle {
    property Item control: parent
    property real controlRadius: 0
    property bool shown: true

    anchors.fill: parent
    anchors.margins: -4
    radius: controlRadius + 4
    color: "transparent"
    border.width: 2
    border.color: Style.blue
    visible: shown && control !== null && control.activeFocus && KeyboardFocus.visible
}
