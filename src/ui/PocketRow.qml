import QtQuick
import Tavlo
import "scrolling.js" as Scrolling

// One pocket item: icon, name and buttons; for pictures the conversions,
// text recognition, the status and the size note. The row can be dragged
// out; the item stays in the pocket.
Column {
    id: row

    required property FilePocket pocket
    required property url item
    required property string displayName
    required property string icon
    required property string iconSymbol
    required property bool isImage
    required property bool busy
    required property bool copied
    required property bool sharing
    // Undefined while the picture has no size note.
    required property var note

    spacing: 6

    Item {
        id: line
        width: parent.width
        implicitHeight: Math.max(16, name.implicitHeight)

        Drag.active: dragHandler.active
        Drag.dragType: Drag.Automatic
        Drag.supportedActions: Qt.CopyAction
        Drag.mimeData: row.pocket.dragData(row.item)

        DragHandler {
            id: dragHandler
            target: null
        }

        Image {
            id: themeIcon
            objectName: "themeIcon"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            sourceSize: Qt.size(32, 32)
            source: row.icon
            visible: source != ""
        }
        Symbol {
            objectName: "symbolIcon"
            anchors.centerIn: themeIcon
            visible: !themeIcon.visible
            name: row.iconSymbol
            size: 12
            color: Style.faded(Style.white, 0.8)
        }
        NameText {
            id: name
            objectName: "itemName"
            anchors.left: themeIcon.right
            anchors.leftMargin: 8
            anchors.right: buttons.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.displayName
            elide: Text.ElideMiddle
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: 11
            color: Style.white
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            HeaderButton {
                id: shareButton
                objectName: "shareButton"
                implicitWidth: 18
                implicitHeight: 18
                symbol: "square.and.arrow.up"
                name: "Share"
                description: row.displayName
                symbolSize: 11
                opacityOfWhite: 0.6
                onClicked: row.pocket.share(row.item)
            }
            HeaderButton {
                objectName: "revealButton"
                implicitWidth: 18
                implicitHeight: 18
                symbol: "magnifyingglass"
                name: "Show in Folder"
                description: row.displayName
                symbolSize: 11
                opacityOfWhite: 0.6
                onClicked: row.pocket.reveal(row.item)
            }
            HeaderButton {
                objectName: "removeButton"
                implicitWidth: 18
                implicitHeight: 18
                symbol: "xmark.circle.fill"
                name: "Remove"
                description: row.displayName
                symbolSize: 11
                opacityOfWhite: 0.5
                onClicked: row.pocket.remove(row.item)
            }
        }
    }

    // The share menu: no desktop-wide share sheet exists here.
    Row {
        id: shareMenu
        objectName: "shareMenu"
        visible: row.sharing
        spacing: 6

        onVisibleChanged: {
            if (visible) {
                Qt.callLater(Scrolling.reveal, shareMenu)
                return
            }
            // Closed from the keyboard: back to the button that opened it.
            for (let focused = Window.activeFocusItem; focused; focused = focused.parent) {
                if (focused === shareMenu) {
                    shareButton.focusControl()
                    break
                }
            }
        }

        ActionPill {
            objectName: "shareCopy"
            title: "Copy"
            description: row.displayName
            tint: Style.white
            onClicked: row.pocket.copyItem(row.item)
        }
        ActionPill {
            objectName: "shareOpenWith"
            title: "Open With…"
            description: row.displayName
            tint: Style.white
            onClicked: row.pocket.openWith(row.item)
        }
        ActionPill {
            objectName: "shareCancel"
            title: "Cancel"
            description: row.displayName
            tint: Style.faded(Style.white, 0.6)
            onClicked: row.pocket.dismissShare()
        }
    }

    Column {
        objectName: "imageActions"
        visible: row.isImage
        width: parent.width
        spacing: 4

        Item {
            width: parent.width
            implicitHeight: pills.implicitHeight

            Row {
                id: pills
                spacing: 6

                ActionPill {
                    objectName: "compressPill"
                    title: "Compress"
                    description: row.displayName
                    tint: Style.blue
                    onClicked: row.pocket.compress(row.item)
                }
                ActionPill {
                    objectName: "jpgPill"
                    title: "JPG"
                    description: row.displayName
                    tint: Style.faded(Style.white, 0.8)
                    onClicked: row.pocket.convertToJPEG(row.item)
                }
                ActionPill {
                    objectName: "pngPill"
                    title: "PNG"
                    description: row.displayName
                    tint: Style.faded(Style.white, 0.8)
                    onClicked: row.pocket.convertToPNG(row.item)
                }
                ActionPill {
                    objectName: "copyTextPill"
                    title: "Copy Text"
                    description: row.displayName
                    tint: Style.blue
                    onClicked: row.pocket.recognizeText(row.item)
                }
            }
            Spinner {
                objectName: "spinner"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: row.busy
                running: row.busy
            }
            InfoText {
                objectName: "copiedText"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: !row.busy && row.copied
                text: "Copied!"
                font.pixelSize: 9
                font.bold: true
                color: Style.blue
            }
        }
        InfoText {
            id: sizeNote
            objectName: "sizeNote"
            visible: row.note !== undefined
            text: row.note !== undefined ? row.note : ""
            textFormat: Text.PlainText
            font.pixelSize: 9
            font.family: "monospace"
            color: Style.faded(Style.white, 0.5)

            onTextChanged: if (sizeNote.text.length > 0) Qt.callLater(Scrolling.reveal, sizeNote)
        }
    }
}
