import QtQuick
import Tavlo

// A small dark label that appears under its owner after a short hover. It is
// moved onto the panel's top item when it shows, so that no card, clip or
// scroll view cuts it, and it stays inside the panel.
Rectangle {
    id: tip

    property Item owner: parent
    property bool shown: false
    property string text

    visible: false
    z: 100
    width: label.implicitWidth + 12
    height: label.implicitHeight + 6
    radius: 4
    color: "#e6202024"
    border.width: 1
    border.color: Style.faded(Style.white, 0.14)

    onShownChanged: shown ? delay.restart() : (delay.stop(), visible = false)

    function place() {
        let top = owner
        while (top.parent && top.parent.parent)
            top = top.parent
        parent = top
        const below = owner.mapToItem(top, owner.width - width, owner.height + 4)
        const above = owner.mapToItem(top, 0, -height - 4)
        x = Math.max(4, Math.min(below.x, top.width - width - 4))
        y = below.y + height <= top.height - 4 ? below.y : above.y
    }

    Timer {
        id: delay
        interval: 600
        onTriggered: {
            if (!tip.owner)
                return
            tip.place()
            tip.visible = true
        }
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: tip.text
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: Style.white
    }
}
