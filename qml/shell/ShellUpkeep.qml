import QtQuick
import appclient
import "../controls/values.js" as Values

// What the content shell keeps up behind its pages while a user is signed in: the subscription
// list refreshed (every minute while connected, every five minutes otherwise, and a second
// after the connected plan expires), each new problem of the connected plan and every
// connection failure reported once, the results of a log upload, and a sign-out deferred until
// the VPN connection is down.
//
// It reads the context objects `auth`, `service` and `subscribeHandler`; the home page and
// navigation stay with the shell, which it tells and asks through its signals.
Item {
    id: upkeep

    readonly property int connectedSubscriptionRefreshMs: 60000
    readonly property int idleSubscriptionRefreshMs: 300000
    property string lastConnectionHealthIssue: ""
    property bool logoutPending: false

    // A message for the user.
    signal messageRequested(string title, string text)
    // The user is signed in: the shell leaves the sign-in pages and loads the current section.
    signal signedIn()
    // The user is signed out: the shell shows the login page over the home section.
    signal signedOut()
    // A foreground refresh of the list starts: the home page keeps its failure notice back.
    signal foregroundRefreshStarting()
    // A sign-out is under way: the home page drops a pending subscription switch.
    signal subscriptionSwitchCancelRequested()

    function cancelPendingSubscriptionSwitch() {
        subscriptionSwitchCancelRequested()
    }

    // The side menu opened: refresh the list (in the background while connected) and count
    // the periodic refresh from now.
    function handleMenuOpened() {
        if (service.isConnected)
            refreshSubscriptionSnapshotInBackground()
        else
            refreshSubscriptionSnapshot()
        if (auth.isLoggedIn && !auth.isInitializing)
            automaticSubscriptionRefreshTimer.restart()
    }

    // Subscription list

    function refreshSubscriptionSnapshot() {
        if (!auth.isLoggedIn || auth.isInitializing || subscribeHandler.isLoading)
            return
        foregroundRefreshStarting()
        subscribeHandler.fetchNodes()
    }

    function refreshSubscriptionSnapshotInBackground() {
        if (!auth.isLoggedIn || auth.isInitializing)
            return
        subscribeHandler.refreshNodesInBackground()
    }

    function subscriptionByIdentity(subscriptionUrl, subscriptionId) {
        const url = Values.textOf(subscriptionUrl)
        const id = Values.textOf(subscriptionId)
        if (url === "" && id === "")
            return ({})
        const count = subscribeHandler.subscriptionCount
        for (let index = 0; index < count; ++index) {
            const record = subscribeHandler.getSubscription(index)
            if (!record)
                continue
            if (id !== "" ? Values.textOf(record.id_string) === id : Values.textOf(record.url) === url)
                return record
        }
        return ({})
    }

    function ensureConnectedExpiryScheduled() {
        if (!service.isConnected || !subscribeHandler.hasFetchedNodes) {
            connectedSubscriptionExpiryTimer.stop()
            return
        }
        scheduleConnectedSubscriptionExpiryCheck()
    }

    function scheduleConnectedSubscriptionExpiryCheck() {
        connectedSubscriptionExpiryTimer.stop()
        if (!service.isConnected)
            return
        const record = subscriptionByIdentity(service.connectedSubscription, service.connectedSubscriptionIdString)
        const expireTime = Number(record.expire_time) || 0
        if (expireTime <= 0)
            return
        const delay = Math.max(1000, expireTime - Date.now() + 1000)
        // The timer's interval is an int; a later expiry is re-armed when this one fires.
        connectedSubscriptionExpiryTimer.interval = Math.min(delay, 2147483647)
        connectedSubscriptionExpiryTimer.restart()
    }

    function handleApplicationActivated() {
        if (!auth.isLoggedIn || auth.isInitializing)
            return
        if (service.isConnected)
            ensureConnectedExpiryScheduled()
        refreshSubscriptionSnapshotInBackground()
    }

    // Problems of the connected plan and connection failures

    function checkConnectedSubscriptionHealth() {
        if (!service.isConnected) {
            lastConnectionHealthIssue = ""
            return
        }
        const issue = Values.textOf(subscribeHandler.connectionUsabilityIssueForSubscriptionIdString(
                                 Values.textOf(service.connectedSubscription), Values.textOf(service.connectedSubscriptionIdString)))
        if (issue === "") {
            lastConnectionHealthIssue = ""
            return
        }
        if (issue === lastConnectionHealthIssue)
            return
        lastConnectionHealthIssue = issue
        showServiceConnectionFailure(issue)
    }

    function isSubscriptionAuthFailure(error) {
        const key = Translations.errorKey(error)
        return key === "error_auth_expired" || key === "error_auth_required"
    }

    function handleSubscriptionFetchFailure(error) {
        if (!service.isConnected)
            return
        if (isSubscriptionAuthFailure(error))
            showSubscriptionIssueMessage(Translations.t("subscription_check_failed_title"),
                                         Translations.t("subscription_check_failed_message"))
    }

    function showSubscriptionIssueMessage(title, message) {
        upkeep.messageRequested(title, message)
    }

    function showServiceConnectionFailure(error) {
        // The controller's codes; any other text is the engine's own reason, which stays in the
        // logs while the user sees the generic message.
        const codes = {
            "vpn_disconnect_failed": ["service_disconnect_failed", "vpn_disconnect_failed"],
            "vpn_connection_failed": ["service_connection_failed", "vpn_connection_failed"],
            "subscription_expired": ["", "subscription_expired"],
            "no_remaining_traffic": ["", "no_remaining_traffic"],
            "subscription_unavailable": ["", "subscription_unavailable"],
            "subscription_verify_failed": ["", "subscription_verify_failed"],
            "system_proxy_settings_unsupported": ["service_connection_failed", "system_proxy_settings_unsupported"]
        }
        const text = Values.textOf(error)
        const row = Object.prototype.hasOwnProperty.call(codes, text) ? codes[text]
                                                                      : ["service_connection_failed", "vpn_connection_failed"]
        if (row[0] !== "")
            service.recordConnectionFailurePopup("main_view", row[0])
        upkeep.messageRequested(Translations.t(row[1] + "_title"), Translations.t(row[1] + "_message"))
    }

    function uploadLogsFailureMessage(reason, retryAfterSeconds) {
        if (reason === "rate_limited") {
            const minutes = Math.max(1, Math.ceil((Number(retryAfterSeconds) || 0) / 60))
            return Translations.format(Translations.t("upload_logs_cooldown"), minutes)
        }
        if (reason === "not_logged_in")
            return Translations.t("upload_logs_not_logged_in")
        if (reason === "no_logs")
            return Translations.t("upload_logs_no_logs")
        return Translations.t("upload_logs_failed")
    }

    // Sign-out

    function requestLogout() {
        if (logoutPending)
            return
        cancelPendingSubscriptionSwitch()
        if (!service.isConnected && !service.connectionTransitionActive && !service.connectionCleanupRequired) {
            auth.logout()
            return
        }
        // Set before the call: the controller may finish the disconnect inside it.
        logoutPending = true
        service.forceDisconnect("logout")
        Qt.callLater(upkeep.completePendingLogoutIfDisconnected)
    }

    function completePendingLogoutIfDisconnected() {
        if (!logoutPending || service.connectionTransitionActive)
            return
        if (service.isConnected || service.connectionCleanupRequired) {
            // The tunnel is up or its state unknown: stay signed in so it can be stopped again.
            logoutPending = false
            return
        }
        logoutPending = false
        auth.logout()
    }

    function handleSignedInChanged() {
        if (auth.isLoggedIn) {
            upkeep.signedIn()
            automaticSubscriptionRefreshTimer.restart()
            return
        }
        cancelPendingSubscriptionSwitch()
        logoutPending = false
        upkeep.signedOut()
        automaticSubscriptionRefreshTimer.stop()
        connectedSubscriptionExpiryTimer.stop()
        if (service.isConnected || service.connectionTransitionActive || service.connectionCleanupRequired)
            service.forceDisconnect("auth_lost")
    }

    function handleConnectedChanged() {
        if (logoutPending)
            Qt.callLater(upkeep.completePendingLogoutIfDisconnected)
        if (auth.isLoggedIn && !auth.isInitializing)
            automaticSubscriptionRefreshTimer.restart()
        else
            automaticSubscriptionRefreshTimer.stop()
        if (service.isConnected) {
            ensureConnectedExpiryScheduled()
            refreshSubscriptionSnapshotInBackground()
            return
        }
        connectedSubscriptionExpiryTimer.stop()
        lastConnectionHealthIssue = ""
        if (!logoutPending)
            refreshSubscriptionSnapshot()
    }

    Connections {
        target: auth
        function onIsLoggedInChanged() { upkeep.handleSignedInChanged() }
    }

    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                upkeep.handleApplicationActivated()
        }
    }

    Connections {
        target: subscribeHandler
        function onFetchFailed(error) { upkeep.handleSubscriptionFetchFailure(error) }
        function onConnectionValidationRefreshFailed(error) { upkeep.handleSubscriptionFetchFailure(error) }
        function onConnectionValidationSnapshotUpdated() { upkeep.checkConnectedSubscriptionHealth() }
        function onNodesFetched() {
            upkeep.ensureConnectedExpiryScheduled()
            upkeep.checkConnectedSubscriptionHealth()
        }
        function onSubscriptionsChanged() {
            upkeep.scheduleConnectedSubscriptionExpiryCheck()
            upkeep.checkConnectedSubscriptionHealth()
        }
    }

    Connections {
        target: service
        function onIsConnectedChanged() { upkeep.handleConnectedChanged() }
        function onConnectionTransitionChanged() {
            if (upkeep.logoutPending)
                Qt.callLater(upkeep.completePendingLogoutIfDisconnected)
        }
        function onConnectionFailed(error) {
            if (error === "subscription_expired" || error === "no_remaining_traffic") {
                // The health check may have shown this code for the same fresh list already.
                const alreadyShown = upkeep.lastConnectionHealthIssue === error
                upkeep.lastConnectionHealthIssue = error
                if (alreadyShown)
                    return
            }
            upkeep.showServiceConnectionFailure(error)
        }
        function onLogUploadSucceeded() {
            upkeep.messageRequested(Translations.t("upload_logs_title"), Translations.t("upload_logs_success"))
        }
        function onLogUploadFailed(reason, retryAfterSeconds) {
            upkeep.messageRequested(Translations.t("upload_logs_title"),
                                    upkeep.uploadLogsFailureMessage(reason, retryAfterSeconds))
        }
    }

    Timer {
        id: automaticSubscriptionRefreshTimer
        objectName: "automaticSubscriptionRefreshTimer"
        interval: service.isConnected ? upkeep.connectedSubscriptionRefreshMs : upkeep.idleSubscriptionRefreshMs
        repeat: true
        running: auth.isLoggedIn && !auth.isInitializing
        onTriggered: upkeep.refreshSubscriptionSnapshotInBackground()
    }

    Timer {
        id: connectedSubscriptionExpiryTimer
        objectName: "connectedSubscriptionExpiryTimer"
        repeat: false
        onTriggered: upkeep.refreshSubscriptionSnapshotInBackground()
    }
}
