import QtQuick
import QtQuick.Layouts
import Tavlo

// The panel: header, tab bar, divider and the scrolling content of the
// active tab or of the settings view.
Item {
    id: root

    required property ContentState panel
    required property LoginItemManager loginItem
    required property Permissions permissions
    required property DisplayManager displayManager
    required property DisplayListModel displayRows
    required property CameraPreviewController camera
    required property KeyboardLockManager keyboardLock
    required property RingLightController ringLight
    required property AudioOutputManager audio
    required property BatteryManager battery
    required property KeepAwakeManager keepAwake
    required property InputMuteManager inputMute
    required property string yourComputer
    required property FilePocket pocket

    width: 340
    height: 480

    VisualEffectView {
        anchors.fill: parent
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        RowLayout {
            objectName: "header"
            Layout.fillWidth: true
            spacing: 9

            TavloLogo {
                objectName: "logo"
                visible: !root.panel.showSettings
                size: 22
            }
            HeaderButton {
                objectName: "backButton"
                visible: root.panel.showSettings
                symbol: "chevron.left"
                symbolSize: 12
                opacityOfWhite: 0.75
                onClicked: root.panel.closeSettings()
            }
            Text {
                objectName: "title"
                text: root.panel.showSettings ? "settings" : "tavlo"
                font.family: Style.headerFamily
                font.weight: Style.headerWeight
                font.pixelSize: 15
                font.letterSpacing: 0.4
                color: Style.white
            }
            Item {
                Layout.fillWidth: true
            }
            HeaderButton {
                objectName: "settingsButton"
                visible: !root.panel.showSettings
                symbol: "gearshape"
                symbolSize: 13
                opacityOfWhite: 0.7
                onClicked: root.panel.openSettings()
            }
        }

        RowLayout {
            objectName: "tabBar"
            visible: !root.panel.showSettings
            Layout.fillWidth: true
            spacing: 4

            Repeater {
                model: root.panel.tabs

                delegate: Item {
                    id: tabButton

                    required property var modelData
                    readonly property bool active: root.panel.activeTab === modelData.tab

                    objectName: "tab_" + modelData.id
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: tabLabel.implicitHeight + 12

                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: tabButton.active ? Style.faded(Style.blue, 0.9) : "transparent"
                    }
                    Column {
                        id: tabLabel
                        anchors.centerIn: parent
                        spacing: 3

                        Symbol {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: tabButton.modelData.symbol
                            size: 14
                            color: tabButton.active ? Style.white : Style.faded(Style.white, 0.55)
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tabButton.modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: 9
                            font.weight: Font.Medium
                            color: tabButton.active ? Style.white : Style.faded(Style.white, 0.55)
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.panel.selectTab(tabButton.modelData.tab)
                    }
                }
            }
        }

        Rectangle {
            objectName: "divider"
            Layout.fillWidth: true
            implicitHeight: 1
            color: Style.faded(Style.white, 0.08)
        }

        // One point wider than the cards on each side and above them: the
        // cards' outlines straddle their edges, and the software renderer
        // puts the half-point outside on the pixel beyond, where the clip
        // would cut it off.
        Flickable {
            id: scroll
            objectName: "contentScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: -1
            Layout.rightMargin: -1
            Layout.topMargin: -1
            contentWidth: width
            contentHeight: content.height + 5
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            // A tab is built when first shown and then kept, hidden while
            // another shows: a switch back costs no rebuild. The settings
            // view is built on each showing, so it reads everything afresh.
            Item {
                id: content
                objectName: "content"
                x: 1
                y: 1
                width: scroll.width - 2
                property real shownHeight: 0
                height: shownHeight

                Repeater {
                    model: [soundTab, screensTab, deskTab, pocketTab]

                    delegate: Loader {
                        id: page

                        required property int index
                        required property Component modelData
                        readonly property bool current: !root.panel.showSettings && root.panel.activeTab === index

                        width: content.width
                        visible: current
                        active: false
                        sourceComponent: modelData
                        onCurrentChanged: if (current) active = true
                        Component.onCompleted: active = current

                        Binding {
                            target: content
                            property: "shownHeight"
                            value: page.height
                            when: page.current
                        }
                    }
                }
                Loader {
                    id: settingsPage
                    width: content.width
                    active: root.panel.showSettings
                    sourceComponent: settingsView

                    Binding {
                        target: content
                        property: "shownHeight"
                        value: settingsPage.height
                        when: settingsPage.active
                    }
                }
            }

            ScrollIndicator {
                flickable: scroll
            }
        }
    }

    Component {
        id: settingsView
        SettingsView {
            panel: root.panel
            loginItem: root.loginItem
            permissions: root.permissions
        }
    }
    Component {
        id: soundTab
        SoundTab {
            audio: root.audio
        }
    }
    Component {
        id: screensTab
        ScreensTab {
            displayManager: root.displayManager
            displayRows: root.displayRows
        }
    }
    Component {
        id: deskTab
        DeskTab {
            keepAwake: root.keepAwake
            inputMute: root.inputMute
            battery: root.battery
            keyboardLock: root.keyboardLock
            yourComputer: root.yourComputer
        }
    }
    Component {
        id: pocketTab
        PocketTab {
            panel: root.panel
            pocket: root.pocket
            ringLight: root.ringLight
            camera: root.camera
        }
    }
}
