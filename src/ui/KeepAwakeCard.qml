import QtQuick
import Tavlo

// Keep awake by hand: the period picker and what keeps the computer awake now.
GlassCard {
    id: card

    required property KeepAwakeManager keepAwake
    // "your computer", in the words of this desktop.
    property string yourComputer

    readonly property bool manualOn: keepAwake.mode !== KeepAwakeMode.Off
    // Label, mode, and what a screen reader says.
    readonly property var modeLabels: [["Off", KeepAwakeMode.Off, "Off"],
        ["30m", KeepAwakeMode.ThirtyMinutes, "30 minutes"], ["1h", KeepAwakeMode.OneHour, "1 hour"],
        ["2h", KeepAwakeMode.TwoHours, "2 hours"], ["∞", KeepAwakeMode.Indefinite, "Indefinitely"]]
    property bool scopeMenuOpen: false
    // Moves once a second while a manual period runs and this tab shows.
    property date now: keepAwake.now()

    objectName: "keepAwakeCard"
    Accessible.name: "Keep Awake"

    Timer {
        objectName: "countdownTimer"
        interval: 1000
        repeat: true
        running: card.manualOn && card.visible && card.Window.window !== null && card.Window.window.visible
        onRunningChanged: card.now = card.keepAwake.now()
        onTriggered: card.now = card.keepAwake.now()
    }
    Connections {
        target: card.keepAwake
        function onExpiresAtChanged() { card.now = card.keepAwake.now() }
    }

    Column {
        width: parent.width
        spacing: 10

        Item {
            width: parent.width
            implicitHeight: Math.max(keepTitle.implicitHeight, scopeButton.implicitHeight)

            SectionTitle {
                id: keepTitle
                anchors.verticalCenter: parent.verticalCenter
                title: "Keep Awake"
                symbol: "cup.and.saucer.fill"
            }
            ScopeButton {
                id: scopeButton
                objectName: "scopeButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                scope: card.keepAwake.scope
                open: card.scopeMenuOpen
                onToggled: card.scopeMenuOpen = !card.scopeMenuOpen
            }
        }
        ScopeChoices {
            objectName: "scopeChoices"
            button: scopeButton
            visible: card.scopeMenuOpen
            width: parent.width
            current: card.keepAwake.scope
            lidAvailable: card.keepAwake.lidAvailable
            onPicked: scope => {
                card.keepAwake.scope = scope
                card.scopeMenuOpen = false
            }
        }
        SegmentedPicker {
            objectName: "modePicker"
            width: parent.width
            name: "Keep Awake"
            options: card.modeLabels
            current: card.keepAwake.mode
            segmentPrefix: "mode_"
            onPicked: mode => card.keepAwake.set(mode)
        }
        Column {
            width: parent.width
            spacing: 4

            Row {
                objectName: "manualStatus"
                visible: card.manualOn
                width: parent.width
                spacing: 6

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: Style.blue
                }
                InfoText {
                    objectName: "manualStatusText"
                    anchors.verticalCenter: parent.verticalCenter
                    // A process's name can be any length.
                    width: parent.width - x
                    elide: Text.ElideRight
                    text: DeskFormat.activeStatus(card.keepAwake.expiresAt, card.now, card.keepAwake.watchedPid,
                                                  card.keepAwake.watchedProcess, card.keepAwake.heldScope)
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Style.faded(Style.white, 0.7)
                }
            }
            Row {
                objectName: "autoStatus"
                visible: card.keepAwake.autoActive
                width: parent.width
                spacing: 6

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: Style.red
                }
                NameText {
                    id: autoStatusText
                    objectName: "autoStatusText"
                    anchors.verticalCenter: parent.verticalCenter
                    // An app's name can be any length.
                    width: parent.width - x
                    text: DeskFormat.autoStatus(card.keepAwake.triggerReason, card.keepAwake.autoHeldScope)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: !visible
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Style.faded(Style.white, 0.7)
                }
            }
            InfoText {
                objectName: "manualNote"
                visible: card.manualOn && text.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                text: DeskFormat.fallbackNote(card.keepAwake.scope, card.keepAwake.heldScope, card.keepAwake.lowBattery)
                font.pixelSize: 9
                color: Style.faded(Style.white, 0.5)
            }
            InfoText {
                objectName: "autoNote"
                visible: card.keepAwake.autoActive && text.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                text: DeskFormat.fallbackNote(card.keepAwake.autoScope, card.keepAwake.autoHeldScope,
                                              card.keepAwake.lowBattery)
                font.pixelSize: 9
                color: Style.faded(Style.white, 0.5)
            }
            InfoText {
                objectName: "offStatus"
                visible: !card.manualOn && !card.keepAwake.autoActive
                text: "Off — " + card.yourComputer + " may sleep when idle."
                font.pixelSize: 10
                color: Style.faded(Style.white, 0.45)
            }
        }
    }
}
