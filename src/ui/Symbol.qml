import QtQuick
import Tavlo

// A named symbol drawn from the icon font. Icon glyphs fill their em square,
// so they are drawn a little larger than text of the same size.
Text {
    property string name
    property real size: 13

    text: Style.glyph(name)
    font.family: Style.symbolFamily
    font.pixelSize: Math.round(size * 1.2)
    color: Style.white
    // A glyph of the icon font means nothing read aloud.
    Accessible.ignored: true
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
}
