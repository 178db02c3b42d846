import QtQuick
import Tavlo

// A rounded card, a veil of white over the panel. The content sits 12
// points inside its edge and spans the full width.
Item {
    id: card

    default property alias content: holder.data

    width: parent ? parent.width : implicitWidth
    implicitHeight: holder.childrenRect.height + 24

    // Named by its user after its section title.
    Accessible.role: Accessible.Grouping

    Rectangle {
        objectName: "cardFill"
        anchors.fill: parent
        radius: 14
        // White at 7% over the panel's fill, given as the opaque colour it
        // makes (see VisualEffectView): the same pixels, drawn without
        // the raster engine's threads.
        color: Qt.rgba(46 / 255, 46 / 255, 49 / 255, 1)
    }
    // The outline straddles the card's edge: half a point out, half in.
    Rectangle {
        objectName: "cardOutline"
        anchors.fill: parent
        anchors.margins: -0.5
        radius: 14.5
        color: "transparent"
        border.width: 1
        border.color: Style.faded(Style.white, 0.14)
    }
    Item {
        id: holder
        x: 12
        y: 12
        width: card.width - 24
        height: childrenRect.height
    }
}
