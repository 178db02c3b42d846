import QtQuick
import Tavlo

// The keyboard lock for cleaning.
GlassCard {
    id: card

    required property KeyboardLockManager keyboardLock

    readonly property bool locked: keyboardLock.isLocked

    objectName: "keyboardCard"
    Accessible.name: "Keyboard Cleaning"

    Column {
        width: parent.width
        spacing: 6

        SectionTitle {
            title: "Keyboard Cleaning"
            symbol: "keyboard"
        }
        DeskButton {
            objectName: "lockButton"
            symbol: card.locked ? "lock.fill" : "lock.open"
            title: card.locked ? "Keyboard Locked" : "Lock Keyboard"
            on: card.locked
            description: lockExplanation.text
            onClicked: card.locked ? card.keyboardLock.unlock() : card.keyboardLock.lock()
        }
        Text {
            id: lockExplanation
            objectName: "lockExplanation"
            width: parent.width
            wrapMode: Text.WordWrap
            text: card.locked ? "Keys are ignored. Use the floating Unlock button (or wait 2 min)."
                              : "Ignores every key press so you can wipe the keyboard clean."
            font.pixelSize: 9
            color: Style.faded(Style.white, 0.5)
        }
    }
}
