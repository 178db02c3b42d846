import QtQuick
import Tavlo

// A small dark label that appears beside its owner after a short hover:
// below it, else to its left, above or to its right, wherever it covers no
// other control (a tab, a button, a slider). It is moved onto the panel's
// top item when it shows, so that no card, clip or scroll view cuts it, and
// it stays inside the panel.
Rectangle {
    id: tip

    // The item it was declared in, unless given: fixed once, as the tooltip
    // moves to the top item when it shows.
    property Item owner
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

    Component.onCompleted: if (!owner) owner = parent
    onShownChanged: shown ? delay.restart() : (delay.stop(), visible = false)

    function place() {
        let top = owner
        while (top.parent && top.parent.parent)
            top = top.parent
        parent = top
        const at = owner.mapToItem(top, 0, 0)
        const middle = at.y + (owner.height - height) / 2
        const places = [Qt.point(at.x + owner.width - width, at.y + owner.height + 4),
                        Qt.point(at.x - width - 4, middle),
                        Qt.point(at.x + owner.width - width, at.y - height - 4),
                        Qt.point(at.x + owner.width + 4, middle)]
        const controls = []
        collectControls(top, top, controls)
        let chosen = null
        for (const place of places) {
            const spot = Qt.rect(Math.max(4, Math.min(place.x, top.width - width - 4)), place.y, width, height)
            if (spot.y < 4 || spot.y + spot.height > top.height - 4)
                continue
            if (!controls.some(control => overlaps(control, spot))) {
                chosen = spot
                break
            }
        }
        if (!chosen) {
            // Everywhere covers something: below, or above at the bottom edge.
            const below = places[0]
            chosen = Qt.rect(Math.max(4, Math.min(below.x, top.width - width - 4)),
                             below.y + height <= top.height - 4 ? below.y : places[2].y, width, height)
        }
        x = chosen.x
        y = chosen.y
    }
    function overlaps(a, b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
    }
    function common(a, b) {
        const left = Math.max(a.x, b.x), right = Math.min(a.x + a.width, b.x + b.width)
        const upper = Math.max(a.y, b.y), lower = Math.min(a.y + a.height, b.y + b.height)
        return Qt.rect(left, upper, Math.max(0, right - left), Math.max(0, lower - upper))
    }
    // The part of every shown control but the owner's that can be seen, in
    // `top`'s coordinates: scroll views cut what they hide.
    function collectControls(item, top, found) {
        const children = item.children
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (!child.visible || child === tip || child === owner)
                continue
            if (child.activeFocusOnTab) {
                let seen = child.mapToItem(top, 0, 0, child.width, child.height)
                for (let up = child.parent; up && up !== top; up = up.parent) {
                    if (up.clip)
                        seen = common(seen, up.mapToItem(top, 0, 0, up.width, up.height))
                }
                if (seen.width > 0 && seen.height > 0)
                    found.push(seen)
            }
            collectControls(child, top, found)
        }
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
