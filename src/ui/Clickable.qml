import QtQuick
import Tavlo
import "keys.js" as KeyPress

// What makes a piece of the panel a button. It fills the item it is declared
// in and brings the hand pointer, the hover and pressed wash, a stop in the
// Tab chain with its focus ring, Space and Return, and a named button for
// screen readers (ControlAccessible answers them); every way of pressing it
// ends in activated(). Disable it through the item it fills: `enabled` set
// here is MouseArea's, which refuses the mouse only.
MouseArea {
    id: area

    property string name
    property string description
    // Of the wash and the focus ring.
    property real radius: 0
    property bool wash: true
    // On a blue or red fill, where the light wash hardly shows.
    property bool onFill: false
    property bool ring: true
    // Shown after a hover: for buttons without words, and names cut short.
    property string tip
    property bool checkable: false
    property bool checked: false
    // A button that stays on reads as a check box: screen readers leave a
    // push button's checked state unspoken, and Qt 6.4 has no toggle button.
    property int role: checkable ? Accessible.CheckBox : Accessible.Button
    signal activated

    anchors.fill: parent
    hoverEnabled: true
    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    activeFocusOnTab: true
    onClicked: area.activated()

    Keys.onPressed: event => {
        if (KeyPress.activates(event)) {
            event.accepted = true
            area.activated()
        }
    }

    Accessible.role: area.role
    Accessible.name: area.name
    Accessible.description: area.description
    Accessible.checkable: area.checkable
    Accessible.checked: area.checked

    HoverWash {
        visible: area.wash
        radius: area.radius
        onFill: area.onFill
        hovered: area.containsMouse
        pressed: area.pressed
    }
    FocusRing {
        shown: area.ring
        control: area
        controlRadius: area.radius
    }
    Tooltip {
        owner: area
        shown: area.containsMouse && area.tip.length > 0
        text: area.tip
    }
}
