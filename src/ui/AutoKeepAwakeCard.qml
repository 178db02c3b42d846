import QtQuick
import Tavlo

// Keep awake by itself: the triggers and the applications to watch.
GlassCard {
    id: card

    required property KeepAwakeManager keepAwake
    property bool scopeMenuOpen: false

    objectName: "autoKeepAwakeCard"
    Accessible.name: "Auto Keep Awake"

    Column {
        width: parent.width
        spacing: 10

        Item {
            width: parent.width
            implicitHeight: Math.max(autoTitle.implicitHeight, autoBadge.height)

            SectionTitle {
                id: autoTitle
                anchors.verticalCenter: parent.verticalCenter
                title: "Auto Keep Awake"
                symbol: "bolt.badge.clock.fill"
            }
            ScopeButton {
                id: autoScopeButton
                objectName: "autoScopeButton"
                anchors.right: autoBadge.visible ? autoBadge.left : parent.right
                anchors.rightMargin: autoBadge.visible ? 6 : 0
                anchors.verticalCenter: parent.verticalCenter
                scope: card.keepAwake.autoScope
                open: card.scopeMenuOpen
                onToggled: card.scopeMenuOpen = !card.scopeMenuOpen
            }
            Rectangle {
                id: autoBadge
                objectName: "autoBadge"
                visible: card.keepAwake.autoActive
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: autoBadgeText.implicitWidth + 14
                height: autoBadgeText.implicitHeight + 6
                radius: height / 2
                color: Style.red

                InfoText {
                    id: autoBadgeText
                    anchors.centerIn: parent
                    text: "AUTO"
                    font.pixelSize: 9
                    font.bold: true
                    font.letterSpacing: 0.5
                    color: Style.white
                }
            }
        }
        ScopeChoices {
            objectName: "autoScopeChoices"
            visible: card.scopeMenuOpen
            width: parent.width
            prefix: "autoScope_"
            button: autoScopeButton
            current: card.keepAwake.autoScope
            lidAvailable: card.keepAwake.lidAvailable
            onPicked: scope => {
                card.keepAwake.autoScope = scope
                card.scopeMenuOpen = false
            }
        }
        TavloSwitch {
            objectName: "triggerDisplay"
            label: "While an external display is connected"
            labelSize: 11
            labelColor: Style.faded(Style.white, 0.85)
            checked: card.keepAwake.triggerExternalDisplay
            onToggled: on => { card.keepAwake.triggerExternalDisplay = on; card.keepAwake.evaluate() }
        }
        TavloSwitch {
            objectName: "triggerPower"
            label: "While on power adapter"
            labelSize: 11
            labelColor: Style.faded(Style.white, 0.85)
            checked: card.keepAwake.triggerACPower
            onToggled: on => { card.keepAwake.triggerACPower = on; card.keepAwake.evaluate() }
        }
        TavloSwitch {
            objectName: "triggerApps"
            label: "While these apps run"
            labelSize: 11
            labelColor: Style.faded(Style.white, 0.85)
            checked: card.keepAwake.triggerApps
            onToggled: on => { card.keepAwake.triggerApps = on; card.keepAwake.evaluate() }
        }
        InfoText {
            objectName: "noApps"
            visible: card.keepAwake.triggerApps && card.keepAwake.availableApps.length === 0
            text: "No apps running"
            font.pixelSize: 10
            color: Style.faded(Style.white, 0.45)
        }
        Column {
            objectName: "appList"
            visible: card.keepAwake.triggerApps && card.keepAwake.availableApps.length > 0
            x: 4
            width: parent.width - 4
            spacing: 6

            Repeater {
                model: card.keepAwake.availableApps

                delegate: Item {
                    id: appRow

                    required property var modelData
                    required property int index
                    readonly property bool watched: card.keepAwake.watchedApps.indexOf(modelData.id) >= 0

                    objectName: "appTick" + index
                    width: parent.width
                    implicitHeight: Math.max(appBox.implicitHeight, appName.implicitHeight)

                    Symbol {
                        id: appBox
                        objectName: "appBox"
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        name: appRow.watched ? "checkmark.square.fill" : "square"
                        size: 13
                        color: appRow.watched ? Style.blue : Style.faded(Style.white, 0.4)
                    }
                    Text {
                        id: appName
                        objectName: "appName"
                        anchors.left: appBox.right
                        anchors.leftMargin: 8
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: appRow.modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 11
                        color: Style.faded(Style.white, 0.85)
                    }
                    Clickable {
                        name: appRow.modelData.name
                        checkable: true
                        checked: appRow.watched
                        radius: 4
                        tip: appName.truncated ? appRow.modelData.name : ""
                        onActivated: card.keepAwake.toggleWatchedApp(appRow.modelData.id)
                    }
                }
            }
        }
    }
}
