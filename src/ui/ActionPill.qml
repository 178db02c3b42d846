import QtQuick
import Tavlo

// A small capsule button under an image item.
Rectangle {
    id: pill

    property string title
    property color tint: Style.blue
    signal clicked

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: height / 2
    color: Style.faded(Style.white, 0.08)

    Text {
        id: label
        anchors.centerIn: parent
        text: pill.title
        font.pixelSize: 9
        font.weight: Font.DemiBold
        color: pill.tint
    }
    Clickable {
        name: pill.title
        radius: pill.radius
        onActivated: pill.clicked()
    }
}
