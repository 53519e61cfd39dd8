import QtQuick
import QtTest
import appclient

// The home page's loading against the fakes: the deferred first load, refresh and
// fetch-failure display, the free-plan claim and the empty state.
SubscriptionsPageTestCase {
    id: testCase
    name: "SubscriptionsPageLoading"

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
        frameWaiter.waitForFrame(page)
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
            { tag: "shown inline", error: "Response too large", inline: "Server error, please try again later" },
            { tag: "shown as a flash", error: "Connection timed out", inline: "" },
            { tag: "suppressed by the host", error: "Response too large", suppress: true, inline: "" }
        ]
    }

    function test_failedFirstFetchClaimsNothing(data) {
        subscribeHandler.subscriptions = []
        subscribeHandler.hasFetchedNodes = false
        const page = createPage()
        frameWaiter.waitForFrame(page)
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

    // The status line under the connect control reads as text on the accessibility bus, the
    // failure of the first fetch as well as what settles after it.
    function test_emptyStatusLineIsReadAsText() {
        subscribeHandler.subscriptions = []
        subscribeHandler.hasFetchedNodes = false
        const page = createPage()
        subscribeHandler.fetchFailed("Connection timed out")
        const status = find(page, "emptyStatusText")
        compare(status.Accessible.role, Accessible.StaticText)
        compare(status.Accessible.name, Translations.t("error_fetch_failed"))
        subscribeHandler.hasFetchedNodes = true
        subscribeHandler.nodesFetched()
        compare(status.Accessible.name, Translations.t("no_purchased_subscription"))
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
        frameWaiter.waitForFrame(page)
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
