import QtQuick
import Tavlo

// The panel's dark HUD material. Without a compositor there is nothing to
// blur, so it is a dark fill: the colour a 96% fill of (0.12, 0.12, 0.13)
// makes over the window's own, given as that opaque colour. Qt's raster
// engine hands every translucent fill taller than 95 rows to its thread
// pool, and an opaque one it writes at once.
Rectangle {
    color: Qt.rgba(30 / 255, 30 / 255, 33 / 255, 1)
}
