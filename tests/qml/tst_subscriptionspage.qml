import QtQuick
import QtTest
import appclient

// The home page's state and flows against the fakes: which subscription is displayed, the
// connect flow with its queued switch, clean-up retry, tunnel mode and privilege branches,
// the deferred first load, fetch-failure display, the free-plan claim and the empty state.
TestCase {
    id: testCase
    name: "SubscriptionsPage"
    width: 480
    height: 900
    visible: true
    when: windowShown

    readonly property var subA: ({ id_string: "11", url: "https://sub.example/a", name: "Plan A", tier: "vip",
                                   has_remaining_traffic: true, traffic: 1073741824, download: 0, upload: 0 })
    readonly property var subB: ({ id_string: "22", url: "https://sub.example/b", name: "Plan B", tier: "vip",
                                   has_remaining_traffic: true, traffic: 1073741824, download: 0, upload: 0 })

    Component {
        id: pageComponent
        SubscriptionsPage {
            width: 460
            height: 860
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
        service.isConnected = false
        service.isConnecting = false
        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.connectionCleanupRequired = false
        service.connectedSubscription = ""
        service.connectedSubscriptionIdString = ""
        service.disconnectCompletesInCall = false
        service.hasPrivileges = true
        service.requiresPasswordInput = false
        service.refuseTunChange = false
        service.selectResult = true
        service.privilegeResult = false
        service.privilegeGrants = false
        service.correctPassword = ""
        service.tunEnabled = false
        service.calls = []
        service.disconnectSources = []
        service.failurePopups = []
        appConfig.tunEnabled = false
        subscribeHandler.subscriptions = [subA, subB]
        subscribeHandler.hasFetchedNodes = true
        subscribeHandler.isLoading = false
        subscribeHandler.usabilityIssue = ""
        subscribeHandler.issues = ({})
        subscribeHandler.claimOutcome = ""
        subscribeHandler.fetchCalls = 0
        subscribeHandler.calls = []
    }

    function createPage(properties) {
        const page = createTemporaryObject(pageComponent, testCase, properties || {})
        verify(page !== null, "SubscriptionsPage loads")
        return page
    }

    function find(parent, name) {
        const item = findChild(parent, name)
        verify(item !== null, name + " exists")
        return item
    }

    function collectVisibleTexts(item, texts) {
        if (!item.visible)
            return
        if (item.text !== undefined && typeof item.text === "string" && item.font !== undefined)
            texts.push(item.text)
        for (let index = 0; index < item.children.length; ++index)
            collectVisibleTexts(item.children[index], texts)
    }

    function connectTo(url, id) {
        service.connectedSubscription = url
        service.connectedSubscriptionIdString = id
        service.isConnected = true
        service.isConnectedChanged()
    }

    function message(key) {
        return Translations.t(key + "_title") + "|" + Translations.t(key + "_message")
    }

    // Displayed subscription

    function test_displayedSubscription_data() {
        return [
            { tag: "disconnected: first of the list", list: ["A", "B"], url: "", id: "", index: 0, shown: "11" },
            { tag: "connected to the first", list: ["A", "B"], url: "https://sub.example/a", id: "11", index: 0, shown: "11" },
            { tag: "connected to the second", list: ["A", "B"], url: "https://sub.example/b", id: "22", index: 1, shown: "22" },
            { tag: "new token, same id", list: ["A", "B"], url: "https://sub.example/b-old", id: "22", index: 1, shown: "22" },
            { tag: "no id: matched by URL", list: ["A", "B"], url: "https://sub.example/b", id: "", index: 1, shown: "22" },
            { tag: "connected elsewhere: first of the list", list: ["A", "B"], url: "https://sub.example/z", id: "99", index: 0, shown: "11" },
            { tag: "nothing listed", list: [], url: "", id: "", index: -1, shown: undefined }
        ]
    }

    function test_displayedSubscription(data) {
        subscribeHandler.subscriptions = data.list.map(name => name === "A" ? subA : subB)
        const page = createPage()
        if (data.url !== "")
            connectTo(data.url, data.id)
        compare(page.displaySubscriptionIndex(), data.index)
        compare(page.displaySubscriptionData().id_string, data.shown)
        compare(page.hasDisplaySubscription, data.list.length > 0)
        compare(find(page, "emptyStateFlickable").visible, data.list.length === 0)
        compare(find(page, "subscriptionCardsList").visible, data.list.length > 0)
    }

    function test_matchingPrefersTheId() {
        const page = createPage()
        connectTo("https://sub.example/a", "11")
        verify(page.subscriptionMatchesConnected("https://sub.example/other", "11"), "same id, new URL")
        verify(!page.subscriptionMatchesConnected("https://sub.example/a", "22"), "another id never matches by URL")
        verify(page.subscriptionMatchesConnected("https://sub.example/a", ""), "without an id the URL decides")
        service.connectedSubscriptionIdString = ""
        verify(page.subscriptionMatchesConnected("https://sub.example/a", "22"), "connection without an id: URL")
        service.isConnected = false
        verify(!page.subscriptionMatchesConnected("https://sub.example/a", "11"))
        compare(page.subscriptionIndexForIdentity("", ""), -1)
        compare(page.subscriptionIndexForIdentity("https://sub.example/b", "11"), 0, "a given id is the only criterion")
    }

    function test_snapshotKeepsTheConnectedSubscription() {
        const page = createPage()
        connectTo("https://sub.example/b", "22")
        compare(page.connectedSubscriptionSnapshot.id_string, "22")
        subscribeHandler.subscriptions = [subA]
        compare(page.displaySubscriptionIndex(), -1, "the snapshot is shown")
        compare(page.displaySubscriptionData().name, "Plan B")
        subscribeHandler.subscriptions = []
        verify(page.hasDisplaySubscription, "the card stays while the connection lasts")
        service.isConnected = false
        service.connectedSubscription = ""
        service.isConnectedChanged()
        compare(Object.keys(page.connectedSubscriptionSnapshot).length, 0)
        verify(!page.hasDisplaySubscription)
        verify(find(page, "emptyStateFlickable").visible)
    }

    function test_revisionFollowsListChanges() {
        const page = createPage()
        const before = page.subscriptionDataRevision
        subscribeHandler.subscriptions = [subB]
        compare(page.subscriptionDataRevision, before + 1)
    }

    // Connect flow

    function test_connectFlow_data() {
        return [
            { tag: "tunnel off", tun: false, privileged: false, password: false, result: false, grants: false,
              calls: ["clearPendingConnection", "tunEnabled:false", "selectSubscription:https://sub.example/a", "ToggleConnection"], messages: [] },
            { tag: "tunnel on, elevated", tun: true, privileged: true, password: false, result: false, grants: false,
              calls: ["clearPendingConnection", "tunEnabled:true", "selectSubscription:https://sub.example/a", "ToggleConnection"], messages: [] },
            { tag: "system prompt refused", tun: true, privileged: false, password: false, result: false, grants: false,
              calls: ["preparePendingConnection:https://sub.example/a||manual", "requestPrivileges", "clearPendingConnection"],
              messages: ["admin_privileges_required|elevation_failed_message"] },
            { tag: "rights granted in place", tun: true, privileged: false, password: false, result: true, grants: true,
              calls: ["preparePendingConnection:https://sub.example/a||manual", "requestPrivileges", "clearPendingConnection",
                      "tunEnabled:true", "selectSubscription:https://sub.example/a",
                      "ToggleConnection"], messages: [] },
            { tag: "elevated instance takes over", tun: true, privileged: false, password: false, result: true, grants: false,
              calls: ["preparePendingConnection:https://sub.example/a||manual", "requestPrivileges"], messages: [] }
        ]
    }

    function test_connectFlow(data) {
        appConfig.tunEnabled = data.tun
        service.hasPrivileges = data.privileged
        service.privilegeResult = data.result
        service.privilegeGrants = data.grants
        const page = createPage()
        service.calls = []
        verify(page.startOrQueueSubscriptionConnection("https://sub.example/a"))
        compare(service.calls, data.calls)
        compare(page.messages.map(function (entry) {
            const parts = entry.split("|")
            return (parts[0] === Translations.t("admin_privileges_required") ? "admin_privileges_required" : parts[0]) + "|"
                + (parts[1] === Translations.t("elevation_failed_message") ? "elevation_failed_message" : parts[1])
        }), data.messages)
        const handedOver = data.result && !data.grants
        compare(page.pendingConnectSubscriptionUrl, handedOver ? "https://sub.example/a" : "")
        compare(page.pendingConnectSubscriptionId, handedOver ? "11" : "")
    }

    function test_connectRefusals_data() {
        return [
            { tag: "signed out", setup: () => { auth.isLoggedIn = false }, result: false },
            { tag: "transition", setup: () => { service.connectionTransitionActive = true }, result: false },
            { tag: "empty URL", url: "", result: false }
        ]
    }

    function test_connectRefusals(data) {
        const page = createPage()
        if (data.setup)
            data.setup()
        service.calls = []
        compare(page.startOrQueueSubscriptionConnection(data.url === undefined ? "https://sub.example/a" : data.url), data.result)
        compare(service.calls, [])
    }

    function test_usabilityIssues_data() {
        return [
            { tag: "expired", issue: "subscription_expired", shown: "subscription_expired" },
            { tag: "changed", issue: "subscription_changed", shown: "subscription_changed" },
            { tag: "unavailable", issue: "subscription_unavailable", shown: "subscription_unavailable" },
            { tag: "verify failed", issue: "subscription_verify_failed", shown: "subscription_verify_failed" },
            { tag: "unknown code", issue: "something_else", shown: "subscription_verify_failed" },
            { tag: "no traffic", issue: "no_remaining_traffic", shown: "" }
        ]
    }

    function test_usabilityIssues(data) {
        subscribeHandler.issues = { "https://sub.example/a": data.issue }
        const page = createPage()
        service.calls = []
        page.startOrQueueSubscriptionConnection("https://sub.example/a")
        verify(service.calls.indexOf("ToggleConnection") < 0, "nothing connects")
        verify(service.calls.indexOf("selectSubscription:https://sub.example/a") < 0)
        if (data.shown === "") {
            compare(page.messages, [])
            tryVerify(() => find(page, "noRemainingTrafficDialog").opened)
        } else {
            compare(page.messages, [message(data.shown)])
        }
    }

    function test_selectionRefusedShowsNoRoute() {
        service.selectResult = false
        const page = createPage()
        page.startOrQueueSubscriptionConnection("https://sub.example/a")
        compare(page.messages, [message("no_available_route")])
        verify(service.calls.indexOf("ToggleConnection") < 0)
    }

    function test_tunnelModeRejected() {
        appConfig.tunEnabled = true
        service.refuseTunChange = true
        const page = createPage()
        page.startOrQueueSubscriptionConnection("https://sub.example/a")
        compare(service.failurePopups, ["connect_preparation:tunnel_mode_rejected"])
        compare(page.messages, [message("vpn_connection_failed")])
        verify(service.calls.indexOf("ToggleConnection") < 0, "never starts in the old mode")
    }

    function test_cleanupRetryQueuesTheSubscription() {
        service.connectionCleanupRequired = true
        const page = createPage()
        verify(page.startOrQueueSubscriptionConnection("https://sub.example/b"))
        compare(service.disconnectSources, ["cleanup_retry"])
        compare(page.pendingSubscriptionSwitchUrl, "https://sub.example/b")
        compare(page.pendingSubscriptionSwitchId, "22")
        // The retry fails again: the switch stays queued, and the next press replaces it.
        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.connectionFailed("Failed to stop VPN")
        compare(page.pendingSubscriptionSwitchUrl, "https://sub.example/b")
        page.startOrQueueSubscriptionConnection("https://sub.example/a")
        compare(page.pendingSubscriptionSwitchId, "11")
        // Clean-up succeeds: the queued subscription connects.
        service.calls = []
        service.connectionCleanupRequired = false
        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.connectionTransitionChanged()
        tryVerify(() => service.calls.indexOf("ToggleConnection") >= 0)
        verify(service.calls.indexOf("selectSubscription:https://sub.example/a") >= 0)
        compare(page.pendingSubscriptionSwitchUrl, "")
    }

    function test_switchConnectsOnTheNextTurn() {
        service.disconnectCompletesInCall = true
        const page = createPage()
        connectTo("https://sub.example/a", "11")
        service.calls = []
        verify(page.startOrQueueSubscriptionConnection("https://sub.example/b"))
        compare(service.calls[0], "forceDisconnect:subscription_switch")
        tryVerify(() => service.calls.indexOf("ToggleConnection") >= 0, 1000, "connects without a further signal")
        compare(service.calls.filter(call => call === "ToggleConnection").length, 1, "exactly once")
        verify(service.calls.indexOf("selectSubscription:https://sub.example/b") >= 0)
    }

    function test_switchFollowsTheIdToANewUrl() {
        const page = createPage()
        connectTo("https://sub.example/a", "11")
        page.startOrQueueSubscriptionConnection("https://sub.example/b")
        compare(service.disconnectSources, ["subscription_switch"])
        verify(service.isDisconnecting)
        // A second press during the teardown is ignored.
        verify(!page.startOrQueueSubscriptionConnection("https://sub.example/a"))
        // A refresh hands subscription 22 a new token.
        subscribeHandler.subscriptions = [subA, Object.assign({}, subB, { url: "https://sub.example/b2" })]
        service.calls = []
        service.isConnected = false
        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.connectionTransitionChanged()
        service.isConnectedChanged()
        tryVerify(() => service.calls.indexOf("ToggleConnection") >= 0)
        verify(service.calls.indexOf("selectSubscription:https://sub.example/b2") >= 0, JSON.stringify(service.calls))
    }

    function test_switchToAVanishedIdShowsVerifyFailed() {
        const page = createPage()
        connectTo("https://sub.example/a", "11")
        page.startOrQueueSubscriptionConnection("https://sub.example/b")
        subscribeHandler.subscriptions = [subA]
        service.calls = []
        service.isConnected = false
        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.connectionTransitionChanged()
        tryCompare(page, "pendingSubscriptionSwitchUrl", "")
        wait(0)
        compare(page.messages, [message("subscription_verify_failed")])
        compare(service.calls.indexOf("ToggleConnection"), -1)
    }

    function test_failedStartDropsTheQueuedSwitch() {
        const page = createPage()
        connectTo("https://sub.example/a", "11")
        page.startOrQueueSubscriptionConnection("https://sub.example/b")
        service.connectionFailed("Failed to start VPN")
        compare(page.pendingSubscriptionSwitchUrl, "")
        page.queuePendingSubscriptionSwitch("https://sub.example/b")
        page.cancelPendingSubscriptionSwitch()
        compare(page.pendingSubscriptionSwitchId, "")
    }

    function test_passwordPrompt() {
        appConfig.tunEnabled = true
        service.hasPrivileges = false
        service.requiresPasswordInput = true
        service.privilegeResult = true
        service.privilegeGrants = true
        service.correctPassword = "right"
        const page = createPage()
        page.startOrQueueSubscriptionConnection("https://sub.example/a")
        const dialog = find(page, "elevationDialog")
        tryVerify(() => dialog.opened)
        compare(service.calls.indexOf("requestPrivileges"), -1, "the prompt asks first")
        verify(page.pendingConnectAction !== null)
        const field = find(dialog.contentItem, "passwordField")
        const submit = find(dialog.contentItem, "elevationSubmitButton")
        verify(!submit.enabled, "nothing typed")

        field.text = "wrong"
        submit.clicked()
        compare(dialog.errorMessage, Translations.t("auth_failed"))
        compare(field.text, "")
        verify(dialog.opened)
        compare(service.calls.filter(call => call.startsWith("preparePendingConnection")),
                ["preparePendingConnection:https://sub.example/a||manual"], "stored for this attempt")

        service.calls = []
        field.text = "right"
        submit.clicked()
        tryVerify(() => !dialog.visible)
        compare(service.calls, ["preparePendingConnection:https://sub.example/a||manual", "requestPrivilegesWithPassword",
                                "clearPendingConnection", "tunEnabled:true",           "selectSubscription:https://sub.example/a", "ToggleConnection"])
        compare(page.pendingConnectAction, null)
    }

    function test_passwordPromptClosedByLogout() {
        appConfig.tunEnabled = true
        service.hasPrivileges = false
        service.requiresPasswordInput = true
        const page = createPage()
        page.startOrQueueSubscriptionConnection("https://sub.example/a")
        const dialog = find(page, "elevationDialog")
        tryVerify(() => dialog.opened)
        service.calls = []
        auth.isLoggedIn = false
        tryVerify(() => !dialog.visible)
        verify(service.calls.indexOf("clearPendingConnection") >= 0, "the stored record goes too")
        compare(page.pendingConnectSubscriptionUrl, "")
        compare(page.pendingConnectAction, null)
    }

    function test_passwordPromptChecksTheSubscriptionAgain() {
        appConfig.tunEnabled = true
        service.hasPrivileges = false
        service.requiresPasswordInput = true
        service.privilegeResult = true
        const page = createPage()
        page.startOrQueueSubscriptionConnection("https://sub.example/a")
        const dialog = find(page, "elevationDialog")
        tryVerify(() => dialog.opened)
        subscribeHandler.usabilityIssue = "subscription_expired"
        find(dialog.contentItem, "passwordField").text = "x"
        service.calls = []
        dialog.submit()
        tryVerify(() => !dialog.visible)
        compare(page.messages, [message("subscription_expired")])
        compare(service.calls.indexOf("requestPrivilegesWithPassword"), -1)
        verify(service.calls.indexOf("clearPendingConnection") >= 0)
    }

    // Loading and refresh

    function test_firstLoadWaitsForThePage() {
        subscribeHandler.hasFetchedNodes = false
        const page = createPage()
        page.active = true
        verify(page.pendingInitialSubscriptionLoad)
        verify(page.showingSubscriptionLoadingState, "the overlay shows at once")
        compare(subscribeHandler.fetchCalls, 0)
        tryCompare(subscribeHandler, "fetchCalls", 1, 1000)
        verify(page.pendingInitialSubscriptionLoad, "until the handler answers")
        subscribeHandler.nodesFetched()
        verify(!page.pendingInitialSubscriptionLoad)
    }

    function test_leavingWithinTheDelayCancelsTheLoad() {
        subscribeHandler.hasFetchedNodes = false
        const page = createPage()
        page.active = true
        wait(100)
        page.active = false
        verify(!page.pendingInitialSubscriptionLoad)
        verify(!page.showingSubscriptionLoadingState)
        wait(400)
        compare(subscribeHandler.fetchCalls, 0)
    }

    function test_noLoadWhenFetchedOrInitializing() {
        const page = createPage()
        page.active = true
        verify(!page.pendingInitialSubscriptionLoad, "already fetched")
        page.active = false
        subscribeHandler.hasFetchedNodes = false
        auth.isInitializing = true
        page.active = true
        verify(!page.pendingInitialSubscriptionLoad, "initializing")
        verify(page.showingSubscriptionLoadingState)
        wait(400)
        compare(subscribeHandler.fetchCalls, 0)
    }

    function test_loadingState_data() {
        return [
            { tag: "signed out", loggedIn: false, loading: true, fetched: false, expected: false },
            { tag: "host fetch before the first list", loggedIn: true, loading: true, fetched: false, expected: true },
            { tag: "host fetch after the first list", loggedIn: true, loading: true, fetched: true, expected: false },
            { tag: "idle", loggedIn: true, loading: false, fetched: false, expected: false }
        ]
    }

    function test_loadingState(data) {
        const page = createPage()
        auth.isLoggedIn = data.loggedIn
        subscribeHandler.hasFetchedNodes = data.fetched
        subscribeHandler.isLoading = data.loading
        subscribeHandler.isLoadingChanged()
        compare(page.showingSubscriptionLoadingState, data.expected)
        compare(find(page, "loadingOverlay").active, data.expected)
    }

    function test_fetchFailures_data() {
        return [
            { tag: "other error inline", error: "Subscription service closed", inline: "Subscription service closed", flash: "" },
            { tag: "auth expired", error: "invalid access", inline: "", flash: "error_auth_expired_title" },
            { tag: "timeout", error: "Connection timed out", inline: "", flash: "error_connection_restart_title" },
            { tag: "no connection", error: "Unable to connect to server", inline: "", flash: "error_connection_restart_title" }
        ]
    }

    function test_fetchFailures(data) {
        const page = createPage()
        page.fetchErrorMessage = "old"
        subscribeHandler.fetchFailed(data.error)
        compare(page.fetchErrorMessage, data.inline)
        const flash = find(page, "claimFlash")
        compare(find(page, "fetchErrorText").visible, data.inline !== "")
        if (data.flash !== "") {
            compare(flash.title, Translations.t(data.flash))
            verify(!flash.success)
        }
        subscribeHandler.nodesFetched()
        compare(page.fetchErrorMessage, "")
    }

    function test_suppressedFailureIsUsedUp() {
        const page = createPage()
        page.suppressNextFetchFailure = true
        subscribeHandler.fetchFailed("Subscription service closed")
        compare(page.fetchErrorMessage, "")
        verify(!page.suppressNextFetchFailure)
        subscribeHandler.fetchFailed("Subscription service closed")
        compare(page.fetchErrorMessage, "Subscription service closed")
    }

    function test_manualRefresh() {
        const page = createPage({ active: true })
        page.suppressNextFetchFailure = true
        page.manualRefreshSubscriptions()
        verify(page.manualRefreshInProgress)
        verify(!page.suppressNextFetchFailure, "the user's own refresh reports its failure")
        verify(page.showingSubscriptionLoadingState)
        tryCompare(subscribeHandler, "fetchCalls", 1)
        page.manualRefreshSubscriptions()
        wait(0)
        compare(subscribeHandler.fetchCalls, 1, "one at a time")
        subscribeHandler.fetchFailed("Connection timed out")
        verify(!page.manualRefreshInProgress)
        compare(find(page, "claimFlash").title, Translations.t("error_connection_restart_title"))

        service.connectionTransitionActive = true
        page.manualRefreshSubscriptions()
        verify(!page.manualRefreshInProgress, "not during a connection transition")
        verify(!find(page, "pullToRefresh").enabled)
    }

    function test_logoutResetsThePage() {
        const page = createPage()
        page.pendingSubscriptionSwitchUrl = "https://sub.example/b"
        page.pendingConnectSubscriptionUrl = "https://sub.example/a"
        page.manualRefreshInProgress = true
        page.claimFreeInProgress = true
        page.fetchErrorMessage = "x"
        page.suppressNextFetchFailure = true
        service.calls = []
        auth.isLoggedIn = false
        compare(page.pendingSubscriptionSwitchUrl, "")
        compare(page.pendingConnectSubscriptionUrl, "")
        verify(!page.manualRefreshInProgress)
        verify(!page.claimFreeInProgress)
        compare(page.fetchErrorMessage, "")
        verify(page.suppressNextFetchFailure, "kept for the host")
        compare(service.calls, ["clearPendingConnection"])
    }

    // Free-plan claim

    function test_formatClaimRemaining_data() {
        return [
            { tag: "missing", seconds: undefined, key: "free_plan_claim_wait_minutes", args: [1] },
            { tag: "0", seconds: 0, key: "free_plan_claim_wait_minutes", args: [1] },
            { tag: "negative", seconds: -30, key: "free_plan_claim_wait_minutes", args: [1] },
            { tag: "59 s", seconds: 59, key: "free_plan_claim_wait_minutes", args: [1] },
            { tag: "61 s", seconds: 61, key: "free_plan_claim_wait_minutes", args: [2] },
            { tag: "3600 s", seconds: 3600, key: "free_plan_claim_wait_hours_only", args: [1] },
            { tag: "3601 s", seconds: 3601, key: "free_plan_claim_wait_hours", args: [1, 1] },
            { tag: "7260 s", seconds: 7260, key: "free_plan_claim_wait_hours", args: [2, 1] }
        ]
    }

    function test_formatClaimRemaining(data) {
        const page = createPage()
        let expected = Translations.t(data.key).replace("%1", data.args[0])
        if (data.args.length > 1)
            expected = expected.replace("%2", data.args[1])
        compare(page.formatClaimRemaining(data.seconds), expected)
    }

    function test_claimOutcomes_data() {
        return [
            { tag: "claimed", outcome: "claimed", success: true, title: "free_plan_claimed_title", text: Translations.t("free_plan_claimed_message") },
            { tag: "unavailable with a wait", outcome: "unavailable", wait: 3600, success: false, title: "free_plan_claim_unavailable_title",
              text: Translations.t("free_plan_claim_wait_hours_only").replace("%1", 1) },
            { tag: "unavailable", outcome: "unavailable", wait: 0, success: false, title: "free_plan_claim_unavailable_title",
              text: Translations.t("free_plan_claim_unavailable") },
            { tag: "timeout", outcome: "failed", error: "Connection timed out", success: false, title: "error_connection_restart_title",
              text: Translations.t("error_connection_restart_message") },
            { tag: "auth expired", outcome: "failed", error: "Authentication expired, please log in again", success: false,
              title: "error_auth_expired_title", text: Translations.t("error_auth_expired") },
            { tag: "backend text", outcome: "failed", error: "Claim window closed", success: false, title: "free_plan_claim_failed_title",
              text: "Claim window closed" }
        ]
    }

    function test_claimOutcomes(data) {
        subscribeHandler.claimOutcome = data.outcome
        subscribeHandler.claimWaitSeconds = data.wait || 0
        subscribeHandler.claimError = data.error || ""
        const page = createPage({ active: true })
        page.claimFreePlan()
        verify(!page.claimFreeInProgress)
        const flash = find(page, "claimFlash")
        compare(flash.success, data.success)
        compare(flash.title, Translations.t(data.title))
        compare(flash.message, data.text)
    }

    function test_claimButton() {
        const page = createPage({ active: true })
        subscribeHandler.subscriptions = []
        const button = find(page, "freeTimeButton")
        waitForRendering(page)
        verify(button.enabled)
        // An account change during the request: no signal, the button is idle again.
        mouseClick(button)
        compare(subscribeHandler.calls, ["claimFreeSubscription"])
        verify(!page.claimFreeInProgress)
        page.claimFreeInProgress = true
        verify(!button.enabled)
        tryCompare(button, "opacity", 0.68)
        compare(find(page, "freeTimeLabel").text, Translations.t("processing"))
        verify(find(page, "freeTimeBusy").visible)
        page.claimFreeInProgress = false
        page.active = false
        verify(!button.enabled, "only on the shown page")
        page.active = true
        auth.isLoggedIn = false
        mouseClick(button)
        compare(page.requests, ["login"])
        compare(subscribeHandler.calls.length, 1, "no claim while signed out")
    }

    // Empty state

    function test_emptyStatusLine_data() {
        return [
            { tag: "signed out", loggedIn: false, key: "not_logged_in" },
            { tag: "no plan", loggedIn: true, key: "no_purchased_subscription" },
            { tag: "connecting", loggedIn: true, connecting: true, key: "connecting_status" },
            { tag: "connected", loggedIn: true, connected: true, key: "connected_status" },
            { tag: "disconnecting", loggedIn: true, connected: true, disconnecting: true, key: "disconnecting_status" }
        ]
    }

    function test_emptyStatusLine(data) {
        subscribeHandler.subscriptions = []
        auth.isLoggedIn = data.loggedIn
        service.isConnecting = data.connecting === true
        service.isConnected = data.connected === true
        service.isDisconnecting = data.disconnecting === true
        service.connectionTransitionChanged()
        const page = createPage()
        compare(find(page, "emptyStatusText").text, Translations.t(data.key))
        compare(find(page, "emptyNodeSelectorButtonLabel").text, Translations.t(data.loggedIn ? "purchase_plan" : "sign_in_account"))
        compare(find(page, "emptyPowerMouseArea").enabled, data.disconnecting !== true)
    }

    // Until the session is restored and the first list has arrived, nothing is known about
    // the account: the empty state under the loading overlay must not say "no plan" or
    // "not logged in". Once the fetch settles with no plan, those texts appear.
    function test_emptyStateBeforeTheFirstList_data() {
        return [
            { tag: "signed in, first load scheduled", loggedIn: true, deferred: true, settledKey: "no_purchased_subscription" },
            { tag: "signed in, host fetch running", loggedIn: true, loading: true, settledKey: "no_purchased_subscription" },
            { tag: "manual refresh after a failed first fetch", loggedIn: true, manual: true, settledKey: "no_purchased_subscription" },
            { tag: "restoring a saved session", loggedIn: true, restoring: true, settledKey: "no_purchased_subscription" },
            { tag: "restoring, session not yet loaded", loggedIn: false, restoring: true, settledKey: "not_logged_in" }
        ]
    }

    function test_emptyStateBeforeTheFirstList(data) {
        subscribeHandler.subscriptions = []
        subscribeHandler.hasFetchedNodes = false
        auth.isLoggedIn = data.loggedIn
        auth.isInitializing = data.restoring === true
        subscribeHandler.isLoading = data.loading === true
        const page = createPage()
        if (data.deferred)
            page.active = true
        if (data.manual)
            page.manualRefreshSubscriptions()

        const status = find(page, "emptyStatusText")
        const badge = find(page, "subscriptionPlanBadgeLabel")
        const selector = find(page, "emptyNodeSelectorButton")
        const claims = ["no_purchased_subscription", "not_logged_in", "no_plan", "purchase_plan", "sign_in_account"]
                       .map(key => Translations.t(key))
        const shown = [status.text, badge.text].concat(selector.visible ? [find(page, "emptyNodeSelectorButtonLabel").text] : [])
        for (const text of shown)
            verify(claims.indexOf(text) < 0, "no claim about the account while loading: " + text)
        compare(status.text, Translations.t("loading"))

        // The session and the first fetch settle with no plan on the account.
        auth.isInitializing = false
        subscribeHandler.isLoading = false
        subscribeHandler.hasFetchedNodes = data.loggedIn
        subscribeHandler.nodesFetched()
        page.active = false
        verify(!page.showingSubscriptionLoadingState)
        compare(status.text, Translations.t(data.settledKey))
        compare(badge.text, Translations.t("no_plan"))
        verify(selector.visible)
        compare(find(page, "emptyNodeSelectorButtonLabel").text,
                Translations.t(data.loggedIn ? "purchase_plan" : "sign_in_account"))
    }

    // A failed fetch before any list arrived says nothing about the account's plans: it shows
    // the failure and a way to retry; a list that arrives afterwards decides what shows.
    function test_failedFirstFetchClaimsNothing_data() {
        return [
            { tag: "shown inline", error: "Response too large", inline: "Response too large" },
            { tag: "shown as a flash", error: "Connection timed out", inline: "" },
            { tag: "suppressed by the host", error: "Response too large", suppress: true, inline: "" }
        ]
    }

    function test_failedFirstFetchClaimsNothing(data) {
        subscribeHandler.subscriptions = []
        subscribeHandler.hasFetchedNodes = false
        const page = createPage()
        waitForRendering(page)
        page.suppressNextFetchFailure = data.suppress === true
        subscribeHandler.fetchFailed(data.error)
        verify(!page.showingSubscriptionLoadingState)
        compare(find(page, "fetchErrorText").text, data.inline)

        const status = find(page, "emptyStatusText")
        const selector = find(page, "emptyNodeSelectorButton")
        compare(status.text, Translations.t("error_fetch_failed"))
        compare(find(page, "subscriptionPlanBadgeLabel").text, "—")
        verify(!find(page, "freeTimeButton").visible, "no free-time offer")
        verify(selector.visible)
        compare(find(page, "emptyNodeSelectorButtonLabel").text, Translations.t("retry"))
        compare(find(page, "emptyNodeSelectorArea").Accessible.name, Translations.t("retry"))
        verify(selector.iconSource.endsWith("refresh-cw.svg"), selector.iconSource)
        const claims = ["no_purchased_subscription", "no_plan", "purchase_plan", "get_free_time"].map(key => Translations.t(key))
        const shown = []
        collectVisibleTexts(find(page, "emptyStateFlickable"), shown)
        for (const text of shown)
            verify(claims.indexOf(text) < 0, "no claim about the account after a failed fetch: " + text)

        // The entry and the connect control retry; neither opens the store.
        for (const name of ["emptyNodeSelectorArea", "emptyPowerMouseArea"]) {
            const before = subscribeHandler.fetchCalls
            mouseClick(find(page, name))
            tryCompare(subscribeHandler, "fetchCalls", before + 1)
            compare(page.requests, [])
            subscribeHandler.fetchFailed(data.error)
            verify(!page.manualRefreshInProgress)
        }

        // The retried fetch brings a list without plans: now the page can say so.
        subscribeHandler.hasFetchedNodes = true
        subscribeHandler.nodesFetched()
        compare(status.text, Translations.t("no_purchased_subscription"))
        verify(find(page, "freeTimeButton").visible)
        compare(find(page, "emptyNodeSelectorButtonLabel").text, Translations.t("purchase_plan"))
    }

    function test_emptyStateActions_data() {
        return [
            { tag: "connecting: power", setup: { isConnecting: true }, power: true, sources: ["user_cancel_start"], requests: [] },
            { tag: "connecting: card", setup: { isConnecting: true }, power: false, sources: ["user_cancel_start"], requests: [] },
            { tag: "connected: power", setup: { isConnected: true }, power: true, sources: ["user_disconnect"], requests: [] },
            { tag: "connected: selector", setup: { isConnected: true }, power: false, sources: [], requests: ["store"] },
            { tag: "cleanup: power", setup: { connectionCleanupRequired: true }, power: true, sources: ["cleanup_retry"], requests: [] },
            { tag: "cleanup: selector", setup: { connectionCleanupRequired: true }, power: false, sources: ["cleanup_retry"], requests: [] },
            { tag: "disconnecting", setup: { isDisconnecting: true }, power: true, sources: [], requests: [] },
            { tag: "signed in", setup: {}, power: true, sources: [], requests: ["store"] },
            { tag: "signed out", setup: {}, loggedOut: true, power: false, sources: [], requests: ["login"] },
            { tag: "loading", setup: {}, loading: true, power: false, sources: [], requests: [] }
        ]
    }

    function test_emptyStateActions(data) {
        subscribeHandler.subscriptions = []
        const page = createPage()
        for (const name in data.setup)
            service[name] = data.setup[name]
        if (data.loggedOut)
            auth.isLoggedIn = false
        if (data.loading)
            page.manualRefreshInProgress = true
        service.disconnectSources = []
        page.handleEmptyStateAction(data.power)
        compare(service.disconnectSources, data.sources)
        compare(page.requests, data.requests)
    }

    function test_emptyStateControls() {
        subscribeHandler.subscriptions = []
        const page = createPage({ active: true })
        waitForRendering(page)
        const flick = find(page, "emptyStateFlickable")
        verify(flick.contentHeight >= flick.height + 1, "can always be pulled")
        compare(flick.contentWidth, flick.width)

        mouseClick(find(page, "emptyNodeSelectorArea"))
        compare(page.requests, ["store"])
        mouseClick(find(page, "noPlanSummaryCard"))
        compare(page.requests, ["store", "store"])

        const pulse = find(page, "emptyPowerPulse")
        service.isConnected = true
        mouseClick(find(page, "emptyPowerMouseArea"))
        verify(pulse.running)
        compare(service.disconnectSources, ["user_disconnect"])
        const ring = find(page, "emptyPowerTapRing")
        tryVerify(() => !pulse.running, 1500)
        compare(ring.opacity, 0)
        compare(ring.scale, 0.86)
        compare(find(page, "emptyPowerTapFlash").scale, 0.78)

        service.connectionTransitionActive = true
        compare(find(page, "emptyNodeSelectorButton").opacity, 0.55)
        verify(!find(page, "freeTimeButton").enabled)
        service.connectionTransitionActive = false

        // A claimed plan arrives: the card list takes over.
        subscribeHandler.subscriptions = [subA]
        verify(!flick.visible)
        verify(find(page, "subscriptionCardsList").visible)
    }
}
