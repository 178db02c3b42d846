import QtQuick
import Tavlo

// A thin bar beside a Flickable, in the margin to its right (declare it in
// the Flickable's parent), shown while its content is taller than the view.
// Inside the view it would lie on the cards' right outline.
Rectangle {
    required property Flickable flickable

    visible: flickable.visible && flickable.visibleArea.heightRatio < 1
    x: flickable.x + flickable.width + 3
    y: flickable.y + flickable.visibleArea.yPosition * flickable.height
    width: 3
    height: flickable.visibleArea.heightRatio * flickable.height
    radius: width / 2
    color: Style.faded(Style.white, flickable.moving ? 0.45 : 0.25)
}
