import QtQuick
import Tavlo

// The logo: a dark tile carrying a half blue, half red capsule with a
// highlight and a soft shadow, and a faint rim inside the tile's edge.
// Every measure is a fraction of size.
Item {
    id: logo

    property real size: 22

    readonly property real tileRadius: size * 0.28
    readonly property real capsuleWidth: size * 0.62
    readonly property real capsuleHeight: size * 0.3
    readonly property real highlightHeight: size * 0.12
    readonly property real highlightInset: size * 0.06
    readonly property real highlightTop: size * 0.035
    readonly property real shadowRadius: size * 0.03
    readonly property real shadowOffset: size * 0.02

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Canvas {
        id: canvas
        anchors.fill: parent
        antialiasing: true

        function roundedRect(ctx, x, y, w, h, r) {
            ctx.beginPath()
            ctx.moveTo(x + r, y)
            ctx.arcTo(x + w, y, x + w, y + h, r)
            ctx.arcTo(x + w, y + h, x, y + h, r)
            ctx.arcTo(x, y + h, x, y, r)
            ctx.arcTo(x, y, x + w, y, r)
            ctx.closePath()
        }

        onPaint: {
            const ctx = getContext("2d")
            const s = logo.size
            ctx.reset()

            // Tile.
            let g = ctx.createLinearGradient(0, 0, 0, s)
            g.addColorStop(0, Qt.rgba(0.09, 0.09, 0.11, 1))
            g.addColorStop(1, Qt.rgba(0.02, 0.02, 0.03, 1))
            roundedRect(ctx, 0, 0, s, s, logo.tileRadius)
            ctx.fillStyle = g
            ctx.fill()

            // Capsule with its shadow, then its highlight.
            const cw = logo.capsuleWidth, ch = logo.capsuleHeight
            const cx = (s - cw) / 2, cy = (s - ch) / 2
            g = ctx.createLinearGradient(cx, cy, cx + cw, cy + ch)
            g.addColorStop(0, Style.blue)
            // Two stops at one place replace each other here, so the hard
            // edge is made of two stops a hair apart.
            g.addColorStop(0.4999, Style.blueDeep)
            g.addColorStop(0.5, Style.red)
            g.addColorStop(1, Style.faded(Style.red, 0.85))
            ctx.save()
            ctx.shadowColor = Qt.rgba(0, 0, 0, 0.45)
            ctx.shadowBlur = logo.shadowRadius * 2
            ctx.shadowOffsetX = 0
            ctx.shadowOffsetY = logo.shadowOffset
            roundedRect(ctx, cx, cy, cw, ch, ch / 2)
            ctx.fillStyle = g
            ctx.fill()
            ctx.restore()

            const hx = cx + logo.highlightInset, hy = cy + logo.highlightTop
            const hw = cw - 2 * logo.highlightInset, hh = logo.highlightHeight
            g = ctx.createLinearGradient(0, hy, 0, hy + hh)
            g.addColorStop(0, Qt.rgba(1, 1, 1, 0.35))
            g.addColorStop(1, Qt.rgba(1, 1, 1, 0))
            roundedRect(ctx, hx, hy, hw, hh, hh / 2)
            ctx.fillStyle = g
            ctx.fill()

            // Rim, wholly inside the tile: the path runs half a line in.
            roundedRect(ctx, 0.5, 0.5, s - 1, s - 1, Math.max(0, logo.tileRadius - 0.5))
            ctx.lineWidth = 1
            ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.12)
            ctx.stroke()
        }
    }

    onSizeChanged: canvas.requestPaint()
}
