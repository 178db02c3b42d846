import QtQuick
import Tavlo

Item {
    id: row

    property string title
    property bool granted
    signal openClicked

    implicitHeight: Math.max(mark.implicitHeight, openButton.implicitHeight, label.implicitHeight)

    Symbol {
        id: mark
        objectName: "mark"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        name: row.granted ? "checkmark.circle.fill" : "exclamationmark.circle.fill"
        size: 12
        color: row.granted ? Style.blue : Style.red
    }
    InfoText {
        id: label
        anchors.left: mark.right
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        font.pixelSize: 11
        color: Style.faded(Style.white, 0.85)
    }
    InfoText {
        objectName: "grantedText"
        visible: row.granted
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: "Granted"
        font.pixelSize: 10
        color: Style.faded(Style.white, 0.45)
    }
    Rectangle {
        id: openButton
        objectName: "openButton"
        visible: !row.granted
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: openLabel.implicitWidth + 20
        implicitHeight: openLabel.implicitHeight + 6
        width: implicitWidth
        height: implicitHeight
        radius: height / 2
        color: Style.faded(Style.blue, 0.8)

        Text {
            id: openLabel
            anchors.centerIn: parent
            text: "Open"
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: Style.white
        }
        Clickable {
            name: "Open"
            description: row.title
            radius: openButton.radius
            onFill: true
            onActivated: row.openClicked()
        }
    }
}
