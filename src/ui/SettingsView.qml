import QtQuick
import Tavlo
import "scrolling.js" as Scrolling

// Startup, the displays' calibrations, Permissions and About; above them,
// a word when the saved settings could not be read or saved.
Column {
    id: settings

    required property ContentState panel
    required property LoginItemManager loginItem
    required property Permissions permissions
    required property DisplayManager displayManager
    required property DisplayListModel displayRows

    // Read every time the view is shown, on every recheck and after every
    // change of an observed model (so on every opening of the panel).
    readonly property bool cameraGranted: {
        panel.permTick
        panel.modelTick
        return permissions.cameraGranted()
    }
    readonly property bool accessibilityGranted: {
        panel.permTick
        panel.modelTick
        return permissions.accessibilityGranted()
    }
    property string help

    spacing: 10

    Connections {
        target: settings.panel
        function onPermTickChanged() { settings.help = "" }
    }

    GlassCard {
        objectName: "settingsNoteCard"
        visible: settings.panel.settingsNote.length > 0
        width: parent.width
        Accessible.name: qsTr("Saved Settings")

        Row {
            width: parent.width
            spacing: 8

            Symbol {
                name: "exclamationmark.circle.fill"
                size: 12
                color: Style.red
            }
            InfoText {
                objectName: "settingsNote"
                width: parent.width - 20
                wrapMode: Text.Wrap
                text: settings.panel.settingsNote
                font.pixelSize: 10
                color: Style.faded(Style.white, 0.7)
            }
        }
    }

    GlassCard {
        objectName: "startupCard"
        width: parent.width
        Accessible.name: "Startup"

        Column {
            width: parent.width
            spacing: 8

            SectionTitle {
                title: "Startup"
                symbol: "power"
            }
            TavloSwitch {
                objectName: "loginSwitch"
                label: "Open at Login"
                checked: settings.loginItem.enabled
                onToggled: on => settings.loginItem.setEnabled(on)
            }
            InfoText {
                objectName: "loginStatus"
                width: parent.width
                wrapMode: Text.Wrap
                text: settings.loginItem.statusMessage
                font.pixelSize: 10
                color: Style.faded(Style.white, 0.5)
            }
        }
    }

    GlassCard {
        objectName: "displaysCard"
        width: parent.width
        Accessible.name: qsTr("Displays")

        Column {
            width: parent.width
            spacing: 8

            SectionTitle {
                title: qsTr("Displays")
                symbol: "display"
            }
            InfoText {
                objectName: "calibrationHelp"
                width: parent.width
                wrapMode: Text.Wrap
                text: settings.displayRows.count > 0
                      ? qsTr("Where each display's brightness runs when the displays move together: its level at 0% and at 100%.")
                      : qsTr("No displays found")
                font.pixelSize: 10
                color: Style.faded(Style.white, 0.5)
            }
            Repeater {
                model: settings.displayRows

                delegate: Column {
                    id: calibration

                    required property int index
                    required property var displayId
                    required property string name
                    required property int low
                    required property int high
                    readonly property bool isDefault: low === 0 && high === 100

                    objectName: "calibrationRow" + index
                    width: parent.width
                    spacing: 4

                    Item {
                        width: parent.width
                        implicitHeight: Math.max(calibrationName.implicitHeight, rangeText.implicitHeight,
                                                 resetButton.implicitHeight)

                        NameText {
                            id: calibrationName
                            objectName: "calibrationName"
                            y: Math.round((parent.height - height) / 2)
                            width: Math.min(implicitWidth, parent.width - rangeText.width - resetButton.width - 2 * 8)
                            text: calibration.name
                            font.pixelSize: 11
                            color: Style.white
                        }
                        Text {
                            id: resetButton
                            objectName: "resetCalibration"
                            textFormat: Text.PlainText
                            visible: !calibration.isDefault
                            x: parent.width - width
                            y: Math.round((parent.height - height) / 2)
                            width: visible ? implicitWidth : 0
                            text: qsTr("Reset")
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                            color: Style.blue
                            Clickable {
                                name: qsTr("Reset")
                                description: calibration.name
                                anchors.margins: -3
                                radius: 4
                                onActivated: settings.displayManager.resetCalibration(calibration.displayId)
                            }
                        }
                        Text {
                            id: rangeText
                            objectName: "rangeText"
                            textFormat: Text.PlainText
                            x: resetButton.x - width - (resetButton.visible ? 8 : 0)
                            y: Math.round((parent.height - height) / 2)
                            text: qsTr("%1–%2%").arg(calibration.low).arg(calibration.high)
                            font.pixelSize: 10
                            font.family: "monospace"
                            color: Style.faded(Style.white, 0.55)
                        }
                    }
                    RangeSlider {
                        objectName: "calibrationRange"
                        width: parent.width
                        name: calibration.name
                        low: calibration.low
                        high: calibration.high
                        onMoved: (low, high) => settings.displayManager.setCalibration(calibration.displayId, low,
                                                                                         high)
                    }
                }
            }
        }
    }

    GlassCard {
        objectName: "permissionsCard"
        width: parent.width
        Accessible.name: "Permissions"

        Column {
            width: parent.width
            spacing: 8

            Item {
                width: parent.width
                implicitHeight: Math.max(permTitle.implicitHeight, recheck.implicitHeight)

                SectionTitle {
                    id: permTitle
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Permissions"
                    symbol: "lock.shield"
                }
                Text {
                    id: recheck
                    objectName: "recheckButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Recheck"
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: Style.blue
                    Clickable {
                        name: "Recheck"
                        description: "Reads the permissions again"
                        anchors.margins: -3
                        radius: 4
                        onActivated: settings.panel.recheckPermissions()
                    }
                }
            }
            PermissionRow {
                objectName: "cameraRow"
                width: parent.width
                title: "Camera"
                granted: settings.cameraGranted
                onOpenClicked: {
                    if (!settings.permissions.openPane(settings.permissions.cameraPane))
                        settings.help = settings.permissions.cameraHelp
                }
            }
            PermissionRow {
                objectName: "accessibilityRow"
                width: parent.width
                title: "Accessibility"
                granted: settings.accessibilityGranted
                onOpenClicked: {
                    if (!settings.permissions.openPane(settings.permissions.accessibilityPane))
                        settings.help = settings.permissions.accessibilityHelp
                }
            }
            InfoText {
                id: permissionHelp
                objectName: "permissionHelp"
                visible: settings.help.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                text: settings.help
                font.pixelSize: 10
                color: Style.faded(Style.white, 0.5)
                onTextChanged: if (permissionHelp.text.length > 0) Qt.callLater(Scrolling.reveal, permissionHelp)
            }
        }
    }

    GlassCard {
        objectName: "aboutCard"
        width: parent.width
        Accessible.name: "About"

        Column {
            width: parent.width
            spacing: 4

            SectionTitle {
                title: "About"
                symbol: "info.circle"
            }
            InfoText {
                objectName: "aboutVersion"
                text: "Tavlo " + Qt.application.version
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Style.white
            }
            InfoText {
                width: parent.width
                wrapMode: Text.Wrap
                text: "Native, on-device, no accounts, no telemetry."
                font.pixelSize: 10
                color: Style.faded(Style.white, 0.55)
            }
        }
    }
}
