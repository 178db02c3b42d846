import QtQuick
import Tavlo

// The panel's dark HUD material. Without a compositor there is nothing to
// blur, so it is a near-opaque dark fill.
Rectangle {
    color: Qt.rgba(0.12, 0.12, 0.13, 0.96)
}
