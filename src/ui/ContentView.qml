import QtQuick
import Tavlo
import "keys.js" as KeyPress
import "scrolling.js" as Scrolling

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
    required property AudioOutputListModel outputRows
    required property BatteryManager battery
    required property KeepAwakeManager keepAwake
    required property InputMuteManager inputMute
    required property string yourComputer
    required property FilePocket pocket
    required property PocketListModel pocketRows

    // Each tab's view with the models it shows, by its name in the tab table.
    readonly property var tabViews: ({
        SoundTab: soundTab,
        ScreensTab: screensTab,
        DeskTab: deskTab,
        PocketTab: pocketTab
    })

    width: 340
    height: 480

    // Where each tab and the settings view were left, by key.
    property var scrollPositions: ({})
    property string pageKey: ""

    // The tab table, read once: each read of the C++ list makes it anew.
    readonly property var tabs: panel.tabs
    // A pocket item's share menu is open where it can be seen.
    readonly property bool sharingShown: pocket.sharingKey.length > 0 && !panel.showSettings
                                         && panel.activeTab === TavloTab.Pocket

    function indexOfTab(tab) {
        for (let i = 0; i < tabs.length; ++i) {
            if (tabs[i].tab === tab)
                return i
        }
        return 0
    }
    // Shows the active tab or the settings view where it was left (at its
    // top the first time), never where the page before it was scrolled to.
    function showPage() {
        const key = panel.showSettings ? "settings" : String(panel.activeTab)
        if (key === pageKey)
            return
        if (pageKey.length > 0)
            scrollPositions[pageKey] = scroll.contentY
        pageKey = key
        settingsPage.active = panel.showSettings
        const page = panel.showSettings ? settingsPage : tabPages.itemAt(indexOfTab(panel.activeTab))
        page.active = true
        // A page kept built while hidden leaves the window: screen readers
        // list every item in it, shown or not.
        for (let i = 0; i < tabPages.count; ++i) {
            const tabPage = tabPages.itemAt(i)
            tabPage.parent = tabPage === page ? content : null
        }
        content.shownPage = page
        scroll.contentY = scrollPositions[key] || 0
    }
    // The opening panel, a new tab and the settings view put the keyboard
    // focus where the next key press makes sense.
    function focusHeader() {
        if (panel.showSettings)
            backButton.focusControl()
        else
            tabButtons.itemAt(indexOfTab(panel.activeTab)).focusControl()
    }
    // A closed panel keeps only the page it shows; the others are built
    // again when next shown. What they hold would otherwise stay for as long
    // as the panel is closed, which is most of the time.
    function releaseHiddenPages() {
        for (let i = 0; i < tabPages.count; ++i) {
            const page = tabPages.itemAt(i)
            if (page !== content.shownPage)
                page.active = false
        }
    }
    function selectByKey(index) {
        const count = tabs.length
        panel.selectTab(tabs[(index + count) % count].tab)
    }

    Component.onCompleted: showPage()
    Connections {
        target: root.panel
        function onActiveTabChanged() {
            root.showPage()
            root.focusHeader()
        }
        function onShowSettingsChanged() {
            root.showPage()
            if (root.panel.showSettings)
                root.focusHeader()
            else
                settingsButton.focusControl()
        }
    }
    Connections {
        target: root.Window.window
        function onVisibleChanged() {
            if (root.Window.window.visible) {
                root.focusHeader()
            } else {
                root.releaseHiddenPages()
                // The next opening may be by mouse: the ring waits for a key.
                KeyboardFocus.reset()
            }
        }
        // Moving the focus with the keyboard brings the control into view.
        function onActiveFocusItemChanged() {
            const item = root.Window.activeFocusItem
            if (item && KeyboardFocus.visible && Scrolling.viewOf(item) === scroll)
                Scrolling.reveal(item)
        }
    }

    Shortcut {
        sequences: ["Ctrl+Tab"]
        enabled: !root.panel.showSettings
        onActivated: root.selectByKey(root.indexOfTab(root.panel.activeTab) + 1)
    }
    Shortcut {
        // Shift turns Tab into Backtab; some keyboards leave Shift on it.
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Backtab", "Ctrl+Shift+Backtab"]
        enabled: !root.panel.showSettings
        onActivated: root.selectByKey(root.indexOfTab(root.panel.activeTab) - 1)
    }
    Instantiator {
        model: root.tabs
        // From the settings view too: they name a tab, not a step.
        delegate: Shortcut {
            required property int index
            sequence: "Ctrl+" + (index + 1)
            onActivated: {
                root.panel.closeSettings()
                root.selectByKey(index)
                root.focusHeader()
            }
        }
    }
    // Escape goes back one level: out of the settings view, out of a share
    // menu; with nothing to go back from it reaches the window, which closes.
    Shortcut {
        sequence: "Escape"
        enabled: root.panel.showSettings || root.sharingShown
        onActivated: root.panel.showSettings ? root.panel.closeSettings() : root.pocket.dismissShare()
    }

    // Keys no control took scroll the page.
    Keys.onPressed: event => {
        if (event.modifiers & ~Qt.KeypadModifier)
            return
        const page = scroll.height - 24
        const bottom = Math.max(0, scroll.contentHeight - scroll.height)
        let y = scroll.contentY
        switch (event.key) {
        case Qt.Key_Down: y += 40; break
        case Qt.Key_Up: y -= 40; break
        case Qt.Key_PageDown: y += page; break
        case Qt.Key_PageUp: y -= page; break
        case Qt.Key_Home: y = 0; break
        case Qt.Key_End: y = bottom; break
        default: return
        }
        scroll.contentY = Math.max(0, Math.min(bottom, y))
        event.accepted = true
    }

    VisualEffectView {
        anchors.fill: parent
    }

    // The header, the tab bar and a divider from the top; the page below
    // them fills the rest. Everything centred on a line sits on whole pixels.
    Column {
        id: chrome
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 12

        Item {
            objectName: "header"
            width: parent.width
            implicitHeight: Math.max(logo.implicitHeight, backButton.implicitHeight, title.implicitHeight,
                                     settingsButton.implicitHeight)

            Row {
                height: parent.height
                spacing: 9

                TavloLogo {
                    id: logo
                    objectName: "logo"
                    y: Math.round((parent.height - height) / 2)
                    visible: !root.panel.showSettings
                    size: 22
                }
                HeaderButton {
                    id: backButton
                    objectName: "backButton"
                    y: Math.round((parent.height - height) / 2)
                    name: "Back"
                    visible: root.panel.showSettings
                    symbol: "chevron.left"
                    symbolSize: 12
                    opacityOfWhite: 0.75
                    onClicked: root.panel.closeSettings()
                }
                Text {
                    id: title
                    objectName: "title"
                    y: Math.round((parent.height - height) / 2)
                    text: root.panel.showSettings ? "settings" : "tavlo"
                    font.family: Style.headerFamily
                    font.weight: Style.headerWeight
                    font.pixelSize: 15
                    font.letterSpacing: 0.4
                    color: Style.white
                }
            }
            HeaderButton {
                id: settingsButton
                objectName: "settingsButton"
                x: parent.width - width
                y: Math.round((parent.height - height) / 2)
                name: "Settings"
                visible: !root.panel.showSettings
                symbol: "gearshape"
                symbolSize: 13
                opacityOfWhite: 0.7
                onClicked: root.panel.openSettings()
            }
        }

        Row {
            objectName: "tabBar"
            visible: !root.panel.showSettings
            width: parent.width
            spacing: 4

            Accessible.role: Accessible.PageTabList
            Accessible.name: "Tabs"

            Repeater {
                id: tabButtons
                model: root.tabs

                delegate: Item {
                    id: tabButton

                    required property var modelData
                    required property int index
                    readonly property bool active: root.panel.activeTab === modelData.tab

                    function focusControl() { tabArea.forceActiveFocus(Qt.TabFocusReason) }

                    objectName: "tab_" + modelData.id
                    width: (parent.width - (root.tabs.length - 1) * parent.spacing) / root.tabs.length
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
                    Clickable {
                        id: tabArea
                        role: Accessible.PageTab
                        name: tabButton.modelData.label
                        radius: 10
                        onFill: tabButton.active
                        Accessible.selectable: true
                        Accessible.selected: tabButton.active
                        // Left and Right go along the tab bar like a segmented picker.
                        Keys.onLeftPressed: root.selectByKey(tabButton.index - 1)
                        Keys.onRightPressed: root.selectByKey(tabButton.index + 1)
                        onActivated: root.panel.selectTab(tabButton.modelData.tab)
                    }
                }
            }
        }

        Rectangle {
            objectName: "divider"
            width: parent.width
            implicitHeight: 1
            color: Style.faded(Style.white, 0.08)
        }

    }

    // One point wider than the cards on each side and above them: the
    // cards' outlines straddle their edges, and the software renderer
    // puts the half-point outside on the pixel beyond, where the clip
    // would cut it off.
    Flickable {
        id: scroll
        objectName: "contentScroll"
        anchors.top: chrome.bottom
        anchors.topMargin: chrome.spacing - 1
        anchors.left: parent.left
        anchors.leftMargin: chrome.anchors.margins - 1
        anchors.right: parent.right
        anchors.rightMargin: chrome.anchors.margins - 1
        anchors.bottom: parent.bottom
        anchors.bottomMargin: chrome.anchors.margins
        contentWidth: width
        contentHeight: content.height + 5
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // A tab is built when first shown and then kept while the panel
        // is open, hidden while another shows: a switch back costs no
        // rebuild. Closing the panel lets go of all but the shown one.
        // The settings view is built on each showing, so it reads
        // everything afresh.
        Item {
            id: content
            objectName: "content"
            x: 1
            y: 1
            width: scroll.width - 2
            // The page on view; the others stay built but hidden.
            property Item shownPage: null
            // The view on show, as a single Loader would name it.
            readonly property Item item: shownPage ? shownPage.item : null
            height: shownPage ? shownPage.height : 0

            Repeater {
                id: tabPages
                model: root.tabs

                delegate: Loader {
                    id: tabPage

                    required property var modelData

                    width: content.width
                    visible: content.shownPage === tabPage
                    active: false
                    sourceComponent: root.tabViews[modelData.view]
                }
            }
            Loader {
                id: settingsPage
                width: content.width
                visible: content.shownPage === settingsPage
                active: false
                sourceComponent: settingsView
            }
        }
    }
    ScrollIndicator {
        objectName: "scrollIndicator"
        flickable: scroll
    }

    Component {
        id: settingsView
        SettingsView {
            panel: root.panel
            loginItem: root.loginItem
            permissions: root.permissions
            displayManager: root.displayManager
            displayRows: root.displayRows
        }
    }
    Component {
        id: soundTab
        SoundTab {
            audio: root.audio
            outputRows: root.outputRows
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
            pocketRows: root.pocketRows
            ringLight: root.ringLight
            camera: root.camera
        }
    }
}
