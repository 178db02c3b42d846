import QtQuick
import Tavlo

// A light wash over a control while the pointer rests on it, a stronger one
// while it is held; stronger again on a blue or red fill, where white at a
// few percent hardly shows.
Rectangle {
    property bool hovered
    property bool pressed
    property bool onFill: false

    anchors.fill: parent
    color: Style.white
    opacity: pressed ? (onFill ? 0.26 : 0.14) : hovered ? (onFill ? 0.16 : 0.06) : 0
}
