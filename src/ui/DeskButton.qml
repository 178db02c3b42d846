import QtQuick
import Tavlo

// A full-width button of the Desk tab: symbol and title centred on a
// rounded fill, red while its state is on.
Item {
    id: button

    property string symbol
    property string title
    property bool on: false
    property string description
    signal clicked

    width: parent ? parent.width : implicitWidth
    implicitHeight: label.implicitHeight + 22

    Rectangle {
        objectName: "buttonFill"
        anchors.fill: parent
        radius: 12
        color: button.on ? Style.red : Style.faded(Style.white, 0.08)
    }
    Row {
        id: label
        anchors.centerIn: parent
        spacing: 6

        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol
            size: 13
            bold: true
            color: Style.white
        }
        Text {
            objectName: "buttonTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: button.title
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Style.white
        }
    }
    Clickable {
        name: button.title
        description: button.description
        radius: 12
        onFill: button.on
        onActivated: button.clicked()
    }
}
