import QtQuick
import Tavlo
import "scrolling.js" as Scrolling

// The system volume, every output's volume, and the multi-speaker sync.
Column {
    id: tab

    required property AudioOutputManager audio
    required property AudioOutputListModel outputRows

    readonly property string explanation: "Plays the same audio on every selected speaker. Bluetooth trails wired by ~150 ms — group wired speakers for tight sync."

    spacing: 10

    GlassCard {
        objectName: "systemVolumeCard"
        width: parent.width
        Accessible.name: "System Volume"

        Column {
            width: parent.width
            spacing: 8

            SectionTitle {
                title: "System Volume"
                symbol: "speaker.wave.3.fill"
            }
            TavloSlider {
                objectName: "systemSlider"
                width: parent.width
                name: "System Volume"
                enabled: tab.audio.hasSystemVolume
                opacity: enabled ? 1 : 0.4
                value: tab.audio.systemVolume
                onMoved: value => tab.audio.setSystemVolume(value)
            }
            Text {
                objectName: "serverStatus"
                visible: !tab.audio.serverAnswers
                width: parent.width
                wrapMode: Text.Wrap
                text: tab.audio.serverText
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Style.faded(Style.white, 0.6)
            }
        }
    }

    GlassCard {
        objectName: "multiSpeakerCard"
        width: parent.width
        Accessible.name: "Multi-Speaker"
        Accessible.description: footnote.visible ? footnote.text : ""

        Column {
            width: parent.width
            spacing: 12

            Item {
                width: parent.width
                implicitHeight: Math.max(speakerTitle.implicitHeight, badge.height)

                SectionTitle {
                    id: speakerTitle
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Multi-Speaker"
                    symbol: "hifispeaker.2.fill"
                }
                Rectangle {
                    id: badge
                    objectName: "syncBadge"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: badgeText.implicitWidth + 14
                    height: badgeText.implicitHeight + 6
                    radius: height / 2
                    color: tab.audio.isSyncing ? Style.red : Style.faded(Style.white, 0.1)

                    InfoText {
                        id: badgeText
                        objectName: "syncBadgeText"
                        anchors.centerIn: parent
                        text: tab.audio.isSyncing ? "LIVE" : "PICK 2+"
                        font.pixelSize: 9
                        font.bold: true
                        font.letterSpacing: 0.5
                        color: Style.white
                    }
                }
            }

            InfoText {
                objectName: "noOutputs"
                visible: tab.outputRows.count === 0
                text: tab.audio.noOutputsText
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Style.faded(Style.white, 0.5)
            }

            Repeater {
                model: tab.outputRows

                delegate: Column {
                    id: row

                    required property int index
                    required property real outputId
                    required property string uid
                    required property string name
                    required property bool isBuiltIn
                    required property bool ticked
                    required property real volume

                    objectName: "outputRow" + index
                    width: parent.width
                    // Rows and dividers stand 12 points apart, like the card's items.
                    spacing: 12

                    Column {
                    width: parent.width
                    spacing: 6

                    Item {
                        width: parent.width
                        implicitHeight: Math.max(tick.implicitHeight, outputName.implicitHeight)

                        Symbol {
                            id: tick
                            objectName: "tick"
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            name: row.ticked ? "checkmark.circle.fill" : "circle"
                            size: 15
                            color: row.ticked ? Style.blue : Style.faded(Style.white, 0.4)
                            // Refused during a sync, to the keyboard and screen readers too.
                            enabled: !tab.audio.isSyncing
                            opacity: enabled ? 1 : 0.4

                            Clickable {
                                objectName: "tickArea"
                                name: row.name
                                description: "Multi-Speaker"
                                checkable: true
                                checked: row.ticked
                                radius: width / 2
                                onActivated: tab.audio.toggleSelected(row.uid)
                            }
                        }
                        NameText {
                            id: outputName
                            objectName: "outputName"
                            anchors.left: tick.right
                            anchors.leftMargin: 8
                            anchors.right: builtIn.visible ? builtIn.left : percent.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.name
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: Style.white
                        }
                        InfoText {
                            id: builtIn
                            objectName: "builtInLabel"
                            visible: row.isBuiltIn
                            anchors.right: percent.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: "BUILT-IN"
                            font.pixelSize: 8
                            font.weight: Font.DemiBold
                            font.letterSpacing: 0.4
                            color: Style.faded(Style.white, 0.4)
                        }
                        Text {
                            id: percent
                            objectName: "percent"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: Math.trunc(row.volume * 100) + "%"
                            font.pixelSize: 10
                            font.family: "monospace"
                            color: Style.faded(Style.white, 0.6)
                        }
                    }
                    TavloSlider {
                        objectName: "slider"
                        width: parent.width
                        name: row.name
                        description: "Volume"
                        value: row.volume
                        onMoved: value => tab.audio.setVolumeOf(row.outputId, value)
                    }
                    }
                    Rectangle {
                        objectName: "divider"
                        visible: row.index < tab.outputRows.count - 1
                        width: parent.width
                        height: 1
                        color: Style.faded(Style.white, 0.06)
                    }
                }
            }

            Rectangle {
                objectName: "syncButton"
                width: parent.width
                height: syncLabel.implicitHeight + 16
                radius: height / 2
                color: tab.audio.isSyncing ? Style.red : Style.blue
                // Nothing to sync without a sound server; a sync under way
                // can always be stopped.
                enabled: tab.audio.serverAnswers || tab.audio.isSyncing
                opacity: enabled ? 1 : 0.4

                Row {
                    id: syncLabel
                    anchors.centerIn: parent
                    spacing: 6

                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: tab.audio.isSyncing ? "stop.fill" : "hifispeaker.2.fill"
                        size: 12
                    }
                    Text {
                        id: syncButtonText
                        objectName: "syncButtonText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: tab.audio.isSyncing ? "Stop Sync" : "Sync Speakers"
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Style.white
                    }
                }
                Clickable {
                    name: syncButtonText.text
                    radius: parent.radius
                    onFill: true
                    onActivated: tab.audio.isSyncing ? tab.audio.stopSync() : tab.audio.startSync()
                }
            }

            InfoText {
                id: footnote
                objectName: "footnote"
                readonly property bool showStatus: tab.audio.statusText.length > 0
                visible: showStatus || !tab.audio.isSyncing
                width: parent.width
                wrapMode: Text.Wrap
                text: showStatus ? tab.audio.statusText : tab.explanation
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Style.faded(Style.white, showStatus ? 0.6 : 0.5)
                // The outcome of Sync Speakers: in view.
                function revealStatus() {
                    if (showStatus)
                        Scrolling.reveal(footnote)
                }
                onTextChanged: Qt.callLater(footnote.revealStatus)
            }
        }
    }
}
