import QtQuick
import Tavlo

// The panel's dark HUD material. Without a compositor there is nothing to
// blur, so it is a dark fill: the colour a 96% fill of (0.12, 0.12, 0.13)
// makes over the window's own, given as that opaque colour. Qt's raster
// engine hands every translucent fill taller than 95 rows to its thread
// pool, and an opaque one it writes at once. Where the panel floats over a
// compositor its window gives the corners' radius: then it is rounded and
// outlined, like the desktop's own popovers.
Rectangle {
    readonly property int frameRadius: Window.window && Window.window.cornerRadius ? Window.window.cornerRadius : 0

    color: Qt.rgba(30 / 255, 30 / 255, 33 / 255, 1)
    radius: frameRadius
    antialiasing: frameRadius > 0
    border.width: frameRadius > 0 ? 1 : 0
    border.color: Style.faded(Style.white, 0.16)
}
