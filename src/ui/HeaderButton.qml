import QtQuick
import Tavlo

// A plain symbol button of the header. It has no words: `name` is what a
// screen reader says and what its tooltip shows.
Item {
    id: button

    property string symbol
    property real symbolSize: 13
    property real opacityOfWhite: 0.7
    property string name
    property string description
    signal clicked

    implicitWidth: 22
    implicitHeight: 22

    function focusControl() { area.forceActiveFocus(Qt.TabFocusReason) }

    Symbol {
        anchors.centerIn: parent
        name: button.symbol
        size: button.symbolSize
        color: Style.faded(Style.white, button.opacityOfWhite)
    }
    Clickable {
        id: area
        name: button.name
        description: button.description
        tip: button.name
        radius: Math.min(button.width, button.height) / 2
        onActivated: button.clicked()
    }
}
