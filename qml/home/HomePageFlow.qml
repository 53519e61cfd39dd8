import QtQuick
import appclient
import "../controls/values.js" as Values

// The home page's state and flows: the displayed subscription, the connect flow with its
// privilege prompts, and the subscription loading, refresh and free-plan claim. The page
// (SubscriptionsPage) builds on it with the route picker and its content; every property,
// function and signal here is the page's own.
Item {
    id: homeFlow

    // Host inputs
    property bool active: false
    property bool suppressNextFetchFailure: false

    // Loading, claim and error state
    property bool pendingInitialSubscriptionLoad: false
    property bool manualRefreshInProgress: false
    property bool claimFreeInProgress: false
    property string fetchErrorMessage: ""
    // A fetch failed since the sign-in and no list has arrived (whether or not the failure
    // was shown): nothing is known about the account's plans.
    property bool subscriptionFetchFailed: false
    property int subscriptionDataRevision: 0
    property var connectedSubscriptionSnapshot: ({})

    // The connection that waits for elevated rights
    property var pendingConnectAction: null
    property string pendingConnectSubscriptionUrl: ""
    property string pendingConnectSubscriptionId: ""
    property string pendingConnectTag: ""
    property bool pendingConnectAutoRoute: false

    // The subscription to connect once the current connection is torn down
    property string pendingSubscriptionSwitchUrl: ""
    property string pendingSubscriptionSwitchId: ""

    // Route picker (its model and selection are the page's)
    property bool nodePickerOpen: false
    property bool routeSwitchInProgress: false
    property int nodePickerSubscriptionIndex: -1
    property string nodePickerSubscriptionUrl: ""
    property string nodePickerSubscriptionId: ""
    property string nodePickerSubscriptionTier: ""
    readonly property bool nodePickerFreeTier: nodePickerSubscriptionTier === "free"
    property var nodePickerNodes: []
    property string nodePickerGroup: ""

    readonly property bool connectionTransitionInProgress: service.connectionTransitionActive
    readonly property bool hasConnectedSubscriptionSnapshot: service.isConnected
        && subscriptionMatchesConnected(Values.textOf(connectedSubscriptionSnapshot.url), Values.textOf(connectedSubscriptionSnapshot.id_string))
    readonly property bool hasDisplaySubscription: subscribeHandler.subscriptionCount > 0 || hasConnectedSubscriptionSnapshot
    readonly property bool showingSubscriptionLoadingState: auth.isLoggedIn
        && (auth.isInitializing || manualRefreshInProgress || pendingInitialSubscriptionLoad
            || (subscribeHandler.isLoading && !subscribeHandler.hasFetchedNodes && !manualRefreshInProgress))
    // Nothing is known about the account yet: the saved session is being restored, or the
    // first list since the sign-in is still on its way. The empty state then claims nothing.
    readonly property bool accountStatePending: auth.isInitializing
        || (showingSubscriptionLoadingState && !subscribeHandler.hasFetchedNodes)
    // The list could not be fetched and none arrived before: the empty state shows the failure
    // and the way to retry, and claims nothing about the account either.
    readonly property bool accountStateUnknown: auth.isLoggedIn && !accountStatePending
        && subscriptionFetchFailed && !subscribeHandler.hasFetchedNodes
    readonly property int heroPanelHeight: 300
    readonly property int summaryToHeroSpacing: 16
    readonly property int subscriptionSummaryCardMinimumHeight: 140

    // Colours of the animated hero decoration only; interactive surfaces use Theme.
    readonly property color accentSoftColor: Theme.darkMode ? "#8be1ff" : "#3aa3eb"
    readonly property color accentShadowColor: Theme.darkMode ? "#5dc2ff" : "#1289e0"
    readonly property color successSoftColor: Theme.darkMode ? "#86f0dc" : "#39c1a4"
    readonly property color successShadowColor: Theme.darkMode ? "#42e4c8" : "#15b594"

    readonly property var presentationSource: typeof subscriptionPresentation === "undefined" ? null : subscriptionPresentation

    signal showMessage(string title, string text)
    signal openStoreRequested()
    signal loginRequested()
    signal reconnectFlashRequested(int subscriptionIndex)

    // Displayed subscription

    function subscriptionMatchesConnected(subscriptionUrl, subscriptionId) {
        if (!service.isConnected)
            return false
        const connectedId = Values.textOf(service.connectedSubscriptionIdString)
        const id = Values.textOf(subscriptionId)
        if (connectedId !== "" && id !== "")
            return connectedId === id
        const connectedUrl = Values.textOf(service.connectedSubscription)
        return connectedUrl !== "" && connectedUrl === Values.textOf(subscriptionUrl)
    }

    function subscriptionIndexForIdentity(subscriptionUrl, subscriptionId) {
        const url = Values.textOf(subscriptionUrl)
        const id = Values.textOf(subscriptionId)
        if (url === "" && id === "")
            return -1
        const count = subscribeHandler.subscriptionCount
        for (let i = 0; i < count; ++i) {
            const candidate = subscribeHandler.getSubscription(i)
            if (id !== "" ? Values.textOf(candidate.id_string) === id : Values.textOf(candidate.url) === url)
                return i
        }
        return -1
    }

    function updateConnectedSubscriptionSnapshot() {
        if (!service.isConnected || Values.textOf(service.connectedSubscription) === "") {
            connectedSubscriptionSnapshot = ({})
            return
        }
        const index = subscriptionIndexForIdentity(service.connectedSubscription, service.connectedSubscriptionIdString)
        if (index < 0)
            return
        const data = subscribeHandler.getSubscription(index)
        if (Values.textOf(data.url) !== "")
            connectedSubscriptionSnapshot = data
    }

    function displaySubscriptionIndex() {
        if (service.isConnected && Values.textOf(service.connectedSubscription) !== "") {
            const index = subscriptionIndexForIdentity(service.connectedSubscription, service.connectedSubscriptionIdString)
            if (index >= 0)
                return index
            if (hasConnectedSubscriptionSnapshot)
                return -1
        }
        return subscribeHandler.subscriptionCount > 0 ? 0 : -1
    }

    function displaySubscriptionData() {
        const index = displaySubscriptionIndex()
        if (index >= 0)
            return subscribeHandler.getSubscription(index)
        return hasConnectedSubscriptionSnapshot ? connectedSubscriptionSnapshot : ({})
    }

    function flashReconnect(subscriptionIndex) {
        reconnectFlashRequested(subscriptionIndex)
    }

    // Connect flow

    function startOrQueueSubscriptionConnection(subscriptionUrl) {
        const url = Values.textOf(subscriptionUrl)
        if (!auth.isLoggedIn || url === "" || service.connectionTransitionActive)
            return false
        if (service.connectionCleanupRequired) {
            queuePendingSubscriptionSwitch(url)
            service.forceDisconnect("cleanup_retry")
            return true
        }
        if (!service.isConnected) {
            const id = Values.textOf(subscribeHandler.subscriptionIdStringForUrl(url))
            connectWithPrivilegeCheck(url, function () { return connectSubscriptionNow(url, id) })
            return true
        }
        queuePendingSubscriptionSwitch(url)
        service.forceDisconnect("subscription_switch")
        // The controller may finish the teardown inside the call, before any signal reaches us.
        Qt.callLater(continuePendingSubscriptionSwitch)
        return true
    }

    function queuePendingSubscriptionSwitch(subscriptionUrl) {
        pendingSubscriptionSwitchUrl = Values.textOf(subscriptionUrl)
        pendingSubscriptionSwitchId = Values.textOf(subscribeHandler.subscriptionIdStringForUrl(subscriptionUrl))
    }

    function cancelPendingSubscriptionSwitch() {
        pendingSubscriptionSwitchUrl = ""
        pendingSubscriptionSwitchId = ""
    }

    function continuePendingSubscriptionSwitch() {
        if (pendingSubscriptionSwitchUrl === "")
            return
        if (!auth.isLoggedIn) {
            cancelPendingSubscriptionSwitch()
            return
        }
        if (service.connectionTransitionActive || service.connectionCleanupRequired)
            return
        if (service.isConnected) {
            cancelPendingSubscriptionSwitch()
            return
        }
        let url = pendingSubscriptionSwitchUrl
        const id = pendingSubscriptionSwitchId
        cancelPendingSubscriptionSwitch()
        if (id !== "")
            url = Values.textOf(subscribeHandler.subscriptionUrlForIdString(id))
        if (url === "") {
            showMessage(Translations.t("subscription_verify_failed_title"), Translations.t("subscription_verify_failed_message"))
            return
        }
        connectWithPrivilegeCheck(url, function () { return connectSubscriptionNow(url, id) })
    }

    function connectSubscriptionNow(subscriptionUrl, subscriptionId) {
        if (!auth.isLoggedIn || Values.textOf(subscriptionUrl) === "" || service.isConnected || service.connectionTransitionActive)
            return false
        return connectStep(subscriptionUrl, subscriptionId, function (url) {
            cancelPendingSubscriptionSwitch()
            return service.selectSubscription(url)
        }, cancelPendingSubscriptionSwitch) !== ""
    }

    // The connect step of every path: resolve the subscription (its id wins over a URL that may
    // have gone stale), retry a pending clean-up first, check that the subscription can be used,
    // select it with select(url) and start the connection. Without select it stops after the
    // check. rejected() runs before the reason is shown; usabilityById checks by the id string.
    // Returns the resolved URL, or "" when it stopped.
    function connectStep(subscriptionUrl, subscriptionId, select, rejected, usabilityById) {
        const id = Values.textOf(subscriptionId)
        const url = id !== "" ? Values.textOf(subscribeHandler.subscriptionUrlForIdString(id)) : Values.textOf(subscriptionUrl)
        const reject = function (issue) {
            if (rejected)
                rejected()
            showSubscriptionConnectionIssue(issue)
            return ""
        }
        if (url === "")
            return reject("subscription_verify_failed")
        if (service.connectionCleanupRequired) {
            queuePendingSubscriptionSwitch(url)
            service.forceDisconnect("cleanup_retry")
            return url
        }
        const issue = Values.textOf(usabilityById === true
            ? subscribeHandler.connectionUsabilityIssueForSubscriptionIdString(url, id)
            : subscribeHandler.connectionUsabilityIssueForSubscription(url))
        if (issue !== "")
            return reject(issue)
        if (!select)
            return url
        if (!select(url)) {
            showNoAvailableRoute()
            return ""
        }
        if (!service.isConnected)
            service.ToggleConnection()
        return url
    }

    function connectionBlocked() {
        return !auth.isLoggedIn || service.isConnected || service.connectionTransitionActive
            || service.connectionCleanupRequired
    }

    function connectWithPrivilegeCheck(subUrl, connectAction, selectedTag, selectedAutoRoute) {
        if (connectionBlocked())
            return
        if (!appConfig.tunEnabled || service.hasPrivileges) {
            clearPendingPrivilegeConnection(false)
            applyTunnelModeAndConnect(connectAction)
            return
        }
        pendingConnectSubscriptionUrl = Values.textOf(subUrl)
        pendingConnectSubscriptionId = Values.textOf(subscribeHandler.subscriptionIdStringForUrl(subUrl))
        pendingConnectTag = Values.textOf(selectedTag)
        pendingConnectAutoRoute = selectedAutoRoute === true
        if (service.requiresPasswordInput) {
            pendingConnectAction = connectAction
            elevationDialog.open()
            return
        }
        service.preparePendingConnection(subUrl, pendingConnectTag, pendingConnectAutoRoute)
        const granted = service.requestPrivileges()
        if (granted && service.hasPrivileges) {
            clearPendingPrivilegeConnection(false)
            applyTunnelModeAndConnect(connectAction)
        } else if (!granted) {
            clearPendingPrivilegeConnection(false)
            // Staying silent would leave the user guessing why nothing connected.
            showMessage(Translations.t("admin_privileges_required"), Translations.t("elevation_failed_message"))
        }
        // Granted without rights here: the elevated instance has taken over and this one quits.
    }

    function applyTunnelModeAndConnect(connectAction) {
        if (connectionBlocked())
            return false
        const requested = appConfig.tunEnabled === true
        service.tunEnabled = requested
        if (service.tunEnabled !== requested) {
            service.recordConnectionFailurePopup("connect_preparation", "tunnel_mode_rejected")
            showMessage(Translations.t("vpn_connection_failed_title"), Translations.t("vpn_connection_failed_message"))
            return false
        }
        if (connectionBlocked())
            return false
        connectAction()
        return true
    }

    // The password prompt's Submit: the connect step without selecting, then the privilege
    // request with the typed password; success continues the pending connection here.
    function submitPrivilegePassword(password) {
        if (connectionBlocked()) {
            elevationDialog.close()
            return
        }
        const url = connectStep(pendingConnectSubscriptionUrl, pendingConnectSubscriptionId, null,
                                dropPendingPrivilegeConnection, true)
        if (url === "")
            return
        service.preparePendingConnection(url, pendingConnectTag, pendingConnectAutoRoute)
        if (service.requestPrivilegesWithPassword(password)) {
            const action = pendingConnectAction
            const continueHere = service.hasPrivileges
            elevationDialog.preservePendingConnectionOnClose = !continueHere
            elevationDialog.close()
            if (continueHere && action)
                applyTunnelModeAndConnect(action)
            return
        }
        elevationDialog.rejectPassword(Translations.t("auth_failed"))
    }

    function dropPendingPrivilegeConnection() {
        pendingConnectAction = null
        pendingConnectSubscriptionUrl = ""
        pendingConnectSubscriptionId = ""
        service.clearPendingConnection()
        elevationDialog.close()
    }

    function clearPendingPrivilegeConnection(preserveForRelaunch) {
        pendingConnectAction = null
        pendingConnectSubscriptionUrl = ""
        pendingConnectSubscriptionId = ""
        pendingConnectTag = ""
        pendingConnectAutoRoute = false
        if (preserveForRelaunch !== true)
            service.clearPendingConnection()
    }

    function showSubscriptionConnectionIssue(issue) {
        const code = Values.textOf(issue)
        if (code === "")
            return false
        if (code === "no_remaining_traffic") {
            showNoRemainingTraffic()
            return true
        }
        const known = ["subscription_expired", "subscription_changed", "subscription_unavailable", "subscription_verify_failed"]
        const key = known.indexOf(code) >= 0 ? code : "subscription_verify_failed"
        showMessage(Translations.t(key + "_title"), Translations.t(key + "_message"))
        return true
    }

    function showNoRemainingTraffic() {
        noRemainingTrafficDialog.open()
    }

    function showNoAvailableRoute() {
        showMessage(Translations.t("no_available_route_title"), Translations.t("no_available_route_message"))
    }

    // Loading, refresh and free-plan claim

    function ensureSubscriptionsLoaded() {
        if (!auth.isLoggedIn || auth.isInitializing || subscribeHandler.hasFetchedNodes) {
            pendingInitialSubscriptionLoad = false
            deferredSubscriptionRefreshTimer.stop()
            return
        }
        pendingInitialSubscriptionLoad = true
        deferredSubscriptionRefreshTimer.restart()
    }

    function performSubscriptionRefresh() {
        if (!auth.isLoggedIn) {
            pendingInitialSubscriptionLoad = false
            return
        }
        subscribeHandler.fetchNodes()
    }

    function manualRefreshSubscriptions() {
        if (!auth.isLoggedIn || manualRefreshInProgress || connectionTransitionInProgress)
            return
        manualRefreshInProgress = true
        suppressNextFetchFailure = false
        pendingInitialSubscriptionLoad = false
        Qt.callLater(function () {
            if (manualRefreshInProgress && !subscribeHandler.fetchNodes())
                manualRefreshInProgress = false
        })
    }

    function handleEmptyStateAction(allowDisconnect) {
        if (service.isDisconnecting)
            return
        if (service.isConnecting) {
            service.forceDisconnect("user_cancel_start")
            return
        }
        if (allowDisconnect === true && service.isConnected) {
            service.forceDisconnect("user_disconnect")
            return
        }
        if (service.connectionCleanupRequired) {
            service.forceDisconnect("cleanup_retry")
            return
        }
        if (showingSubscriptionLoadingState)
            return
        if (accountStateUnknown)
            manualRefreshSubscriptions()
        else if (auth.isLoggedIn)
            openStoreRequested()
        else
            loginRequested()
    }

    function claimFreePlan() {
        if (claimFreeInProgress)
            return
        if (!auth.isLoggedIn) {
            loginRequested()
            return
        }
        claimFreeInProgress = true
        if (!subscribeHandler.claimFreeSubscription())
            claimFreeInProgress = false
    }

    function formatClaimRemaining(seconds) {
        const remaining = Math.max(0, Number(seconds) || 0)
        const totalMinutes = Math.max(1, Math.ceil(remaining / 60))
        const hours = Math.floor(totalMinutes / 60)
        const minutes = totalMinutes % 60
        if (hours > 0 && minutes === 0)
            return Translations.format(Translations.t("free_plan_claim_wait_hours_only"), hours)
        if (hours > 0)
            return Translations.format(Translations.t("free_plan_claim_wait_hours"), hours, minutes)
        return Translations.format(Translations.t("free_plan_claim_wait_minutes"), minutes)
    }

    function showClaimFlash(success, title, message) {
        if (success)
            claimFlash.showSuccess(title, message)
        else
            claimFlash.showError(title, message)
    }

    function showFetchFailure(error) {
        const key = Translations.errorKey(error)
        const message = key !== "" ? Translations.t(key) : Translations.translateError(error)
        if (key === "error_auth_expired") {
            fetchErrorMessage = ""
            showClaimFlash(false, Translations.t("error_auth_expired_title"), message)
        } else if (key === "error_timeout" || key === "error_connection") {
            fetchErrorMessage = ""
            showClaimFlash(false, Translations.t("error_connection_restart_title"), Translations.t("error_connection_restart_message"))
        } else {
            fetchErrorMessage = message
        }
    }

    // The route picker closes from here too (a store choice, a transition, a sign-out).
    function closeNodePicker() {
        nodePickerOpen = false
    }

    // Reactions

    onActiveChanged: {
        if (active && auth.isLoggedIn && !auth.isInitializing) {
            ensureSubscriptionsLoaded()
        } else if (!active) {
            deferredSubscriptionRefreshTimer.stop()
            pendingInitialSubscriptionLoad = false
        }
    }

    Connections {
        target: auth
        function onIsLoggedInChanged() {
            if (auth.isLoggedIn)
                return
            homeFlow.cancelPendingSubscriptionSwitch()
            homeFlow.clearPendingPrivilegeConnection(false)
            elevationDialog.close()
            homeFlow.closeNodePicker()
            homeFlow.pendingInitialSubscriptionLoad = false
            homeFlow.manualRefreshInProgress = false
            homeFlow.claimFreeInProgress = false
            homeFlow.fetchErrorMessage = ""
            homeFlow.subscriptionFetchFailed = false
            homeFlow.connectedSubscriptionSnapshot = ({})
        }
    }

    Connections {
        target: subscribeHandler
        function onFetchFailed(error) {
            homeFlow.pendingInitialSubscriptionLoad = false
            homeFlow.manualRefreshInProgress = false
            if (auth.isLoggedIn && !subscribeHandler.hasFetchedNodes)
                homeFlow.subscriptionFetchFailed = true
            if (homeFlow.suppressNextFetchFailure) {
                homeFlow.suppressNextFetchFailure = false
                return
            }
            homeFlow.showFetchFailure(error)
        }
        function onNodesFetched() {
            homeFlow.pendingInitialSubscriptionLoad = false
            homeFlow.manualRefreshInProgress = false
            homeFlow.suppressNextFetchFailure = false
            homeFlow.fetchErrorMessage = ""
            homeFlow.subscriptionFetchFailed = false
            homeFlow.updateConnectedSubscriptionSnapshot()
        }
        function onSubscriptionsChanged() {
            homeFlow.subscriptionDataRevision += 1
            homeFlow.updateConnectedSubscriptionSnapshot()
        }
        function onFreeSubscriptionClaimed() {
            homeFlow.claimFreeInProgress = false
            homeFlow.showClaimFlash(true, Translations.t("free_plan_claimed_title"), Translations.t("free_plan_claimed_message"))
        }
        function onFreeSubscriptionClaimUnavailable(remainingSeconds) {
            homeFlow.claimFreeInProgress = false
            homeFlow.showClaimFlash(false, Translations.t("free_plan_claim_unavailable_title"),
                                             Number(remainingSeconds) > 0 ? homeFlow.formatClaimRemaining(remainingSeconds)
                                                                          : Translations.t("free_plan_claim_unavailable"))
        }
        function onFreeSubscriptionClaimFailed(error) {
            homeFlow.claimFreeInProgress = false
            const key = Translations.errorKey(error)
            if (key === "error_timeout" || key === "error_connection")
                homeFlow.showClaimFlash(false, Translations.t("error_connection_restart_title"),
                                                 Translations.t("error_connection_restart_message"))
            else if (key === "error_auth_expired")
                homeFlow.showClaimFlash(false, Translations.t("error_auth_expired_title"), Translations.t("error_auth_expired"))
            else
                homeFlow.showClaimFlash(false, Translations.t("free_plan_claim_failed_title"), Translations.translateError(error))
        }
    }

    Connections {
        target: service
        function onIsConnectedChanged() {
            homeFlow.updateConnectedSubscriptionSnapshot()
            if (homeFlow.pendingSubscriptionSwitchUrl !== "")
                Qt.callLater(homeFlow.continuePendingSubscriptionSwitch)
        }
        function onConnectedSubscriptionChanged() {
            homeFlow.updateConnectedSubscriptionSnapshot()
        }
        function onConnectionTransitionChanged() {
            if (service.connectionTransitionActive)
                homeFlow.closeNodePicker()
            if (homeFlow.pendingSubscriptionSwitchUrl !== "")
                Qt.callLater(homeFlow.continuePendingSubscriptionSwitch)
        }
        function onConnectionFailed(error) {
            if (!service.connectionCleanupRequired)
                homeFlow.cancelPendingSubscriptionSwitch()
        }
    }

    // The connect flow's prompts, the claim notice and the deferred first load

    PasswordDialog {
        id: elevationDialog
        parent: homeFlow
        onAboutToHide: homeFlow.clearPendingPrivilegeConnection(preservePendingConnectionOnClose)
        onSubmitted: function (password) { homeFlow.submitPrivilegePassword(password) }
    }

    StoreChoiceDialog {
        id: noRemainingTrafficDialog
        objectName: "noRemainingTrafficDialog"
        parent: homeFlow
        namePrefix: "noRemainingTraffic"
        titleText: Translations.t("no_remaining_traffic_title")
        messageText: Translations.t("no_remaining_traffic_message")
        onStoreChosen: {
            homeFlow.closeNodePicker()
            homeFlow.openStoreRequested()
        }
    }

    FlashMessage {
        id: claimFlash
        objectName: "claimFlash"
        anchors.horizontalCenter: parent.horizontalCenter
        z: 80
    }

    Timer {
        id: deferredSubscriptionRefreshTimer
        objectName: "deferredSubscriptionRefreshTimer"
        interval: 280
        repeat: false
        onTriggered: {
            if (homeFlow.active)
                homeFlow.performSubscriptionRefresh()
            else
                homeFlow.pendingInitialSubscriptionLoad = false
        }
    }
}
