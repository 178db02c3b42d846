import QtQuick
import Tavlo

// What keep-awake keeps awake, one row per choice with what it does; "Lid
// closed" only on a computer with a lid. The chosen row is the one `current`
// is bound to; a choice is reported through picked(scope).
Column {
    id: choices

    property int current
    property bool lidAvailable
    // The button that opened the choices, which takes the focus back when
    // they close from the keyboard.
    property Item button
    // The rows' objectNames are this followed by Screen, System or Lid.
    property string prefix: "scope_"
    signal picked(int scope)

    spacing: 4

    onVisibleChanged: {
        if (visible || !button)
            return
        for (let focused = Window.activeFocusItem; focused; focused = focused.parent) {
            if (focused === choices) {
                button.focusControl()
                break
            }
        }
    }

    Repeater {
        model: [[KeepAwakeScope.Screen, "Screen"], [KeepAwakeScope.System, "System"],
            [KeepAwakeScope.LidClosed, "Lid"]]

        delegate: Item {
            id: choice

            required property var modelData
            readonly property int scope: modelData[0]
            readonly property bool chosen: choices.current === scope

            objectName: choices.prefix + modelData[1]
            visible: scope !== KeepAwakeScope.LidClosed || choices.lidAvailable
            width: choices.width
            implicitHeight: Math.max(mark.implicitHeight, words.implicitHeight) + 4

            Symbol {
                id: mark
                anchors.left: parent.left
                anchors.leftMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                name: choice.chosen ? "checkmark.circle.fill" : "circle"
                size: 13
                color: choice.chosen ? Style.blue : Style.faded(Style.white, 0.4)
            }
            Column {
                id: words
                anchors.left: mark.right
                anchors.leftMargin: 8
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1

                Text {
                    width: parent.width
                    text: DeskFormat.scopeName(choice.scope)
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Style.faded(Style.white, 0.85)
                    Accessible.ignored: true
                }
                Text {
                    width: parent.width
                    text: DeskFormat.scopeDescription(choice.scope)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 9
                    color: Style.faded(Style.white, 0.5)
                    Accessible.ignored: true
                }
            }
            Clickable {
                name: DeskFormat.scopeName(choice.scope)
                description: DeskFormat.scopeDescription(choice.scope)
                checkable: true
                checked: choice.chosen
                role: Accessible.RadioButton
                radius: 4
                onActivated: choices.picked(choice.scope)
            }
        }
    }
}
