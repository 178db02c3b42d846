import QtQuick
import Tavlo

// A light wash over a control while the pointer rests on it, a stronger one
// while it is held.
Rectangle {
    property bool hovered
    property bool pressed

    anchors.fill: parent
    color: Style.white
    opacity: pressed ? 0.14 : hovered ? 0.06 : 0
}
