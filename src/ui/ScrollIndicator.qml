import QtQuick
import Tavlo

// A thin bar along the right edge of a Flickable, shown while its content is
// taller than the view.
Rectangle {
    required property Flickable flickable

    parent: flickable
    visible: flickable.visibleArea.heightRatio < 1
    // Where the content's right edge is: the Flickable reaches one point beyond it.
    x: flickable.width - width - 2
    y: flickable.visibleArea.yPosition * flickable.height
    width: 3
    height: flickable.visibleArea.heightRatio * flickable.height
    radius: width / 2
    color: Style.faded(Style.white, flickable.moving ? 0.45 : 0.25)
}
