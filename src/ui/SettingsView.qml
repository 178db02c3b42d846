import QtQuick
import Tavlo
import "scrolling.js" as Scrolling

// Startup, Permissions and About.
Column {
    id: settings

    required property ContentState panel
    required property LoginItemManager loginItem
    required property Permissions permissions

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
