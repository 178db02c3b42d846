import QtQuick
import Tavlo

// One figure of the battery card: the value above its label.
Column {
    property string label
    property string value

    spacing: 2

    Text {
        objectName: "statValue"
        text: parent.value
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: Style.white
    }
    Text {
        text: parent.label
        font.pixelSize: 9
        color: Style.faded(Style.white, 0.5)
    }
}
