import QtQuick
import QtTest
import appclient

// The content shell's upkeep of the session, subscriptions and connection: sign-in and
// sign-out, the periodic refresh and expiry re-check, and the messages it shows.
MainViewTestCase {
    id: testCase
    name: "MainViewSession"

    // Sign-in and sign-out

    function test_signInClearsTheSignInPageAndLoadsOnce() {
        const view = createView(false)
        wait(0)
        view.currentSection = 4
        view.showLoginPage()
        view.showMenuPage()
        const timer = find(view, "automaticSubscriptionRefreshTimer")
        auth.isLoggedIn = true
        compare(view.authPage, "")
        compare(view.showingMenu, false)
        verify(timer.running)
        auth.loginSucceeded()
        compare(view.currentSection, 0, "an interactive sign-in returns home")
        const loads = view.subscriptionsPage.subscriptionLoads
        wait(0)
        compare(view.subscriptionsPage.subscriptionLoads, loads + 1, "the two deferrals load once")
    }

    function test_restoredSessionKeepsTheSection() {
        const view = createView(false)
        view.currentSection = 5
        view.showLoginPage()
        auth.isLoggedIn = true
        wait(0)
        compare(view.currentSection, 5)
        compare(view.announcementPage.announcementLoads, 1)
    }

    function test_sessionEnds_data() {
        return [
            { tag: "connected", connected: true, transition: false, cleanup: false, disconnect: true },
            { tag: "connecting", connected: false, transition: true, cleanup: false, disconnect: true },
            { tag: "cleanup required", connected: false, transition: false, cleanup: true, disconnect: true },
            { tag: "idle", connected: false, transition: false, cleanup: false, disconnect: false }
        ]
    }

    function test_sessionEnds(data) {
        const view = createView(true)
        subscribeHandler.subscriptions = [{ id_string: "9", url: "u", expire_time: Date.now() + 60000 }]
        subscribeHandler.hasFetchedNodes = true
        service.isConnecting = data.transition
        service.connectionTransitionActive = data.transition
        service.connectionCleanupRequired = data.cleanup
        if (data.connected)
            connect("u", "9")
        view.currentSection = 3
        view.showMenuPage()
        const refresh = find(view, "automaticSubscriptionRefreshTimer")
        const expiry = find(view, "connectedSubscriptionExpiryTimer")
        compare(expiry.running, data.connected)
        const sources = service.disconnectSources.length
        const cancels = view.subscriptionsPage.cancelSwitchCalls
        auth.isLoggedIn = false
        compare(view.currentSection, 0)
        compare(view.authPage, "login")
        compare(view.showingMenu, false)
        compare(refresh.running, false)
        compare(expiry.running, false)
        compare(view.subscriptionsPage.cancelSwitchCalls, cancels + 1)
        compare(service.disconnectSources.length, sources + (data.disconnect ? 1 : 0))
        if (data.disconnect) {
            compare(service.disconnectSources[sources], "auth_lost")
            verify(find(view, "loggedOutDisconnectButton").visible)
        }
    }

    function test_logoutWhileIdleSignsOutAtOnce() {
        const view = createView(true)
        view.currentSection = 4
        view.showMenuPage()
        const logouts = auth.logoutCalls
        const sources = service.disconnectSources.length
        view.requestLogout()
        compare(auth.logoutCalls, logouts + 1)
        compare(service.disconnectSources.length, sources, "no disconnect is requested")
        compare(view.currentSection, 0)
        compare(view.authPage, "login")
        compare(view.showingMenu, false)
        compare(view.logoutPending, false)
        compare(view.subscriptionsPage.cancelSwitchCalls, 2, "the logout and the sign-out both drop a held switch")
    }

    function test_logoutWaitsForTheDisconnect() {
        const view = createView(true)
        connect("https://sub.example/a", "")
        const logouts = auth.logoutCalls
        const fetches = subscribeHandler.fetchCalls
        view.requestLogout()
        compare(service.disconnectSources[service.disconnectSources.length - 1], "logout")
        compare(view.logoutPending, true)
        view.requestLogout()
        compare(service.disconnectSources.filter(s => s === "logout").length, 1, "a second request is ignored")
        wait(0)
        compare(auth.logoutCalls, logouts, "signed in while the disconnect runs")
        compare(auth.isLoggedIn, true)

        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.isConnected = false
        compare(auth.logoutCalls, logouts, "never inside the controller's signal")
        wait(0)
        compare(auth.logoutCalls, logouts + 1)
        compare(auth.isLoggedIn, false)
        compare(view.logoutPending, false)
        compare(view.authPage, "login")
        compare(subscribeHandler.fetchCalls, fetches, "the disconnect starts no foreground refresh")
    }

    function test_logoutWhenTheDisconnectEndsInsideTheCall() {
        const view = createView(true)
        connect("https://sub.example/a", "")
        service.disconnectCompletesInCall = true
        const logouts = auth.logoutCalls
        view.requestLogout()
        compare(service.isConnected, false)
        compare(auth.logoutCalls, logouts, "not inside the call")
        compare(auth.isLoggedIn, true)
        wait(0)
        compare(auth.logoutCalls, logouts + 1)
        compare(auth.isLoggedIn, false)
    }

    function test_logoutWhoseDisconnectFailsKeepsTheSession() {
        const view = createView(true)
        const shown = messages(view)
        connect("https://sub.example/a", "")
        const logouts = auth.logoutCalls
        view.requestLogout()
        wait(0)
        service.connectionCleanupRequired = true
        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.connectionFailed("vpn_disconnect_failed")
        wait(0)
        compare(view.logoutPending, false)
        compare(auth.logoutCalls, logouts)
        compare(auth.isLoggedIn, true)
        compare(shown.count, 1)
        compare(shown.signalArguments[0][0], Translations.t("vpn_disconnect_failed_title"))
        compare(service.failurePopups[service.failurePopups.length - 1], "main_view:service_disconnect_failed")
        verify(find(view, "loggedOutDisconnectButton").visible)

        const sources = service.disconnectSources.length
        view.requestLogout()
        compare(service.disconnectSources.length, sources + 1, "a new logout is accepted")
        compare(view.logoutPending, true)
    }

    // Periodic refresh and the expiry re-check

    function test_periodicRefresh() {
        auth.isInitializing = true
        const view = createView(true)
        const timer = find(view, "automaticSubscriptionRefreshTimer")
        compare(timer.running, false, "not while the session is being restored")
        auth.isInitializing = false
        compare(timer.running, true)
        compare(timer.interval, 300000)
        compare(timer.repeat, true)
        connect("https://sub.example/a", "")
        compare(timer.interval, 60000)
        timer.stop()
        service.isConnected = false
        compare(timer.running, true, "a connection change restarts the countdown")
        compare(timer.interval, 300000)

        const background = subscribeHandler.backgroundRefreshCalls
        timer.triggered()
        compare(subscribeHandler.backgroundRefreshCalls, background + 1)

        auth.isInitializing = true
        service.isConnected = true
        compare(timer.running, false, "stopped by a connection change during the restore")
        auth.isInitializing = false
        auth.isLoggedIn = false
        compare(timer.running, false)
        timer.triggered()
        compare(subscribeHandler.backgroundRefreshCalls, background + 1, "nothing while signed out")
    }

    function test_expiryCheck_data() {
        const day = 24 * 3600 * 1000
        return [
            { tag: "five seconds away", expire: 5000, connectedId: "7", interval: 6000 },
            { tag: "already past", expire: -10000, connectedId: "7", interval: 1000 },
            { tag: "thirty days away", expire: 30 * day, connectedId: "7", interval: 2147483647 },
            { tag: "no expiry", expire: null, connectedId: "7", interval: 0 },
            { tag: "matched by url", expire: 5000, connectedId: "", interval: 6000 },
            { tag: "not in the list", expire: 5000, connectedId: "8", interval: 0 },
            { tag: "id wins over the url", expire: 5000, connectedId: "7", url: "https://other.example", interval: 6000 }
        ]
    }

    function test_expiryCheck(data) {
        const view = createView(true)
        const now = Date.now()
        subscribeHandler.subscriptions = [
            { id_string: "3", url: "https://sub.example/other", expire_time: now + 1000 },
            { id_string: "7", url: "https://sub.example/a", expire_time: data.expire === null ? 0 : now + data.expire }
        ]
        subscribeHandler.hasFetchedNodes = true
        connect(data.url || "https://sub.example/a", data.connectedId)
        subscribeHandler.nodesFetched()
        const timer = find(view, "connectedSubscriptionExpiryTimer")
        compare(timer.running, data.interval > 0)
        compare(timer.repeat, false)
        if (data.interval === 0)
            return
        if (data.interval === 6000)
            verify(Math.abs(timer.interval - data.interval) < 500, "interval " + timer.interval)
        else
            compare(timer.interval, data.interval)
        const background = subscribeHandler.backgroundRefreshCalls
        timer.triggered()
        compare(subscribeHandler.backgroundRefreshCalls, background + 1, "it only asks for a fresh list")
        compare(service.disconnectSources.length, 0, "the shell never disconnects on the stored expiry")

        service.isConnected = false
        compare(timer.running, false)
    }

    function test_expiryNeedsAFetchedList() {
        const view = createView(true)
        subscribeHandler.subscriptions = [{ id_string: "7", url: "u", expire_time: Date.now() + 5000 }]
        connect("u", "7")
        const timer = find(view, "connectedSubscriptionExpiryTimer")
        compare(timer.running, false)
        subscribeHandler.hasFetchedNodes = true
        view.handleApplicationActivated()
        compare(timer.running, true)
    }

    function test_applicationActivation_data() {
        return [
            { tag: "signed out", signedIn: false, initializing: false, connected: false, background: 0, armed: false },
            { tag: "restoring", signedIn: true, initializing: true, connected: false, background: 0, armed: false },
            { tag: "signed in", signedIn: true, initializing: false, connected: false, background: 1, armed: false },
            { tag: "connected", signedIn: true, initializing: false, connected: true, background: 1, armed: true }
        ]
    }

    function test_applicationActivation(data) {
        const view = createView(data.signedIn)
        auth.isInitializing = data.initializing
        subscribeHandler.subscriptions = [{ id_string: "7", url: "u", expire_time: Date.now() + 5000 }]
        subscribeHandler.hasFetchedNodes = true
        if (data.connected)
            connect("u", "7")
        const timer = find(view, "connectedSubscriptionExpiryTimer")
        timer.stop()
        const background = subscribeHandler.backgroundRefreshCalls
        view.handleApplicationActivated()
        compare(subscribeHandler.backgroundRefreshCalls - background, data.background)
        compare(timer.running, data.armed)
    }

    function test_activationSignalRefreshes() {
        const view = createView(true)
        tryCompare(Qt.application, "state", Qt.ApplicationActive)
        const background = subscribeHandler.backgroundRefreshCalls
        Qt.application.stateChanged(Qt.application.state)
        compare(subscribeHandler.backgroundRefreshCalls, background + 1)
    }

    function test_connectionChangesRefreshTheList() {
        const view = createView(true)
        const fetches = subscribeHandler.fetchCalls
        const background = subscribeHandler.backgroundRefreshCalls
        connect("u", "")
        compare(subscribeHandler.backgroundRefreshCalls, background + 1)
        view.lastConnectionHealthIssue = "no_remaining_traffic"
        service.isConnected = false
        compare(subscribeHandler.fetchCalls, fetches + 1, "a dropped connection refreshes in the foreground")
        compare(view.subscriptionsPage.suppressNextFetchFailure, true)
        compare(view.lastConnectionHealthIssue, "")

        subscribeHandler.isLoading = true
        view.refreshSubscriptionSnapshot()
        compare(subscribeHandler.fetchCalls, fetches + 1, "not while a foreground fetch loads")
    }

    // Messages

    function test_healthIssueShowsOncePerConnection() {
        const view = createView(true)
        const shown = messages(view)
        connect("https://sub.example/a", "7")
        subscribeHandler.usabilityIssue = "subscription_verify_failed"
        subscribeHandler.connectionValidationSnapshotUpdated()
        subscribeHandler.connectionValidationSnapshotUpdated()
        compare(shown.count, 1)
        compare(shown.signalArguments[0][0], Translations.t("subscription_verify_failed_title"))
        compare(shown.signalArguments[0][1], Translations.t("subscription_verify_failed_message"))
        compare(subscribeHandler.lastUsabilityQuery, "https://sub.example/a|7")

        service.connectionFailed("subscription_verify_failed")
        service.connectionFailed("subscription_verify_failed")
        compare(shown.count, 3, "the controller's reports of other codes show every time")

        subscribeHandler.usabilityIssue = ""
        subscribeHandler.nodesFetched()
        compare(view.lastConnectionHealthIssue, "")
        subscribeHandler.usabilityIssue = "subscription_verify_failed"
        subscribeHandler.subscriptionsChanged()
        compare(shown.count, 4, "shows again after it cleared")
    }

    function test_terminalIssueShowsOnceInEitherOrder_data() {
        return [
            { tag: "health check first, expired", code: "subscription_expired", healthFirst: true },
            { tag: "controller first, expired", code: "subscription_expired", healthFirst: false },
            { tag: "health check first, no traffic", code: "no_remaining_traffic", healthFirst: true },
            { tag: "controller first, no traffic", code: "no_remaining_traffic", healthFirst: false }
        ]
    }

    function test_terminalIssueShowsOnceInEitherOrder(data) {
        const view = createView(true)
        const shown = messages(view)
        connect("u", "7")
        const records = service.failurePopups.length
        subscribeHandler.usabilityIssue = data.code
        if (data.healthFirst) {
            subscribeHandler.connectionValidationSnapshotUpdated()
            service.connectionFailed(data.code)
        } else {
            service.connectionFailed(data.code)
            subscribeHandler.connectionValidationSnapshotUpdated()
        }
        compare(shown.count, 1)
        compare(shown.signalArguments[0][0], Translations.t(data.code + "_title"))
        compare(service.failurePopups.length, records, "no failure record for plan issues")

        service.isConnected = false
        connect("u", "7")
        service.connectionFailed(data.code)
        compare(shown.count, 2, "after a reconnect the same issue shows again")
    }

    function test_connectionFailureMessages_data() {
        return [
            { tag: "stop failed", error: "vpn_disconnect_failed", title: "vpn_disconnect_failed_title",
              text: "vpn_disconnect_failed_message", record: "service_disconnect_failed" },
            { tag: "unavailable", error: "subscription_unavailable", title: "subscription_unavailable_title",
              text: "subscription_unavailable_message", record: "" },
            { tag: "verify failed", error: "subscription_verify_failed", title: "subscription_verify_failed_title",
              text: "subscription_verify_failed_message", record: "" },
            { tag: "system proxy left alone", error: "system_proxy_settings_unsupported",
              title: "system_proxy_settings_unsupported_title", text: "system_proxy_settings_unsupported_message",
              record: "service_connection_failed" },
            { tag: "engine start", error: "Failed to start VPN", title: "vpn_connection_failed_title",
              text: "vpn_connection_failed_message", record: "service_connection_failed" },
            { tag: "engine failure", error: "VPN service failed", title: "vpn_connection_failed_title",
              text: "vpn_connection_failed_message", record: "service_connection_failed" },
            { tag: "exiting", error: "application_exiting", title: "vpn_connection_failed_title",
              text: "vpn_connection_failed_message", record: "service_connection_failed" },
            { tag: "start refused by the controller", error: "vpn_connection_failed", title: "vpn_connection_failed_title",
              text: "vpn_connection_failed_message", record: "service_connection_failed" },
            { tag: "English wording is no code", error: "Failed to stop VPN", title: "vpn_connection_failed_title",
              text: "vpn_connection_failed_message", record: "service_connection_failed" },
            { tag: "case differs", error: "VPN_DISCONNECT_FAILED", title: "vpn_connection_failed_title",
              text: "vpn_connection_failed_message", record: "service_connection_failed" },
            { tag: "inherited name", error: "constructor", title: "vpn_connection_failed_title",
              text: "vpn_connection_failed_message", record: "service_connection_failed" }
        ]
    }

    function test_connectionFailureMessages(data) {
        const view = createView(true)
        const shown = messages(view)
        const records = service.failurePopups.length
        service.connectionFailed(data.error)
        compare(shown.count, 1)
        compare(shown.signalArguments[0][0], Translations.t(data.title))
        compare(shown.signalArguments[0][1], Translations.t(data.text))
        verify(shown.signalArguments[0][1].indexOf(data.error) === -1, "the raw text is never shown")
        compare(service.failurePopups.length, records + (data.record !== "" ? 1 : 0))
        if (data.record !== "")
            compare(service.failurePopups[records], "main_view:" + data.record)
    }

    function test_fetchFailures_data() {
        return [
            { tag: "not logged in, connected", error: "Not logged in", connected: true, background: false, shown: 1 },
            { tag: "expired, connected, background", error: "Invalid access", connected: true, background: true, shown: 1 },
            { tag: "auth required, connected", error: "authentication required.", connected: true, background: true, shown: 1 },
            { tag: "not logged in, not connected", error: "Not logged in", connected: false, background: false, shown: 0 },
            { tag: "network error, connected", error: "Network unreachable", connected: true, background: true, shown: 0 }
        ]
    }

    function test_fetchFailures(data) {
        const view = createView(true)
        const shown = messages(view)
        if (data.connected)
            connect("u", "")
        for (let i = 0; i < 2; ++i) {
            if (data.background)
                subscribeHandler.connectionValidationRefreshFailed(data.error)
            else
                subscribeHandler.fetchFailed(data.error)
        }
        compare(shown.count, data.shown * 2, "each failure shows again")
        if (data.shown > 0) {
            compare(shown.signalArguments[0][0], Translations.t("subscription_check_failed_title"))
            compare(shown.signalArguments[0][1], Translations.t("subscription_check_failed_message"))
        }
    }

    function test_logUploadMessages_data() {
        const cooldown = minutes => Translations.t("upload_logs_cooldown").replace("%1", minutes)
        return [
            { tag: "success", ok: true, text: Translations.t("upload_logs_success") },
            { tag: "rate limited 0 s", reason: "rate_limited", wait: 0, text: cooldown("1") },
            { tag: "rate limited 60 s", reason: "rate_limited", wait: 60, text: cooldown("1") },
            { tag: "rate limited 61 s", reason: "rate_limited", wait: 61, text: cooldown("2") },
            { tag: "rate limited 120 s", reason: "rate_limited", wait: 120, text: cooldown("2") },
            { tag: "not logged in", reason: "not_logged_in", wait: 0, text: Translations.t("upload_logs_not_logged_in") },
            { tag: "no logs", reason: "no_logs", wait: 0, text: Translations.t("upload_logs_no_logs") },
            { tag: "failed", reason: "failed", wait: 0, text: Translations.t("upload_logs_failed") },
            { tag: "unknown reason", reason: "disk_full", wait: 30, text: Translations.t("upload_logs_failed") }
        ]
    }

    function test_logUploadMessages(data) {
        const view = createView(true)
        const shown = messages(view)
        if (data.ok)
            service.logUploadSucceeded()
        else
            service.logUploadFailed(data.reason, data.wait)
        compare(shown.count, 1)
        compare(shown.signalArguments[0][0], Translations.t("upload_logs_title"))
        compare(shown.signalArguments[0][1], data.text)
        verify(data.text.indexOf("%1") === -1)
    }
}
