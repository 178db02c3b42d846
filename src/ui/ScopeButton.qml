import QtQuick
import Tavlo

// The small menu on a card's title row: what stays awake, and a chevron
// that opens the choices below the title.
Item {
    id: button

    property int scope
    property bool open
    readonly property string label: DeskFormat.scopeName(scope)
    signal toggled

    implicitWidth: row.implicitWidth + 12
    implicitHeight: 20

    function focusControl() { area.forceActiveFocus(Qt.TabFocusReason) }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.Medium
            color: Style.faded(Style.white, 0.7)
            Accessible.ignored: true
        }
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            size: 13
            rotation: button.open ? 180 : 0
            color: Style.faded(Style.white, 0.7)
        }
    }
    Clickable {
        id: area
        name: qsTr("Keeps awake: %1").arg(button.label)
        description: button.open ? qsTr("Hides the choices") : qsTr("Shows the choices")
        radius: 6
        onActivated: button.toggled()
    }
}
