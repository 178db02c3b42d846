import QtQuick
import Tavlo

Row {
    property string title
    property string symbol

    spacing: 6

    Symbol {
        anchors.verticalCenter: parent.verticalCenter
        name: parent.symbol
        size: 11
        color: Style.blue
    }
    Text {
        objectName: "sectionTitleText"
        anchors.verticalCenter: parent.verticalCenter
        text: parent.title.toUpperCase()
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.letterSpacing: 0.6
        color: Style.blue
    }
}
