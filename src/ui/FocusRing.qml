import QtQuick
import Tavlo

// The keyboard focus ring: a light outline a point clear of the item it is
// declared in, while `control` has the focus and the focus is being moved
// with the keyboard. Light, so that it shows beside blue and red fills as
// well as on the dark panel; it ends a point short of a neighbour 4 points
// away.
Rectangle {
    property Item control: parent
    property real controlRadius: 0
    property bool shown: true
    // From the item's edge to the ring's outer edge.
    property real offset: 3

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -offset
    radius: controlRadius + offset
    color: "transparent"
    border.width: 2
    border.color: Style.faded(Style.white, 0.9)
    visible: shown && control !== null && control.activeFocus && KeyboardFocus.visible
}
