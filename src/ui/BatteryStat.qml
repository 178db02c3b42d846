import QtQuick
import Tavlo

// One figure of the battery card: the value above its label. Screen readers
// read the two as one text, label first.
Column {
    property string label
    property string value

    spacing: 2

    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("%1: %2").arg(label).arg(value)
    Accessible.ignored: !visible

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
