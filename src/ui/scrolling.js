.pragma library

// The scroll view an item sits in, or null.
function viewOf(item) {
    for (let p = item ? item.parent : null; p; p = p.parent) {
        if (p.contentItem !== undefined && p.contentY !== undefined && p.flickableDirection !== undefined)
            return p
    }
    return null
}

// Scrolls the view an item sits in just far enough to show all of it, its
// top first where it is taller than the view.
function reveal(item) {
    const view = viewOf(item)
    if (!view || !item.visible)
        return
    // The columns around the item place their children at the next frame;
    // where it will be is needed now.
    for (let p = item.parent; p && p !== view.contentItem; p = p.parent) {
        if (typeof p.forceLayout === "function")
            p.forceLayout()
    }
    const margin = 4
    const top = item.mapToItem(view.contentItem, 0, 0).y - margin
    const bottom = top + item.height + 2 * margin
    let y = view.contentY
    if (bottom > y + view.height)
        y = bottom - view.height
    if (top < y)
        y = top
    view.contentY = Math.max(0, y)
}
