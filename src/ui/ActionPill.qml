import QtQuick
import Tavlo

// A small capsule button under an image item.
Rectangle {
    id: pill

    property string title
    // What it acts on, for screen readers: the pills of two pictures read alike.
    property string description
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
        description: pill.description
        radius: pill.radius
        onActivated: pill.clicked()
    }
}
