import QtQuick
import Tavlo
import "scrolling.js" as Scrolling

// The camera card (call set-up and the ring light) and the file pocket.
Column {
    id: tab

    required property ContentState panel
    required property FilePocket pocket
    required property RingLightController ringLight
    required property CameraPreviewController camera
    required property PocketListModel pocketRows

    readonly property bool ringLightOn: tab.ringLight.isOn
    readonly property int itemCount: tab.pocketRows.count

    objectName: "pocketTab"
    spacing: 10

    // The paste button's shortcut: there only while this tab is shown.
    Shortcut {
        sequence: "Ctrl+V"
        context: Qt.WindowShortcut
        enabled: tab.visible
        onActivated: tab.pocket.pasteFromClipboard()
    }

    GlassCard {
        objectName: "cameraCard"
        width: parent.width
        Accessible.name: "Camera Check"

        Column {
            width: parent.width
            spacing: 8

            SectionTitle {
                title: "Camera Check"
                symbol: "camera.fill"
            }
            InfoText {
                text: "Mirror check + ring light in one click."
                font.pixelSize: 11
                color: Style.faded(Style.white, 0.6)
            }
            Rectangle {
                objectName: "callSetupButton"
                width: parent.width
                height: callLabel.implicitHeight + 18
                radius: 10
                color: Style.blue

                Row {
                    id: callLabel
                    anchors.centerIn: parent
                    spacing: 5

                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "video.fill"
                        size: 12
                        color: Style.white
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Call Setup"
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Style.white
                    }
                }
                Clickable {
                    name: "Call Setup"
                    radius: parent.radius
                    onFill: true
                    onActivated: {
                        if (!tab.ringLight.isOn)
                            tab.ringLight.setOn(true)
                        tab.camera.present()
                    }
                }
            }
            TavloSwitch {
                objectName: "ringLightSwitch"
                width: parent.width
                name: "Ring light"
                checked: tab.ringLightOn
                onToggled: on => {
                    tab.ringLight.setOn(on)
                }

                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 5

                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "lightbulb.fill"
                        size: 11
                        color: Style.faded(Style.white, 0.8)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Ring light"
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Style.faded(Style.white, 0.8)
                    }
                }
            }
        }
    }

    GlassCard {
        objectName: "pocketCard"
        width: parent.width
        Accessible.name: "File Pocket"

        Column {
            width: parent.width
            spacing: 8

            Item {
                width: parent.width
                implicitHeight: Math.max(pocketTitle.implicitHeight, pasteButton.height)

                SectionTitle {
                    id: pocketTitle
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    title: "File Pocket"
                    symbol: "tray.and.arrow.down.fill"
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8

                    InfoText {
                        objectName: "countText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: tab.itemCount + "/" + 5
                        Accessible.name: qsTr("%1 of %2 items").arg(tab.itemCount).arg(5)
                        font.pixelSize: 10
                        font.family: "monospace"
                        color: Style.faded(Style.white, 0.5)
                    }
                    Item {
                        id: pasteButton
                        objectName: "pasteButton"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18

                        Symbol {
                            anchors.centerIn: parent
                            name: "doc.on.clipboard"
                            size: 11
                            bold: true
                            color: Style.blue
                        }
                        Clickable {
                            id: pasteArea
                            name: "Paste from clipboard"
                            radius: width / 2
                            onActivated: tab.pocket.pasteFromClipboard()
                        }
                        Tooltip {
                            objectName: "pasteTooltip"
                            shown: pasteArea.containsMouse
                            text: tab.pocket.pasteHint
                        }
                    }
                    Text {
                        objectName: "clearButton"
                        visible: tab.itemCount > 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Clear"
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: Style.red

                        // Gone with the items: the keyboard goes on from its
                        // neighbour, not from nothing.
                        onVisibleChanged: {
                            if (!visible && clearArea.activeFocus)
                                pasteArea.forceActiveFocus(Qt.TabFocusReason)
                        }

                        Clickable {
                            id: clearArea
                            name: "Clear"
                            description: "Removes every item from the pocket"
                            anchors.margins: -3
                            radius: 4
                            onActivated: tab.pocket.clear()
                        }
                    }
                }
            }

            Item {
                id: dropZone
                objectName: "dropZone"
                width: parent.width
                height: tab.itemCount === 0 ? 84 : 46

                readonly property bool targeted: tab.panel.pocketTargeted

                Rectangle {
                    objectName: "dropFill"
                    anchors.fill: parent
                    radius: 10
                    color: Style.faded(Style.blue, dropZone.targeted ? 0.12 : 0)
                }
                DashedOutline {
                    objectName: "dropBorder"
                    anchors.fill: parent
                    radius: 9.5
                    strokeOpacity: dropZone.targeted ? 0.6 : 0.2
                }
                InfoText {
                    objectName: "dropText"
                    anchors.centerIn: parent
                    text: tab.itemCount < 5 ? "Drop up to 5 files, links, or screenshots" : "Pocket is full"
                    font.pixelSize: 11
                    color: Style.faded(Style.white, 0.5)
                }
                DropArea {
                    objectName: "dropArea"
                    anchors.fill: parent

                    function offered(drag) {
                        if (drag.hasUrls)
                            return true
                        for (const type of drag.formats) {
                            if (tab.pocket.dropTypes.indexOf(type) >= 0)
                                return true
                        }
                        return false
                    }

                    onEntered: drag => {
                        const ok = offered(drag)
                        drag.accepted = ok
                        tab.panel.pocketTargeted = ok
                    }
                    onExited: tab.panel.pocketTargeted = false
                    onDropped: drop => {
                        tab.panel.pocketTargeted = false
                        // Only the best format on offer is fetched: each one is a
                        // transfer the other program has to encode.
                        const data = {}
                        for (const type of tab.pocket.dropTypes) {
                            if (drop.formats.indexOf(type) >= 0) {
                                data[type] = drop.getDataAsArrayBuffer(type)
                                break
                            }
                        }
                        tab.pocket.acceptMimeData(data)
                        drop.accept(Qt.CopyAction)
                    }
                }
            }

            InfoText {
                id: statusText
                objectName: "statusText"
                visible: text.length > 0
                width: parent.width
                text: tab.pocket.statusText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 10
                color: Style.red
                // A message is the result of what was just done: in view.
                onTextChanged: if (statusText.text.length > 0) Qt.callLater(Scrolling.reveal, statusText)
            }

            Rectangle {
                objectName: "compressAllButton"
                visible: tab.pocket.imageCount >= 2
                width: parent.width
                height: compressAllLabel.implicitHeight + 12
                radius: height / 2
                color: Style.faded(Style.blue, 0.18)

                Row {
                    id: compressAllLabel
                    anchors.centerIn: parent
                    spacing: 5

                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.down.right.and.arrow.up.left"
                        size: 10
                        color: Style.blue
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Compress All"
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: Style.blue
                    }
                }
                Clickable {
                    name: "Compress All"
                    radius: parent.radius
                    onActivated: tab.pocket.compressAll()
                }
            }

            Column {
                objectName: "pocketList"
                visible: tab.itemCount > 0
                width: parent.width
                spacing: 8

                Repeater {
                    model: tab.pocketRows

                    // A row lives as long as its item, through conversions:
                    // a drag out of it outlasts any job that ends meanwhile.
                    delegate: PocketRow {
                        required property int index

                        objectName: "pocketRow" + index
                        width: parent.width
                        pocket: tab.pocket
                    }
                }
            }
            InfoText {
                objectName: "dragHint"
                visible: tab.itemCount > 0
                text: "Drag an item out to move it anywhere."
                font.pixelSize: 9
                color: Style.faded(Style.white, 0.4)
            }
        }
    }
}
