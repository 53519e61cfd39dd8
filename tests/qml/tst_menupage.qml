import QtQuick
import QtTest
import appclient

// The side menu: entry order and locks, highlight (selected on the accessibility bus), the
// signals of every action, the two presentations, the card's data and the scrolling panel.
TestCase {
    id: testCase
    name: "MenuPage"
    width: 400
    height: 900
    visible: true
    when: windowShown

    Component {
        id: menuComponent
        MenuPage {
            width: 376
            height: 860
            property var log: []
            onSectionSelected: function (index) { log.push("section:" + index) }
            onLoginRequested: log.push("login")
            onLogoutRequested: log.push("logout")
            onCloseRequested: log.push("close")
            onAboutRequested: log.push("about")
        }
    }

    // The card as the menu sees it: its inputs and its two requests.
    Component {
        id: cardDouble
        Rectangle {
            property var subscriptionData: ({})
            property bool isLoggedIn: false
            property bool emptyActionEnabled: false
            property bool showResetActionWithoutTraffic: false
            property bool showResetScheduleWithoutTraffic: true
            signal resetTrafficRequested()
            signal emptyActionRequested()
            implicitHeight: 120
        }
    }

    readonly property var entryOrder: [
        { name: "connectButton", section: 0, key: "connect" },
        { name: "storeButton", section: 1, key: "store" },
        { name: "ticketButton", section: 2, key: "tickets" },
        { name: "officialSiteButton", section: 6, key: "official_site_nav" },
        { name: "announcementButton", section: 5, key: "announcement" },
        { name: "rewardButton", section: 3, key: "rewards" },
        { name: "settingsButton", section: 4, key: "settings" }
    ]

    function init() {
        subscribeHandler.subscriptions = []
    }

    function cleanup() {
        Theme.darkMode = false
    }

    function createMenu(properties) {
        const menu = createTemporaryObject(menuComponent, testCase, properties || {})
        verify(menu !== null, "MenuPage loads")
        frameWaiter.waitForFrame(menu)
        return menu
    }

    function find(menu, name) {
        const item = findChild(menu, name)
        verify(item !== null, name + " exists")
        return item
    }

    function lockIcon(entry) {
        return findChild(entry, "lockIcon")
    }

    function sceneY(item) {
        return item.mapToItem(null, 0, 0).y
    }

    function test_entriesInMenuOrder() {
        const menu = createMenu({ isLoggedIn: true })
        let previous = sceneY(find(menu, "menuDivider"))
        for (const entry of entryOrder) {
            const item = find(menu, entry.name)
            compare(item.text, Translations.t(entry.key))
            verify(sceneY(item) > previous, entry.name + " follows the one before")
            previous = sceneY(item)
        }
        verify(sceneY(find(menu, "logoutButton")) > previous)
        verify(sceneY(find(menu, "versionLabel")) > sceneY(find(menu, "logoutButton")))
    }

    function test_entryClick_data() {
        const rows = []
        for (const entry of entryOrder) {
            rows.push({ tag: entry.name, name: entry.name, section: entry.section, current: 0 })
            rows.push({ tag: entry.name + " when current", name: entry.name, section: entry.section, current: entry.section })
        }
        return rows
    }

    function test_entryClick(data) {
        const menu = createMenu({ isLoggedIn: true, currentSection: data.current })
        mouseClick(find(menu, data.name))
        compare(menu.log, ["section:" + data.section, "close"])
    }

    function test_lockedEntriesWhileSignedOut_data() {
        return [ { tag: "store", name: "storeButton", section: 1 }, { tag: "announcements", name: "announcementButton", section: 5 } ]
    }

    function test_lockedEntriesWhileSignedOut(data) {
        const menu = createMenu({ isLoggedIn: false, currentSection: data.section })
        const entry = find(menu, data.name)
        const lock = lockIcon(entry)
        compare(entry.enabled, false)
        verify(lock.visible)
        mouseClick(entry)
        mouseClick(lock)
        compare(menu.log, [], "a locked entry emits nothing")
        compare(entry.background.color, Qt.color(menu.disabledMenuItemBackground()))
        compare(entry.contentItem.children[1].color, Theme.subtleTextColor)
        compare(entry.contentItem.children[1].font.weight, Theme.bodyFontWeight, "the disabled look wins over the highlight")
        for (const other of entryOrder)
            verify(find(menu, other.name).background.color !== menu.activeBackgroundColor, other.name + " is not highlighted")

        menu.isLoggedIn = true
        compare(entry.enabled, true)
        verify(!lock.visible)
        tryCompare(entry.background, "color", menu.activeBackgroundColor)
        mouseClick(entry)
        compare(menu.log, ["section:" + data.section, "close"])
    }

    function test_currentSectionIsHighlighted_data() {
        return [
            { tag: "home", section: 0, highlighted: "connectButton" },
            { tag: "website", section: 6, highlighted: "officialSiteButton" },
            { tag: "settings", section: 4, highlighted: "settingsButton" },
            { tag: "out of range", section: 7, highlighted: "" },
            { tag: "negative", section: -1, highlighted: "" }
        ]
    }

    function test_currentSectionIsHighlighted(data) {
        const menu = createMenu({ isLoggedIn: true, currentSection: data.section })
        for (const entry of entryOrder) {
            const item = find(menu, entry.name)
            const title = item.contentItem.children[1]
            const active = entry.name === data.highlighted
            compare(item.background.color === menu.activeBackgroundColor, active, entry.name)
            compare(title.color, active ? Theme.accentColor : Theme.textColor)
            compare(title.font.weight, active ? Theme.emphasisFontWeight : Theme.bodyFontWeight)
            compare(item.Accessible.role, Accessible.RadioButton, entry.name)
            compare(item.Accessible.checked, active, entry.name + " is checked on the accessibility bus")
        }
        const logout = find(menu, "logoutButton")
        compare(logout.contentItem.children[1].color, Theme.textColor, "the bottom entry is never highlighted")
        compare(logout.Accessible.role, Accessible.Button, "signing out is an action, no page")
        verify(!logout.Accessible.checked)
    }

    function test_signedOutAndSignedIn() {
        const menu = createMenu({ isLoggedIn: false, userEmail: "+86 13800000000" })
        const slot = find(menu, "trafficSummaryCardSlot")
        slot.sourceComponent = cardDouble
        const title = find(menu, "profileTitle")
        const hint = find(menu, "profileHint")
        const logout = find(menu, "logoutButton")
        compare(title.text, Translations.t("please_login"))
        compare(title.font.pixelSize, Theme.bodyFontSize)
        verify(hint.visible)
        compare(logout.text, Translations.t("click_to_login"))
        compare(slot.visible, false)
        compare(find(menu, "profileLoginArea").enabled, true)

        menu.isLoggedIn = true
        compare(title.text, "+86 13800000000")
        compare(title.textFormat, Text.PlainText)
        compare(title.font.pixelSize, Theme.emphasisFontSize)
        verify(!hint.visible)
        compare(logout.text, Translations.t("logout"))
        compare(slot.visible, true)
        compare(find(menu, "profileLoginArea").enabled, false)
        verify(!lockIcon(find(menu, "storeButton")).visible)

        menu.isLoggedIn = false
        compare(slot.visible, false, "signing out hides the card at once")
        compare(find(menu, "storeButton").enabled, false)
        compare(menu.log, [], "and the menu emits nothing for it")
    }

    function test_hiddenCardTakesNoRoom() {
        const menu = createMenu({ isLoggedIn: false })
        find(menu, "trafficSummaryCardSlot").sourceComponent = cardDouble
        const divider = find(menu, "menuDivider")
        const profile = find(menu, "profileLoginTarget")
        frameWaiter.waitForFrame(menu)
        compare(divider.y, profile.y + profile.height + 18)
        menu.isLoggedIn = true
        frameWaiter.waitForFrame(menu)
        verify(divider.y >= profile.y + profile.height + 18 + 4 + 120 + 18)
    }

    function test_profileRow() {
        const menu = createMenu({ isLoggedIn: false })
        mouseClick(find(menu, "profileLoginTarget"))
        compare(menu.log, ["login", "close"])
        menu.log = []
        menu.isLoggedIn = true
        mouseClick(find(menu, "profileLoginTarget"))
        compare(menu.log, [], "the row takes no input while signed in")
    }

    function test_bottomEntry_data() {
        return [ { tag: "signed in", signedIn: true, expected: ["logout", "close"] },
                 { tag: "signed out", signedIn: false, expected: ["login", "close"] } ]
    }

    function test_bottomEntry(data) {
        const menu = createMenu({ isLoggedIn: data.signedIn })
        mouseClick(find(menu, "logoutButton"))
        compare(menu.log, data.expected)
    }

    // Every action of the menu takes the keyboard as a click: Tab stops on it, and Space,
    // Return and Enter each press it once.
    function test_keysPressEveryAction_data() {
        const rows = []
        const keys = [ { name: "space", key: Qt.Key_Space }, { name: "return", key: Qt.Key_Return },
                       { name: "enter", key: Qt.Key_Enter } ]
        for (const key of keys) {
            for (const entry of entryOrder)
                rows.push({ tag: entry.name + ", " + key.name, name: entry.name, key: key.key,
                            expected: ["section:" + entry.section, "close"] })
            rows.push({ tag: "logoutButton, " + key.name, name: "logoutButton", key: key.key, expected: ["logout", "close"] })
            rows.push({ tag: "closeButton, " + key.name, name: "closeButton", key: key.key, expected: ["close"] })
            rows.push({ tag: "versionTap, " + key.name, name: "versionTap", key: key.key, expected: ["about"] })
        }
        return rows
    }

    function test_keysPressEveryAction(data) {
        const menu = createMenu({ isLoggedIn: true })
        const control = find(menu, data.name)
        verify(control.activeFocusOnTab, "Tab stops on " + data.name)
        control.forceActiveFocus(Qt.TabFocusReason)
        verify(control.activeFocus)
        keyClick(data.key)
        compare(menu.log, data.expected)
    }

    function test_closeAndVersion() {
        const menu = createMenu()
        mouseClick(find(menu, "closeButton"))
        compare(menu.log, ["close"])
        menu.log = []
        const version = find(menu, "versionLabel")
        compare(version.text, "v" + appInfo.version)
        mouseClick(find(menu, "versionTap"))
        compare(menu.log, ["about"], "the version label emits aboutRequested alone")
    }

    function test_cardFollowsTheFirstSubscription() {
        const menu = createMenu({ isLoggedIn: true })
        const card = find(menu, "trafficSummaryCardSlot")
        card.sourceComponent = cardDouble
        const shown = card.item
        compare(shown.isLoggedIn, true)
        compare(shown.emptyActionEnabled, true)
        compare(shown.showResetActionWithoutTraffic, true)
        compare(shown.showResetScheduleWithoutTraffic, false)
        compare(Object.keys(shown.subscriptionData).length, 0, "no subscription: an empty map")

        menu.visible = false
        subscribeHandler.subscriptions = [{ name: "Pro", tier: "pro", id_string: "4" }, { name: "Other", tier: "basic" }]
        compare(menu.currentSubscription.name, "Pro", "updated while hidden")
        compare(shown.subscriptionData.name, "Pro")
        subscribeHandler.subscriptions = []
        compare(Object.keys(shown.subscriptionData).length, 0)
        menu.isLoggedIn = false
        compare(shown.isLoggedIn, false)
    }

    function test_cardRequestsLeadToTheStore_data() {
        return [ { tag: "reset traffic", signal: "resetTrafficRequested" }, { tag: "no plan", signal: "emptyActionRequested" } ]
    }

    function test_cardRequestsLeadToTheStore(data) {
        const menu = createMenu({ isLoggedIn: true })
        const slot = find(menu, "trafficSummaryCardSlot")
        slot.sourceComponent = cardDouble
        slot.item[data.signal]()
        compare(menu.log, ["section:1", "close"])
    }

    function test_menuShowsTheSummaryCard() {
        const menu = createMenu({ isLoggedIn: true })
        const slot = find(menu, "trafficSummaryCardSlot")
        compare(slot.item.objectName, "summaryCard")
        compare(slot.visible, true)
        compare(slot.item.emptyActionEnabled, true)
        compare(slot.item.showResetActionWithoutTraffic, true)
        compare(slot.item.showResetScheduleWithoutTraffic, false)
        subscribeHandler.subscriptions = [{ name: "Pro", tier: "pro" }]
        compare(menu.currentSubscription.name, "Pro")
        compare(slot.item.subscriptionData.name, "Pro")
        menu.isLoggedIn = false
        compare(slot.visible, false, "signed out, the card takes no room")
    }

    function test_shortContentSitsAtTheBottomAndSpringsBack() {
        const menu = createMenu({ isLoggedIn: true })
        const flick = find(menu, "menuFlickable")
        verify(flick.contentHeight >= flick.height + 1)
        compare(flick.boundsBehavior, Flickable.DragOverBounds)
        const version = find(menu, "versionLabel")
        const bottom = version.mapToItem(flick, 0, version.height).y + 6
        verify(Math.abs(bottom - flick.height) < 1, "the version label sits at the bottom edge: " + bottom)

        let lowest = 0
        const record = () => { lowest = Math.min(lowest, flick.contentY) }
        flick.contentYChanged.connect(record)
        mouseDrag(flick, flick.width / 2, 200, 0, 160, Qt.LeftButton, Qt.NoModifier, 10)
        flick.contentYChanged.disconnect(record)
        verify(lowest < -20, "dragged past the top: " + lowest)
        tryCompare(flick, "contentY", 0, 3000)
    }

    function test_longContentScrolls() {
        const menu = createMenu({ isLoggedIn: true, height: 420 })
        const flick = find(menu, "menuFlickable")
        const column = find(menu, "menuColumn")
        verify(column.height > flick.height)
        compare(flick.contentHeight, column.height)
        const logout = find(menu, "logoutButton")
        const settings = find(menu, "settingsButton")
        const gap = logout.mapToItem(column, 0, 0).y - (settings.mapToItem(column, 0, 0).y + settings.height)
        compare(gap, 4 + 12 + 4, "the spacer shrinks to 12 px")
    }

    function test_accessibleNames() {
        const menu = createMenu({ isLoggedIn: false })
        for (const entry of entryOrder) {
            const item = find(menu, entry.name)
            compare(item.Accessible.role, Accessible.RadioButton, "the page entries are one group of choices")
            compare(item.Accessible.name, Translations.t(entry.key))
        }
        compare(find(menu, "closeButton").Accessible.name, Translations.t("close"))
        compare(find(menu, "logoutButton").Accessible.name, Translations.t("click_to_login"))
        compare(find(menu, "profileLoginArea").Accessible.role, Accessible.Button)
        compare(find(menu, "versionTap").Accessible.name, "v" + appInfo.version)
        compare(find(menu, "versionTap").Accessible.description, "Opens About", "the version says what it opens")
    }

    function test_darkModeLogo() {
        const menu = createMenu()
        const logo = find(menu, "menuLogo")
        compare(logo.opacity, 0.9)
        compare(logo.status, Image.Ready)
        Theme.darkMode = true
        compare(logo.opacity, 0.96)
    }
}
