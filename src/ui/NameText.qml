import QtQuick
import Tavlo

// A name from outside (a device, a file, an application) on one line, as
// plain text; cut short, it shows whole in a tooltip while the pointer rests
// on it.
Text {
    id: label

    textFormat: Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 1

    HoverHandler {
        id: hover
    }
    Tooltip {
        objectName: "nameTooltip"
        owner: label
        shown: hover.hovered && label.truncated
        text: label.text
    }
}
