import QtQuick
import Tavlo

// A small dark label that appears under its parent after a short hover.
Rectangle {
    id: tip

    property bool shown: false
    property string text

    visible: false
    z: 10
    anchors.top: parent.bottom
    anchors.topMargin: 4
    anchors.right: parent.right
    width: label.implicitWidth + 12
    height: label.implicitHeight + 6
    radius: 4
    color: "#e6202024"
    border.width: 1
    border.color: Style.faded(Style.white, 0.14)

    onShownChanged: shown ? delay.restart() : (delay.stop(), visible = false)

    Timer {
        id: delay
        interval: 600
        onTriggered: tip.visible = true
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: tip.text
        font.pixelSize: 10
        color: Style.white
    }
}
