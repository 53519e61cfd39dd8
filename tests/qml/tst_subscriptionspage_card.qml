import QtQuick
import QtTest
import appclient

// The home page's subscription card: the connect control's status, look and press per
// state, its animations at rest, the reconnect flash, and the route entry's label and icon.
TestCase {
    id: testCase
    name: "SubscriptionCard"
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

    function init() {
        auth.isLoggedIn = true
        auth.isInitializing = false
        setConnection(false, false, false)
        service.connectionCleanupRequired = false
        service.connectedSubscription = ""
        service.connectedSubscriptionIdString = ""
        service.selectedProxy = ""
        service.autoRoute = false
        service.hasPrivileges = true
        service.selectResult = true
        service.calls = []
        service.disconnectSources = []
        appConfig.tunEnabled = false
        subscribeHandler.subscriptions = [subA, subB]
        subscribeHandler.hasFetchedNodes = true
        subscribeHandler.routeAvailable = true
        subscribeHandler.rememberedClusters = ({})
        subscribeHandler.rememberedAuto = ({})
        subscribeHandler.routeGroups = ({
            "vip-us-1": { clusterKey: "vip|us", groupId: "vip", section: "vip", groupLabel: "VIP", groupTranslationKey: "vip_premium_route" },
            "vip-xx-1": { clusterKey: "vip|xx", groupId: "vip", section: "vip", groupLabel: "VIP", groupTranslationKey: "vip_premium_route" },
            "res-jp-1": { clusterKey: "res|jp", groupId: "group:res", section: "group:res", groupLabel: "Res", groupTranslationKey: "" }
        })
        subscribeHandler.flags = ({ "vip|us": "qrc:/icons/globe.svg" })
        subscribeHandler.displayNames = ({ "vip|us": { en: "United States", zh: "美国" }, "vip|xx": "Atlantis" })
        subscribeHandler.nodes = []
    }

    function setConnection(connected, connecting, disconnecting) {
        service.isConnected = connected
        service.isConnecting = connecting
        service.isDisconnecting = disconnecting
        service.connectionTransitionActive = connecting || disconnecting
        service.connectionTransitionChanged()
        service.isConnectedChanged()
    }

    function connectTo(url, id, tag, auto) {
        service.connectedSubscription = url
        service.connectedSubscriptionIdString = id
        service.selectedProxy = tag || ""
        service.autoRoute = auto === true
        setConnection(true, false, false)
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

    function card(page) {
        return find(page, "subscriptionCard")
    }

    // Status text, colours and press per state

    function test_states_data() {
        return [
            { tag: "disconnected", state: "idle", status: "tap_connect", connected: false, ring: false, pointing: true,
              sources: [], toggles: 0, started: true },
            { tag: "connecting", state: "connecting", status: "connecting_status", connected: false, ring: true, pointing: true,
              sources: ["user_cancel_start"], toggles: 0, started: false },
            { tag: "connected here", state: "connected", status: "connected_status_with_route", connected: true, ring: false,
              pointing: true, sources: [], toggles: 1, started: false },
            { tag: "disconnecting here", state: "disconnecting", status: "disconnecting_status", connected: true, ring: true,
              pointing: false, sources: [], toggles: 0, started: false },
            { tag: "connected elsewhere", state: "elsewhere", status: "tap_connect", connected: false, ring: false, pointing: true,
              sources: ["subscription_switch"], toggles: 0, started: false },
            { tag: "clean-up pending", state: "cleanup", status: "tap_connect", connected: false, ring: false, pointing: true,
              sources: ["cleanup_retry"], toggles: 0, started: false }
        ]
    }

    function test_states(data) {
        const page = createPage()
        if (data.state === "connecting")
            setConnection(false, true, false)
        else if (data.state === "connected")
            connectTo("https://sub.example/a", "11", "vip-us-1")
        else if (data.state === "disconnecting") {
            connectTo("https://sub.example/a", "11", "vip-us-1")
            setConnection(true, false, true)
        } else if (data.state === "elsewhere") {
            connectTo("https://sub.example/z", "99", "vip-us-1")
        } else if (data.state === "cleanup") {
            service.connectionCleanupRequired = true
        }
        const subscriptionCard = card(page)
        const expected = data.status === "connected_status_with_route"
            ? Translations.t(data.status).replace("%1", Translations.t("vip_premium_route")) : Translations.t(data.status)
        compare(find(subscriptionCard, "statusText").text, expected)
        compare(subscriptionCard.displayedConnected, data.connected)
        compare(find(subscriptionCard, "powerProgressRing").visible, data.ring)
        const area = find(subscriptionCard, "powerMouseArea")
        compare(area.cursorShape, data.pointing ? Qt.PointingHandCursor : Qt.ArrowCursor)
        compare(area.Accessible.name, expected)
        const corona = find(subscriptionCard, "powerCorona")
        verify(Qt.colorEqual(corona.color, data.connected ? page.successSoftColor : page.accentSoftColor))

        service.calls = []
        mouseClick(area)
        compare(service.disconnectSources, data.sources)
        compare(service.calls.filter(call => call === "ToggleConnection").length, data.toggles + (data.started ? 1 : 0))
        if (data.started)
            verify(service.calls.indexOf("selectSubscription:https://sub.example/a") >= 0)
        compare(find(subscriptionCard, "powerPulse").running, data.sources.length + data.toggles + (data.started ? 1 : 0) > 0)
    }

    function test_pressChecks_data() {
        return [
            { tag: "signed out", setup: () => { auth.isLoggedIn = false }, requests: ["login"], messages: 0, dialog: false },
            { tag: "no traffic left", setup: () => {
                  subscribeHandler.subscriptions = [Object.assign({}, subA, { has_remaining_traffic: false })] },
              requests: [], messages: 0, dialog: true },
            { tag: "no route", setup: () => { subscribeHandler.routeAvailable = false }, requests: [], messages: 1, dialog: false },
            { tag: "no URL", setup: () => { subscribeHandler.subscriptions = [Object.assign({}, subA, { url: "" })] },
              requests: [], messages: 1, dialog: false }
        ]
    }

    function test_pressChecks(data) {
        const page = createPage()
        data.setup()
        service.calls = []
        mouseClick(find(card(page), "powerMouseArea"))
        compare(page.requests, data.requests)
        compare(page.messages.length, data.messages)
        if (data.messages)
            compare(page.messages[0], Translations.t("no_available_route_title") + "|" + Translations.t("no_available_route_message"))
        tryCompare(find(page, "noRemainingTrafficDialog"), "visible", data.dialog)
        compare(service.calls, [])
        verify(!find(card(page), "powerPulse").running, "no pulse without an action")
    }

    function test_missingTrafficFlagIsNotExhausted() {
        const plain = Object.assign({}, subA)
        delete plain.has_remaining_traffic
        subscribeHandler.subscriptions = [plain]
        const page = createPage()
        mouseClick(find(card(page), "powerMouseArea"))
        verify(service.calls.indexOf("ToggleConnection") >= 0)
    }

    function test_snapshotCardDisconnects() {
        const page = createPage()
        connectTo("https://sub.example/b", "22", "vip-us-1")
        subscribeHandler.subscriptions = [subA]
        const subscriptionCard = card(page)
        compare(subscriptionCard.subscriptionIndex, -1)
        verify(subscriptionCard.displayedConnected)
        compare(find(subscriptionCard, "subscriptionSummaryCard").subscriptionData.name, "Plan B")
        service.calls = []
        mouseClick(find(subscriptionCard, "powerMouseArea"))
        compare(service.calls, ["ToggleConnection"])
    }

    function test_freePlanStatus() {
        subscribeHandler.subscriptions = [Object.assign({}, subA, { tier: "free" })]
        const page = createPage()
        connectTo("https://sub.example/a", "11", "vip-us-1", true)
        compare(find(card(page), "statusText").text,
                Translations.t("connected_status_with_route").replace("%1", Translations.t("auto_free_route")))
    }

    // A route label from the backend is shown as it is, whatever "$" or "%" it holds.
    function test_statusLineShowsTheRouteLiterally_data() {
        return ["$&", "$$", "$'", "$`", "$1", "%1", "%2"].map(mark => ({ tag: mark, label: "Tokyo " + mark + " Edge" }))
    }

    function test_statusLineShowsTheRouteLiterally(data) {
        subscribeHandler.routeGroups = ({
            "edge-1": { clusterKey: "edge|jp", groupId: "group:edge", section: "group:edge", groupLabel: data.label,
                        groupTranslationKey: "" }
        })
        const page = createPage()
        connectTo("https://sub.example/a", "11", "edge-1")
        const expected = Translations.t("connected_status_with_route").split("%1").join(data.label)
        compare(find(card(page), "statusText").text, expected)
        compare(find(card(page), "powerMouseArea").Accessible.name, expected)
    }

    function test_resetTrafficOpensTheStoreOutsideTransitions() {
        subscribeHandler.subscriptions = [Object.assign({}, subA, { can_reset_traffic: true })]
        const page = createPage()
        const summary = find(card(page), "subscriptionSummaryCard")
        summary.resetTrafficRequested()
        compare(page.requests, ["store"])
        service.connectionTransitionActive = true
        summary.resetTrafficRequested()
        compare(page.requests, ["store"])
    }

    // Animations

    function test_pulseComesToRest() {
        const page = createPage()
        const subscriptionCard = card(page)
        const area = find(subscriptionCard, "powerMouseArea")
        const ring = find(subscriptionCard, "powerTapRing")
        const flash = find(subscriptionCard, "powerTapFlash")
        const button = find(subscriptionCard, "powerButton")
        const pulse = find(subscriptionCard, "powerPulse")
        mouseClick(area)
        verify(pulse.running)
        wait(300)
        setConnection(false, false, false)
        mouseClick(area)
        verify(pulse.running, "a second click restarts it")
        verify(ring.opacity > 0.5, "from the start again: " + ring.opacity)
        tryVerify(() => !pulse.running, 1000)
        compare(ring.opacity, 0)
        compare(ring.scale, 0.86)
        compare(flash.opacity, 0)
        compare(flash.scale, 0.78)
        compare(button.scale, button.hoverScale)
        // The button still follows the pointer afterwards.
        mouseMove(area, area.width / 2, area.height / 2)
        tryCompare(button, "scale", 1.08, 1000)
        mouseMove(page, 5, 5)
        tryCompare(button, "scale", 1.0, 1000)
    }

    function test_progressRingFollowsTheTransition() {
        const page = createPage()
        const subscriptionCard = card(page)
        const ring = find(subscriptionCard, "powerProgressRing")
        const loop = find(subscriptionCard, "powerProgressAnim")
        setConnection(false, true, false)
        verify(loop.running)
        tryVerify(() => ring.sweepDeg > 30, 1500)
        connectTo("https://sub.example/a", "11", "vip-us-1")
        verify(!loop.running)
        compare(ring.sweepDeg, 0, "hidden at once, mid-sweep")
        verify(!ring.visible)
    }

    function test_reconnectFlash() {
        const page = createPage()
        connectTo("https://sub.example/a", "11", "vip-us-1")
        const subscriptionCard = card(page)
        const flashAnim = find(subscriptionCard, "reconnectFlashAnim")
        const ring = find(subscriptionCard, "powerProgressRing")
        page.flashReconnect(1)
        verify(!flashAnim.running, "another card's index is ignored")
        page.flashReconnect(0)
        verify(flashAnim.running)
        verify(subscriptionCard.reconnectInProgress)
        compare(find(subscriptionCard, "statusText").text, Translations.t("connecting_status"))
        service.calls = []
        mouseClick(find(subscriptionCard, "powerMouseArea"))
        compare(service.calls, [], "a press during the flash is dropped")
        tryVerify(() => !subscriptionCard.reconnectInProgress, 2000)
        verify(subscriptionCard.displayedConnected)
        tryVerify(() => !flashAnim.running, 500)
        compare(ring.sweepDeg, 0)
        verify(!ring.visible)

        page.flashReconnect(0)
        wait(200)
        setConnection(true, false, true)
        verify(!flashAnim.running, "a transition ends the flash")
        verify(!subscriptionCard.reconnectInProgress)
        verify(find(subscriptionCard, "powerProgressAnim").running)
    }

    // Route entry

    function test_routeEntry_data() {
        return [
            { tag: "automatic or nothing remembered", setup: () => {}, label: "auto_route", icon: "shuffle.svg", flag: false },
            { tag: "free plan", setup: () => {
                  subscribeHandler.subscriptions = [Object.assign({}, subA, { tier: "free" })] },
              label: "auto_free_route", icon: "shuffle.svg", flag: false },
            { tag: "manual choice no longer offered", setup: () => {
                  subscribeHandler.rememberedAuto = { "https://sub.example/a": false }
                  subscribeHandler.setRememberedCluster("https://sub.example/a", "") },
              label: "auto_route", icon: "pin.svg", flag: false },
            { tag: "remembered cluster with a flag", setup: () => {
                  subscribeHandler.setRememberedCluster("https://sub.example/a", "vip|us") },
              label: "United States", icon: "", flag: true },
            { tag: "remembered cluster without a flag", setup: () => {
                  subscribeHandler.setRememberedCluster("https://sub.example/a", "vip|xx") },
              label: "Atlantis", icon: "globe.svg", flag: false },
            { tag: "live automatic route", setup: () => { connectTo("https://sub.example/a", "11", "vip-us-1", true) },
              label: "auto_route", icon: "shuffle.svg", flag: false },
            { tag: "live manual route", setup: () => { connectTo("https://sub.example/a", "11", "vip-us-1", false) },
              label: "United States", icon: "", flag: true },
            { tag: "live route without a cluster", setup: () => { connectTo("https://sub.example/a", "11", "odd-tag", false) },
              label: "auto_route", icon: "pin.svg", flag: false }
        ]
    }

    function test_routeEntry(data) {
        const page = createPage()
        data.setup()
        const subscriptionCard = card(page)
        const entry = find(subscriptionCard, "nodeSelectorButton")
        compare(subscriptionCard.nodeSummary, data.label.indexOf("_") > 0 ? Translations.t(data.label) : data.label)
        compare(find(subscriptionCard, "nodeSelectorButtonLabel").textFormat, Text.PlainText)
        verify(entry.iconSource.endsWith(data.icon), entry.iconSource)
        compare(entry.iconItem.visible, data.icon !== "")
        compare(find(subscriptionCard, "nodeSelectorFlagImage").visible, data.flag)
    }

    function test_routeEntryWidensBeforeEliding_data() {
        return [
            { tag: "short name", name: "Japan", wide: false, elided: false },
            { tag: "longer than 208", name: "Sample Singapore Premium", wide: true, elided: false },
            { tag: "longer than the page", name: "Sample Singapore Premium Residential Route Through Many Countries",
              wide: true, elided: true }
        ]
    }

    function test_routeEntryWidensBeforeEliding(data) {
        subscribeHandler.displayNames = ({ "vip|xx": data.name })
        subscribeHandler.setRememberedCluster("https://sub.example/a", "vip|xx")
        const page = createPage()
        const subscriptionCard = card(page)
        const entry = find(subscriptionCard, "nodeSelectorButton")
        const label = find(subscriptionCard, "nodeSelectorButtonLabel")
        compare(label.text, data.name)
        const available = find(subscriptionCard, "cardLayout").width
        tryVerify(() => entry.width >= 208 && entry.width <= available, 2000, "between 208 and the card's width")
        compare(entry.width > 208, data.wide, "width " + entry.width)
        compare(label.truncated, data.elided)
        if (data.elided)
            compare(entry.width, available, "the whole width before eliding")
        fuzzyCompare(entry.mapToItem(subscriptionCard, entry.width / 2, 0).x, subscriptionCard.width / 2, 1, "centred")
    }

    function test_routeEntryFollowsMemoryAndLanguage() {
        const page = createPage()
        const subscriptionCard = card(page)
        compare(subscriptionCard.nodeSummary, Translations.t("auto_route"))
        subscribeHandler.setRememberedCluster("https://sub.example/a", "vip|us")
        compare(subscriptionCard.nodeSummary, "United States")
        const language = Translations.currentLanguage
        Translations.currentLanguage = "zh"
        compare(subscriptionCard.nodeSummary, "美国")
        Translations.currentLanguage = language
    }

    function test_accessibleControls() {
        const page = createPage()
        const area = find(card(page), "nodeSelectorArea")
        compare(area.Accessible.role, Accessible.Button)
        compare(area.Accessible.name, card(page).nodeSummary)
        compare(find(card(page), "powerMouseArea").Accessible.role, Accessible.Button)
    }

    function test_routeEntryPress() {
        subscribeHandler.nodes = [{ name: "vip|us", section: "vip", groupId: "vip", groupLabel: "VIP",
                                    groupTranslationKey: "vip_premium_route", enabled: true }]
        const page = createPage()
        const entry = find(card(page), "nodeSelectorButton")
        service.connectionTransitionActive = true
        compare(entry.opacity, 0.55)
        compare(find(card(page), "nodeSelectorArea").cursorShape, Qt.ArrowCursor)
        mouseClick(entry)
        verify(!page.nodePickerOpen, "disabled during a transition")
        service.connectionTransitionActive = false
        mouseClick(entry)
        verify(page.nodePickerOpen)
        compare(page.nodePickerSubscriptionUrl, "https://sub.example/a")
        page.closeNodePicker()

        subscribeHandler.subscriptions = [Object.assign({}, subA, { has_remaining_traffic: false })]
        mouseClick(entry)
        verify(!page.nodePickerOpen)
        tryVerify(() => find(page, "noRemainingTrafficDialog").visible)
    }
}
