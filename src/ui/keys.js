.pragma library

// Space, Return and Enter press a button, once per key press.
function activates(event) {
    if (event.isAutoRepeat || (event.modifiers & ~Qt.KeypadModifier) !== 0)
        return false
    return event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
}
