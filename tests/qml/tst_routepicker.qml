import QtQuick
import QtTest
import appclient

// The route picker: opening rules and the initial tab, tab order and the tab strip's
// scrolling, the live highlight, locked rows with the upgrade dialog, and the two choice
// paths (switch the live route, or stage it and connect through the privilege check).
TestCase {
    id: testCase
    name: "RoutePicker"
    width: 480
    height: 900
    visible: true
    when: windowShown

    readonly property var subA: ({ id_string: "11", url: "https://sub.example/a", name: "Plan A", tier: "vip",
                                   has_remaining_traffic: true, traffic: 1073741824 })
    readonly property var subB: ({ id_string: "22", url: "https://sub.example/b", name: "Plan B", tier: "vip",
                                   has_remaining_traffic: true, traffic: 1073741824 })

    Component {
        id: pageComponent
        SubscriptionsPage {
            width: 460
            height: 860
            active: true
            property var messages: []
            property var requests: []
            onShowMessage: function (title, text) { messages.push(title + "|" + text) }
            onOpenStoreRequested: requests.push("store")
            onLoginRequested: requests.push("login")
        }
    }

    function row(name, section, label, key, enabled) {
        return { name: name, cluster: name.split("|")[1], section: section, groupId: section, groupLabel: label,
                 groupTranslationKey: key, enabled: enabled !== false }
    }

    readonly property var standardNodes: [
        row("vip|us", "vip", "VIP", "vip_premium_route"),
        row("vip|jp", "vip", "VIP", "vip_premium_route"),
        row("res|us", "group:res", "Res", ""),
        row("std|de", "standard", "Standard", "vip_standard_route"),
        row("std|fr", "standard", "Standard", "vip_standard_route")
    ]

    function init() {
        auth.isLoggedIn = true
        service.isConnected = false
        service.isConnecting = false
        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.connectionCleanupRequired = false
        service.connectedSubscription = ""
        service.connectedSubscriptionIdString = ""
        service.selectedProxy = ""
        service.autoRoute = false
        service.proxyTags = []
        service.hasPrivileges = true
        service.privilegeResult = false
        service.selectResult = true
        service.calls = []
        service.failurePopups = []
        appConfig.tunEnabled = false
        subscribeHandler.subscriptions = [subA, subB]
        subscribeHandler.hasFetchedNodes = true
        subscribeHandler.nodes = standardNodes
        subscribeHandler.liveNodes = []
        subscribeHandler.rememberedClusters = ({})
        subscribeHandler.rememberedAuto = ({})
        subscribeHandler.flags = ({ "vip|us": "qrc:/icons/globe.svg" })
        subscribeHandler.displayNames = ({ "vip|us": "United States", "vip|jp": "Japan", "std|de": "Germany", "std|fr": "" })
        subscribeHandler.routeGroups = ({
            "vip-us-1": { clusterKey: "vip|us", groupId: "vip", section: "vip", groupTranslationKey: "vip_premium_route" },
            "std-de-1": { clusterKey: "std|de", groupId: "standard", section: "standard", groupTranslationKey: "vip_standard_route" },
            "res-us-1": { clusterKey: "res|us", groupId: "group:res", section: "group:res", groupLabel: "Res", groupTranslationKey: "" }
        })
        subscribeHandler.randomTag = "vip-us-1"
        subscribeHandler.clusterTags = ({ "vip|us": "vip-us-1", "std|de": "std-de-1", "res|us": "res-us-1" })
        subscribeHandler.calls = []
        subscriptionPresentation.groups = ({})
    }

    function createPage() {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page !== null, "SubscriptionsPage loads")
        frameWaiter.waitForFrame(page)
        return page
    }

    function find(parent, name) {
        const item = findChild(parent, name)
        verify(item !== null, name + " exists")
        return item
    }

    function connectTo(url, id, tag, auto, tags) {
        service.connectedSubscription = url
        service.connectedSubscriptionIdString = id
        service.selectedProxy = tag
        service.autoRoute = auto === true
        service.proxyTags = tags || ["vip-us-1", "std-de-1", "res-us-1"]
        service.isConnected = true
        service.isConnectedChanged()
    }

    function openPicker(page, index) {
        page.openNodePicker(index === undefined ? 0 : index, (index === 1 ? subB : subA).url)
        verify(page.nodePickerOpen)
        const sheet = find(page, "nodePickerPage")
        tryCompare(sheet, "opacity", 1)
        tryCompare(sheet, "x", 0)
        frameWaiter.waitForFrame(sheet)
        return sheet
    }

    function rows(page) {
        const children = find(page, "routeCountryList").contentItem.children
        const found = []
        for (let i = 0; i < children.length; ++i) {
            if (children[i].objectName === "nodePickerRow")
                found.push(children[i])
        }
        return found.sort((a, b) => a.y - b.y)
    }

    function rowNamed(page, name) {
        const found = rows(page).find(item => item.nodeName === name)
        verify(found !== undefined, name + " row exists")
        return found
    }

    // Opening and the initial tab

    function test_openingRefusals() {
        const page = createPage()
        service.connectionTransitionActive = true
        page.openNodePicker(0, subA.url)
        verify(!page.nodePickerOpen)
        service.connectionTransitionActive = false
        page.openNodePicker(-1, "")
        verify(!page.nodePickerOpen)
        compare(page.messages, [Translations.t("subscription_verify_failed_title") + "|" + Translations.t("subscription_verify_failed_message")])
        verify(subscriptionPresentation.ensureLoadedCalls > 0)
    }

    function test_initialTab_data() {
        return [
            { tag: "nothing remembered", setup: () => {}, group: "vip" },
            { tag: "remembered standard cluster", setup: () => {
                  subscribeHandler.setRememberedCluster(subA.url, "std|de") }, group: "standard" },
            { tag: "remembered cluster gone", setup: () => {
                  subscribeHandler.setRememberedCluster(subA.url, "std|xx") }, group: "vip" },
            { tag: "live custom-group cluster", setup: () => { connectTo(subA.url, "11", "res-us-1", false) }, group: "group:res" },
            { tag: "live automatic route", setup: () => { connectTo(subA.url, "11", "std-de-1", true) }, group: "vip" }
        ]
    }

    function test_initialTab(data) {
        const page = createPage()
        data.setup()
        openPicker(page)
        compare(page.nodePickerGroup, data.group)
        verify(rows(page).every(item => item.node.section === data.group))
        compare(find(page, "routeGroupTab-" + data.group).background.color, Theme.activeBackgroundColor)
    }

    function test_liveSnapshotRows() {
        subscribeHandler.liveNodes = [row("vip|us", "vip", "VIP", "vip_premium_route")]
        const page = createPage()
        connectTo(subA.url, "11", "vip-us-1", false)
        openPicker(page)
        compare(page.nodePickerNodes.length, 1, "the running engine's routes")
        connectTo(subB.url, "22", "vip-us-1", false)
        page.closeNodePicker()
        openPicker(page)
        compare(page.nodePickerNodes.length, standardNodes.length, "another subscription: its configuration")
    }

    // Tabs

    function test_tabOrder_data() {
        return [
            { tag: "no presentation", groups: {}, order: ["vip", "group:res", "standard"] },
            { tag: "residential first by order 5", groups: { res: { order: 5 } }, order: ["group:res", "vip", "standard"] },
            { tag: "standard before VIP", groups: { standard: { order: 1 } }, order: ["standard", "vip", "group:res"] }
        ]
    }

    function test_tabOrder(data) {
        subscriptionPresentation.groups = data.groups
        const page = createPage()
        compare(page.routeGroupsForNodes(standardNodes).map(node => node.section), data.order)
    }

    function test_customGroupsKeepTheirOrder() {
        const page = createPage()
        const nodes = [row("b|us", "group:beta", "Beta", ""), row("a|us", "group:alpha", "Alpha", ""), row("v|us", "vip", "VIP", "vip_premium_route")]
        compare(page.routeGroupsForNodes(nodes).map(node => node.section), ["vip", "group:beta", "group:alpha"])
        compare(page.routeGroupsForNodes([]), [])
    }

    function test_tabLabelsAndIcons() {
        subscriptionPresentation.groups = { vip: { label: "Premium", emoji: "👑", color: { light: "#8a4400", dark: "#ffcc00" } } }
        const page = createPage()
        openPicker(page)
        const vip = find(page, "routeGroupTab-vip")
        compare(find(vip, "routeGroupTabLabel").text, "Premium")
        compare(find(vip, "routeGroupTabLabel").textFormat, Text.PlainText)
        verify(find(vip, "routeGroupTabEmoji").visible)
        verify(Qt.colorEqual(find(vip, "routeGroupTabLabel").color, "#8a4400"))
        const res = find(page, "routeGroupTab-group:res")
        compare(find(res, "routeGroupTabLabel").text, Translations.t("residential_route"))
        const standard = find(page, "routeGroupTab-standard")
        compare(find(standard, "routeGroupTabLabel").text, Translations.t("vip_standard_route"))
        verify(Qt.colorEqual(find(standard, "routeGroupTabLabel").color, Theme.textColor))
        compare(vip.Accessible.role, Accessible.RadioButton)

        mouseClick(res)
        compare(page.nodePickerGroup, "group:res")
        compare(rows(page).map(item => item.nodeName), ["res|us"])
        page.nodePickerGroup = "standard"
        compare(rows(page).map(item => item.nodeName), ["std|de", "std|fr"])
        // A cluster without a display name reads "node"; without a flag it shows the globe.
        compare(find(rows(page)[1], "nodePickerName").text, Translations.t("node"))
        verify(find(rows(page)[0], "nodePickerGlobe").visible)
    }

    // A focused group tab and the scroll buttons of the strip take Space, Return and Enter alike.
    function test_tabsAndScrollButtonsTakeTheKeys_data() {
        return [ { tag: "space", key: Qt.Key_Space }, { tag: "return", key: Qt.Key_Return },
                 { tag: "enter", key: Qt.Key_Enter } ]
    }
    function test_tabsAndScrollButtonsTakeTheKeys(data) {
        const many = []
        for (let i = 0; i < 12; ++i)
            many.push(row("g" + i + "|us", "group:g" + i, "Group number " + i, ""))
        subscribeHandler.nodes = many
        const page = createPage()
        openPicker(page)
        const tab = find(page, "routeGroupTab-group:g1")
        tab.forceActiveFocus(Qt.TabFocusReason)
        keyClick(data.key)
        compare(page.nodePickerGroup, "group:g1")
        const scroller = find(page, "routeGroupTabs")
        const next = find(page, "routeGroupsNext")
        next.forceActiveFocus(Qt.TabFocusReason)
        const before = scroller.contentX
        keyClick(data.key)
        verify(scroller.contentX > before, "the next button scrolls the strip")
    }

    function test_tabScrolling() {
        const many = []
        for (let i = 0; i < 12; ++i)
            many.push(row("g" + i + "|us", "group:g" + i, "Group number " + i, ""))
        subscribeHandler.nodes = many
        const page = createPage()
        openPicker(page)
        const bar = find(page, "routeGroupTabsBar")
        const scroller = find(page, "routeGroupTabs")
        const previous = find(page, "routeGroupsPrevious")
        const next = find(page, "routeGroupsNext")
        verify(bar.hasOverflow)
        verify(previous.visible && next.visible)
        compare(scroller.anchors.leftMargin, 50)
        compare(scroller.x, 50)
        verify(!previous.enabled, "at the start")
        verify(next.enabled)
        const step = Math.max(80, scroller.width * 0.75)
        mouseClick(next)
        compare(scroller.contentX, step)
        verify(previous.enabled)
        mouseWheel(scroller, scroller.width / 2, 20, 0, 120)
        compare(scroller.contentX, step - 60, "a wheel notch towards the first tab")
        for (let i = 0; i < 20; ++i)
            mouseClick(next)
        compare(scroller.contentX, scroller.contentWidth - scroller.width, "clamped at the end")
        verify(!next.enabled)

        // Browsing a tab cut off at the left brings it to the left edge.
        page.nodePickerGroup = "group:g1"
        tryCompare(scroller, "contentX", find(page, "routeGroupTab-group:g1").x)

        // Fewer tabs: no overflow, no buttons, no gutters.
        subscribeHandler.nodes = standardNodes.slice(0, 2)
        subscribeHandler.subscriptionsChanged()
        tryVerify(() => !bar.hasOverflow)
        verify(!next.visible)
        compare(scroller.anchors.leftMargin, 0)
        compare(page.nodePickerGroup, "vip", "the browsed group went: first tab")
    }

    function test_noTabs() {
        subscribeHandler.nodes = []
        const page = createPage()
        openPicker(page)
        verify(!find(page, "routeGroupTabsBar").visible)
        compare(rows(page).length, 0)
        mouseClick(find(page, "autoRouteArea"))
        verify(service.calls.some(call => call.startsWith("selectSubscriptionRoute:")), "the automatic row still works")
    }

    // Rows

    function test_liveHighlight() {
        const page = createPage()
        connectTo(subA.url, "11", "vip-us-1", false)
        openPicker(page)
        const us = rowNamed(page, "vip|us")
        verify(us.isActiveNode)
        compare(us.color, Theme.activeBackgroundColor)
        verify(find(us, "nodePickerCheck").visible)
        verify(find(us, "nodePickerFlagImage").visible)
        verify(!rowNamed(page, "vip|jp").isActiveNode)
        verify(!find(page, "autoRouteRow").isActive)
        // A click on the live cluster only closes the sheet.
        service.calls = []
        mouseClick(find(us, "nodePickerMouseArea"))
        verify(!page.nodePickerOpen)
        compare(service.calls, [])
    }

    // The automatic route's choice is named by its title and described by the line under it.
    function test_automaticRowSaysWhatItShows() {
        const page = createPage()
        openPicker(page)
        const area = find(page, "autoRouteArea")
        compare(area.Accessible.role, Accessible.RadioButton)
        compare(area.Accessible.name, find(page, "autoRouteTitle").text)
        compare(area.Accessible.description, find(page, "autoRouteSubtitle").text)
        verify(area.Accessible.description !== "")
    }

    function test_automaticRowActive() {
        const page = createPage()
        connectTo(subA.url, "11", "vip-us-1", true)
        openPicker(page)
        const auto = find(page, "autoRouteRow")
        verify(auto.isActive)
        verify(find(auto, "autoRouteCheck").visible)
        verify(rows(page).every(item => !item.isActiveNode), "no cluster row under automatic routing")
        service.calls = []
        mouseClick(find(page, "autoRouteArea"))
        verify(!page.nodePickerOpen)
        compare(service.calls, [])
    }

    function test_lockedRowsOfAFreePlan() {
        subscribeHandler.subscriptions = [Object.assign({}, subA, { tier: "free" })]
        subscribeHandler.nodes = standardNodes.map(node => Object.assign({}, node, { enabled: false }))
        const page = createPage()
        openPicker(page)
        compare(find(find(page, "autoRouteRow"), "autoRouteTitle").text, Translations.t("auto_free_route"))
        const locked = rows(page)[0]
        verify(!locked.routeEnabled)
        compare(find(locked, "nodePickerRowContent").opacity, 0.46)
        verify(find(locked, "nodePickerTrailingIcon").source.toString().endsWith("lock.svg"))
        verify(Qt.colorEqual(find(locked, "nodePickerName").color, Theme.subtleTextColor))
        mouseClick(find(locked, "nodePickerMouseArea"))
        const dialog = find(page, "vipUpgradeDialog")
        tryVerify(() => dialog.opened)
        verify(page.nodePickerOpen, "the sheet stays behind the dialog")
        compare(service.calls, [])
        keyClick(Qt.Key_Escape)
        tryVerify(() => !dialog.visible)
        verify(page.nodePickerOpen)

        mouseClick(find(locked, "nodePickerMouseArea"))
        tryVerify(() => dialog.opened)
        mouseClick(find(dialog.contentItem, "vipUpgradeStoreButton"))
        tryVerify(() => !dialog.visible)
        verify(!page.nodePickerOpen)
        compare(page.requests, ["store"])

        // The automatic row draws a free route.
        openPicker(page)
        mouseClick(find(page, "autoRouteArea"))
        compare(subscribeHandler.calls.filter(call => call.startsWith("random")), ["randomTagForSubscription:0"])
    }

    function test_transitionDimsRows() {
        const page = createPage()
        openPicker(page)
        service.connectionTransitionActive = true
        compare(find(page, "autoRouteRow").opacity, 0.55)
        compare(rows(page)[0].opacity, 0.55)
        service.connectionTransitionChanged()
        verify(!page.nodePickerOpen, "a starting transition closes the sheet")
        verify(!find(page, "nodePickerPage").enabled, "no input while it fades")
    }

    // Choice paths

    function test_switchTheLiveRoute() {
        const page = createPage()
        connectTo(subA.url, "11", "vip-us-1", false)
        openPicker(page)
        let flashed = []
        page.reconnectFlashRequested.connect(index => flashed.push(index))
        service.calls = []
        mouseClick(find(rowNamed(page, "vip|jp"), "nodePickerMouseArea"))
        verify(!page.nodePickerOpen, "Japan has no live tag: nothing to draw")
        compare(page.messages, [Translations.t("no_available_route_title") + "|" + Translations.t("no_available_route_message")])
        page.messages = []

        openPicker(page)
        page.nodePickerGroup = "standard"
        frameWaiter.waitForFrame(find(page, "routeCountryList"))
        mouseClick(find(rowNamed(page, "std|de"), "nodePickerMouseArea"))
        compare(service.calls, ["selectProxy:std-de-1"])
        compare(service.selectedProxy, "std-de-1")
        compare(flashed, [0])
        verify(!page.nodePickerOpen)
        verify(!page.routeSwitchInProgress)

        // The engine refuses: one failure popup, the message, the sheet stays open.
        openPicker(page)
        service.selectResult = false
        service.calls = []
        mouseClick(find(page, "autoRouteArea"))
        compare(service.calls, ["selectProxyAuto:vip-us-1"])
        compare(service.failurePopups, ["connected_route_switch:route_switch_failed"])
        compare(page.messages, [Translations.t("vpn_connection_failed_title") + "|" + Translations.t("vpn_connection_failed_message")])
        verify(page.nodePickerOpen)
        verify(!page.routeSwitchInProgress)
    }

    function test_inputShield() {
        const page = createPage()
        openPicker(page)
        const shield = find(page, "nodePickerInputShield")
        verify(!shield.visible, "no cursor imposed outside a switch")
        page.routeSwitchInProgress = true
        verify(shield.visible && shield.enabled)
        compare(shield.acceptedButtons, Qt.AllButtons)
        mouseClick(find(rowNamed(page, "vip|us"), "nodePickerMouseArea"), 5, 5, Qt.RightButton)
        mouseClick(find(rowNamed(page, "vip|us"), "nodePickerMouseArea"))
        compare(service.calls, [])
        verify(!page.switchConnectedRoute("vip-us-1", false), "no re-entrant switch")
        page.routeSwitchInProgress = false
    }

    function test_stageAndConnect() {
        const page = createPage()
        openPicker(page)
        service.calls = []
        mouseClick(find(rowNamed(page, "vip|us"), "nodePickerMouseArea"))
        verify(!page.nodePickerOpen)
        compare(service.calls, ["selectSubscriptionRoute:https://sub.example/a|vip-us-1|manual", "clearPendingConnection",
                                "tunEnabled:false", "selectSubscriptionRoute:https://sub.example/a|vip-us-1|manual",
                                "ToggleConnection"])
    }

    function test_stageWithPrivilegePrompt() {
        appConfig.tunEnabled = true
        service.hasPrivileges = false
        service.privilegeResult = false
        const page = createPage()
        openPicker(page)
        service.calls = []
        mouseClick(find(page, "autoRouteArea"))
        compare(service.calls, ["selectSubscriptionRoute:https://sub.example/a|vip-us-1|auto",
                                "preparePendingConnection:https://sub.example/a|vip-us-1|auto", "requestPrivileges",
                                "clearPendingConnection"])
        verify(!page.nodePickerOpen)
        compare(page.messages, [Translations.t("admin_privileges_required") + "|" + Translations.t("elevation_failed_message")])
    }

    function test_choiceRefusals_data() {
        return [
            { tag: "another subscription is connected", setup: () => connectTo(subB.url, "22", "vip-us-1", false),
              message: "different_subscription", open: true, calls: [] },
            { tag: "no traffic left", setup: () => {
                  subscribeHandler.subscriptions = [Object.assign({}, subA, { has_remaining_traffic: false }), subB] },
              dialog: true, open: false, calls: [] },
            { tag: "clean-up pending", setup: () => { service.connectionCleanupRequired = true },
              open: false, calls: ["forceDisconnect:cleanup_retry"] },
            { tag: "staging refused", setup: () => { service.selectResult = false },
              message: "no_available_route", open: false, calls: ["selectSubscriptionRoute:https://sub.example/a|vip-us-1|manual"] }
        ]
    }

    function test_choiceRefusals(data) {
        const page = createPage()
        openPicker(page)
        data.setup()
        service.calls = []
        page.chooseClusterRoute(standardNodes[0])
        compare(page.nodePickerOpen, data.open)
        compare(service.calls, data.calls)
        if (data.message) {
            const title = data.message === "different_subscription" ? Translations.t("different_subscription") + "|"
                          + Translations.t("different_subscription_msg")
                          : Translations.t(data.message + "_title") + "|" + Translations.t(data.message + "_message")
            compare(page.messages, [title])
        }
        if (data.dialog)
            tryVerify(() => find(page, "noRemainingTrafficDialog").visible)
    }

    function test_refreshFollowsTheSubscription() {
        const page = createPage()
        openPicker(page, 1)
        compare(page.nodePickerSubscriptionId, "22")
        subscribeHandler.subscriptions = [Object.assign({}, subB, { url: "https://sub.example/b2" }), subA]
        compare(page.nodePickerSubscriptionIndex, 0, "found again by its id")
        compare(page.nodePickerSubscriptionUrl, "https://sub.example/b2")
        verify(page.nodePickerOpen)
        subscribeHandler.subscriptions = [subA]
        verify(!page.nodePickerOpen)
        compare(page.nodePickerSubscriptionUrl, "")
        compare(page.messages, [Translations.t("subscription_verify_failed_title") + "|" + Translations.t("subscription_verify_failed_message")])
    }

    function test_connectedRouteLabel() {
        const page = createPage()
        compare(page.connectedRouteLabel("free", "std-de-1"), Translations.t("auto_free_route"))
        compare(page.connectedRouteLabel("vip", "vip-us-1"), Translations.t("vip_premium_route"))
        connectTo(subA.url, "11", "res-us-1", false)
        compare(page.connectedRouteLabel("vip", "res-us-1"), Translations.t("residential_route"))
        subscribeHandler.routeGroups = Object.assign({}, subscribeHandler.routeGroups, {
            "cg-us-1": { clusterKey: "cg|us", groupId: "group:cg", section: "group:cg", groupLabel: "CG", groupTranslationKey: "" } })
        subscribeHandler.nodes = standardNodes.concat([row("cg|us", "group:cg", "Custom Group", "")])
        subscribeHandler.subscriptionsChanged()
        compare(page.connectedRouteLabel("vip", "cg-us-1"), "Custom Group", "as the configuration writes it")
        subscribeHandler.nodes = standardNodes
        subscribeHandler.subscriptionsChanged()
        compare(page.connectedRouteLabel("vip", "cg-us-1"), "CG", "as the live tag writes it")
    }

    function test_accessibleControls() {
        const page = createPage()
        openPicker(page)
        for (const item of rows(page)) {
            const area = find(item, "nodePickerMouseArea")
            compare(area.Accessible.role, Accessible.RadioButton)
            compare(area.Accessible.name, item.displayName)
        }
        compare(find(page, "autoRouteArea").Accessible.name, Translations.t("auto_route"))
        compare(find(page, "nodePickerBackButton").Accessible.role, Accessible.Button)
        verify(find(page, "nodePickerBackButton").Accessible.name !== "")
        compare(find(page, "routeGroupsNext").Accessible.role, Accessible.Button)
    }

    // The automatic row and the routes are one radio group: the live choice is checked, the
    // arrow keys move between them over the group tabs in between, round the ends.
    function test_routeChoicesAreOneRadioGroup_data() {
        return [
            { tag: "automatic", auto: true, checked: "auto" },
            { tag: "a route", auto: false, checked: "vip|us" }
        ]
    }
    function test_routeChoicesAreOneRadioGroup(data) {
        const page = createPage()
        connectTo(subA.url, "11", "vip-us-1", data.auto)
        openPicker(page)
        const auto = find(page, "autoRouteArea")
        const areas = rows(page).map(item => find(item, "nodePickerMouseArea"))
        verify(areas.length >= 2)
        for (const area of [auto].concat(areas)) {
            compare(area.Accessible.role, Accessible.RadioButton)
            verify(area.Accessible.checkable)
        }
        compare(auto.Accessible.checked, data.checked === "auto")
        for (const item of rows(page))
            compare(find(item, "nodePickerMouseArea").Accessible.checked, item.nodeName === data.checked, item.nodeName)
        service.calls = []
        auto.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Down)
        verify(areas[0].activeFocus, "Down goes from the automatic row over the tabs to the first route")
        keyClick(Qt.Key_Right)
        verify(areas[1].activeFocus)
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Left)
        verify(auto.activeFocus, "Up and Left go back to the automatic row")
        keyClick(Qt.Key_Up)
        verify(areas[areas.length - 1].activeFocus, "and round to the last route")
        verify(page.nodePickerOpen, "the arrows choose nothing")
        compare(service.calls, [])
    }

    // The group tabs are one group of radio buttons, the shown group's checked; the arrows move
    // between them without choosing.
    function test_groupTabsAreRadioButtons() {
        const page = createPage()
        openPicker(page)
        const tabs = ["vip", "group:res", "standard"].map(section => find(page, "routeGroupTab-" + section))
        for (const tab of tabs) {
            compare(tab.Accessible.role, Accessible.RadioButton)
            compare(tab.Accessible.checked, tab.selected, tab.objectName)
        }
        compare(tabs.filter(tab => tab.Accessible.checked).length, 1)
        const other = tabs.find(tab => !tab.selected)
        mouseClick(other)
        verify(other.Accessible.checked, "the chosen tab is checked")
        compare(tabs.filter(tab => tab.Accessible.checked).length, 1)
        const group = page.nodePickerGroup
        tabs[0].forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Right)
        verify(tabs[1].activeFocus, "Right moves to the next tab")
        keyClick(Qt.Key_Left)
        verify(tabs[0].activeFocus, "Left back")
        compare(page.nodePickerGroup, group, "the arrows choose nothing")
    }

    function test_sheetClosesAtOnce() {
        const page = createPage()
        const sheet = openPicker(page)
        mouseClick(find(page, "nodePickerBackButton"))
        verify(!page.nodePickerOpen)
        verify(!sheet.enabled, "ignores input at once")
        verify(sheet.visible, "still fading out")
        tryVerify(() => !sheet.visible, 1000)
    }
}
