import QtQuick
import Tavlo

// A plain symbol button of the header.
Item {
    id: button

    property string symbol
    property real symbolSize: 13
    property real opacityOfWhite: 0.7
    signal clicked

    implicitWidth: 22
    implicitHeight: 22

    Symbol {
        anchors.centerIn: parent
        name: button.symbol
        size: button.symbolSize
        color: Style.faded(Style.white, button.opacityOfWhite)
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
