import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The home page: one subscription card with its connect control and route entry, or the
// empty state; the route picker sheet; the privilege prompts; the subscription loading,
// refresh and free-plan claim. It talks to the backend only through the context objects
// and leaves navigation to its host.
Item {
    id: subscriptionsPage
    objectName: "subscriptionsPage"

    // Host inputs
    property bool active: false
    property bool suppressNextFetchFailure: false

    // Loading, claim and error state
    property bool pendingInitialSubscriptionLoad: false
    property bool manualRefreshInProgress: false
    property bool claimFreeInProgress: false
    property string fetchErrorMessage: ""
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

    // Route picker
    property bool nodePickerOpen: false
    property bool routeSwitchInProgress: false
    property int nodePickerSubscriptionIndex: -1
    property string nodePickerSubscriptionUrl: ""
    property string nodePickerSubscriptionId: ""
    property string nodePickerSubscriptionTier: ""
    readonly property bool nodePickerFreeTier: nodePickerSubscriptionTier === "free"
    property var nodePickerNodes: []
    property string nodePickerGroup: ""
    readonly property var nodePickerGroups: routeGroupsForNodes(nodePickerNodes)
    readonly property var nodePickerVisibleNodes: {
        const group = nodePickerGroup
        return (nodePickerNodes || []).filter(function (node) { return textOf(node.section) === group })
    }

    readonly property bool connectionTransitionInProgress: service.connectionTransitionActive
    readonly property bool hasConnectedSubscriptionSnapshot: service.isConnected
        && subscriptionMatchesConnected(textOf(connectedSubscriptionSnapshot.url), textOf(connectedSubscriptionSnapshot.id_string))
    readonly property bool hasDisplaySubscription: subscribeHandler.subscriptionCount > 0 || hasConnectedSubscriptionSnapshot
    readonly property bool showingSubscriptionLoadingState: auth.isLoggedIn
        && (auth.isInitializing || manualRefreshInProgress || pendingInitialSubscriptionLoad
            || (subscribeHandler.isLoading && !subscribeHandler.hasFetchedNodes && !manualRefreshInProgress))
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

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    // Displayed subscription

    function subscriptionMatchesConnected(subscriptionUrl, subscriptionId) {
        if (!service.isConnected)
            return false
        const connectedId = textOf(service.connectedSubscriptionIdString)
        const id = textOf(subscriptionId)
        if (connectedId !== "" && id !== "")
            return connectedId === id
        const connectedUrl = textOf(service.connectedSubscription)
        return connectedUrl !== "" && connectedUrl === textOf(subscriptionUrl)
    }

    function subscriptionIndexForIdentity(subscriptionUrl, subscriptionId) {
        const url = textOf(subscriptionUrl)
        const id = textOf(subscriptionId)
        if (url === "" && id === "")
            return -1
        const count = subscribeHandler.subscriptionCount
        for (let i = 0; i < count; ++i) {
            const candidate = subscribeHandler.getSubscription(i)
            if (id !== "" ? textOf(candidate.id_string) === id : textOf(candidate.url) === url)
                return i
        }
        return -1
    }

    function updateConnectedSubscriptionSnapshot() {
        if (!service.isConnected || textOf(service.connectedSubscription) === "") {
            connectedSubscriptionSnapshot = ({})
            return
        }
        const index = subscriptionIndexForIdentity(service.connectedSubscription, service.connectedSubscriptionIdString)
        if (index < 0)
            return
        const data = subscribeHandler.getSubscription(index)
        if (textOf(data.url) !== "")
            connectedSubscriptionSnapshot = data
    }

    function displaySubscriptionIndex() {
        if (service.isConnected && textOf(service.connectedSubscription) !== "") {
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
        const url = textOf(subscriptionUrl)
        if (!auth.isLoggedIn || url === "" || service.connectionTransitionActive)
            return false
        if (service.connectionCleanupRequired) {
            queuePendingSubscriptionSwitch(url)
            service.forceDisconnect("cleanup_retry")
            return true
        }
        if (!service.isConnected) {
            const id = textOf(subscribeHandler.subscriptionIdStringForUrl(url))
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
        pendingSubscriptionSwitchUrl = textOf(subscriptionUrl)
        pendingSubscriptionSwitchId = textOf(subscribeHandler.subscriptionIdStringForUrl(subscriptionUrl))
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
            url = textOf(subscribeHandler.subscriptionUrlForIdString(id))
        if (url === "") {
            showMessage(Translations.t("subscription_verify_failed_title"), Translations.t("subscription_verify_failed_message"))
            return
        }
        connectWithPrivilegeCheck(url, function () { return connectSubscriptionNow(url, id) })
    }

    function connectSubscriptionNow(subscriptionUrl, subscriptionId) {
        if (!auth.isLoggedIn || textOf(subscriptionUrl) === "" || service.isConnected || service.connectionTransitionActive)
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
        const id = textOf(subscriptionId)
        const url = id !== "" ? textOf(subscribeHandler.subscriptionUrlForIdString(id)) : textOf(subscriptionUrl)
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
        const issue = textOf(usabilityById === true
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
        pendingConnectSubscriptionUrl = textOf(subUrl)
        pendingConnectSubscriptionId = textOf(subscribeHandler.subscriptionIdStringForUrl(subUrl))
        pendingConnectTag = textOf(selectedTag)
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
        const code = textOf(issue)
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
        if (auth.isLoggedIn)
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
            return Translations.t("free_plan_claim_wait_hours_only").replace("%1", hours)
        if (hours > 0)
            return Translations.t("free_plan_claim_wait_hours").replace("%1", hours).replace("%2", minutes)
        return Translations.t("free_plan_claim_wait_minutes").replace("%1", minutes)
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

    // Route picker

    function nodePickerUsesLiveProxySnapshot() {
        return service.isConnected && subscriptionMatchesConnected(nodePickerSubscriptionUrl, nodePickerSubscriptionId)
    }

    function loadNodePickerNodes() {
        nodePickerNodes = nodePickerUsesLiveProxySnapshot()
            ? subscribeHandler.getNodesForAvailableTags(nodePickerSubscriptionIndex, service.proxyTags)
            : subscribeHandler.getNodes(nodePickerSubscriptionIndex)
    }

    function openNodePicker(subscriptionIndex, subscriptionUrl) {
        if (connectionTransitionInProgress)
            return
        if (presentationSource)
            presentationSource.ensureLoaded()
        if (subscriptionIndex < 0) {
            showMessage(Translations.t("subscription_verify_failed_title"), Translations.t("subscription_verify_failed_message"))
            return
        }
        nodePickerSubscriptionIndex = subscriptionIndex
        nodePickerSubscriptionUrl = textOf(subscriptionUrl)
        nodePickerSubscriptionId = textOf(subscribeHandler.getSubscription(subscriptionIndex).id_string)
        nodePickerSubscriptionTier = textOf(subscribeHandler.subscriptionTier(subscriptionIndex))
        loadNodePickerNodes()
        nodePickerGroup = ""
        if (nodePickerUsesLiveProxySnapshot()) {
            if (!service.autoRoute)
                nodePickerGroup = textOf(subscribeHandler.routeGroupForTag(service.selectedProxy).groupId)
        } else if (!subscribeHandler.rememberedAutoForSubscription(nodePickerSubscriptionUrl)) {
            const cluster = textOf(subscribeHandler.rememberedClusterForSubscription(nodePickerSubscriptionUrl))
            const row = nodePickerNodes.find(function (node) { return textOf(node.name) === cluster })
            if (row)
                nodePickerGroup = textOf(row.section)
        }
        reconcileNodePickerGroup()
        nodePickerOpen = true
        Qt.callLater(resetNodePickerGroupView)
    }

    function closeNodePicker() {
        nodePickerOpen = false
    }

    function clearNodePicker() {
        nodePickerSubscriptionUrl = ""
        nodePickerSubscriptionId = ""
        nodePickerSubscriptionTier = ""
        nodePickerNodes = []
        closeNodePicker()
    }

    function refreshNodePickerModel() {
        if (!nodePickerOpen)
            return
        if (!auth.isLoggedIn) {
            clearNodePicker()
            return
        }
        const count = subscribeHandler.subscriptionCount
        if (count <= 0) {
            clearNodePicker()
            showSubscriptionConnectionIssue("subscription_verify_failed")
            return
        }
        let index = nodePickerSubscriptionIndex
        if (nodePickerSubscriptionUrl !== "" || nodePickerSubscriptionId !== "") {
            index = subscriptionIndexForIdentity(nodePickerSubscriptionUrl, nodePickerSubscriptionId)
            if (index < 0) {
                clearNodePicker()
                showSubscriptionConnectionIssue("subscription_verify_failed")
                return
            }
        }
        if (index < 0 || index >= count)
            index = 0
        const data = subscribeHandler.getSubscription(index)
        nodePickerSubscriptionIndex = index
        nodePickerSubscriptionUrl = textOf(data.url)
        nodePickerSubscriptionId = textOf(data.id_string)
        nodePickerSubscriptionTier = textOf(subscribeHandler.subscriptionTier(index))
        loadNodePickerNodes()
    }

    function routeGroupPresentation(group) {
        const source = presentationSource
        if (!source || !group)
            return ({})
        void source.revision
        const key = textOf(group.groupId) !== "" ? textOf(group.groupId) : textOf(group.section)
        const result = source.group(key, Translations.currentLanguage)
        return result ? result : ({})
    }

    function routeGroupOrder(group) {
        const presentation = routeGroupPresentation(group)
        if (presentation.order !== undefined && presentation.order !== null && presentation.order !== ""
                && isFinite(Number(presentation.order)))
            return Number(presentation.order)
        const section = textOf(group.section)
        return section === "vip" ? 20 : section === "standard" ? 2147483647 : 1000000
    }

    function routeGroupsForNodes(nodes) {
        const tabs = []
        const seen = {}
        for (const node of (nodes || [])) {
            const section = textOf(node.section)
            if (seen[section] !== undefined)
                continue
            seen[section] = tabs.length
            tabs.push({ record: node, position: tabs.length, order: routeGroupOrder(node) })
        }
        tabs.sort(function (a, b) { return (a.order - b.order) || (a.position - b.position) })
        return tabs.map(function (tab) { return tab.record })
    }

    function reconcileNodePickerGroup() {
        const groups = nodePickerGroups
        for (const group of groups) {
            if (textOf(group.section) === nodePickerGroup)
                return
        }
        nodePickerGroup = groups.length > 0 ? textOf(groups[0].section) : ""
    }

    function ensureNodePickerGroupVisible() {
        nodePickerPage.ensureCurrentGroupVisible()
    }

    function resetNodePickerGroupView() {
        nodePickerPage.resetView()
    }

    function routeGroupLabel(group) {
        if (!group)
            return ""
        const presentation = routeGroupPresentation(group)
        if (presentation.label)
            return textOf(presentation.label)
        if (textOf(group.groupId) === "group:res")
            return Translations.t("residential_route")
        if (textOf(group.groupTranslationKey) !== "")
            return Translations.t(group.groupTranslationKey)
        return textOf(group.groupLabel)
    }

    function routeGroupLabelForSection(section, nodes) {
        const row = (nodes || []).find(function (node) { return textOf(node.section) === textOf(section) })
        return row ? routeGroupLabel(row) : ""
    }

    function connectedRouteLabel(tier, tag) {
        if (textOf(tier) === "free")
            return Translations.t("auto_free_route")
        const group = subscribeHandler.routeGroupForTag(textOf(tag))
        if (textOf(group.groupTranslationKey) !== "")
            return routeGroupLabel(group)
        void subscriptionDataRevision
        const index = subscriptionIndexForIdentity(service.connectedSubscription, service.connectedSubscriptionIdString)
        const rows = nodePickerOpen && nodePickerUsesLiveProxySnapshot() ? nodePickerNodes
                   : index >= 0 ? subscribeHandler.getNodes(index) : []
        const label = routeGroupLabelForSection(group.groupId, rows)
        return label !== "" ? label : routeGroupLabel(group)
    }

    function connectedThroughOtherSubscription() {
        return service.isConnected && !subscriptionMatchesConnected(nodePickerSubscriptionUrl, nodePickerSubscriptionId)
    }

    function pickerSubscriptionExhausted() {
        return subscribeHandler.getSubscription(nodePickerSubscriptionIndex).has_remaining_traffic === false
    }

    function chooseAutomaticRoute() {
        if (connectedThroughOtherSubscription()) {
            showMessage(Translations.t("different_subscription"), Translations.t("different_subscription_msg"))
            return
        }
        if (service.isConnected && service.autoRoute) {
            closeNodePicker()
            return
        }
        if (pickerSubscriptionExhausted()) {
            showNoRemainingTraffic()
            closeNodePicker()
            return
        }
        const tag = textOf(nodePickerUsesLiveProxySnapshot()
            ? subscribeHandler.randomAvailableTagForSubscription(nodePickerSubscriptionIndex, service.proxyTags)
            : subscribeHandler.randomTagForSubscription(nodePickerSubscriptionIndex))
        finishRouteChoice(tag, true)
    }

    function chooseClusterRoute(node) {
        if (node.enabled === false) {
            showVipUpgradePrompt()
            return
        }
        if (connectedThroughOtherSubscription()) {
            showMessage(Translations.t("different_subscription"), Translations.t("different_subscription_msg"))
            return
        }
        const name = textOf(node.name)
        if (service.isConnected && !service.autoRoute
                && textOf(subscribeHandler.routeGroupForTag(service.selectedProxy).clusterKey) === name) {
            closeNodePicker()
            return
        }
        if (pickerSubscriptionExhausted()) {
            showNoRemainingTraffic()
            closeNodePicker()
            return
        }
        const tag = textOf(nodePickerUsesLiveProxySnapshot()
            ? subscribeHandler.randomAvailableTagForCluster(nodePickerSubscriptionIndex, name, service.proxyTags)
            : subscribeHandler.randomTagForCluster(nodePickerSubscriptionIndex, name))
        finishRouteChoice(tag, false)
    }

    function finishRouteChoice(tag, autoRoute) {
        if (tag === "") {
            showNoAvailableRoute()
            closeNodePicker()
        } else if (service.isConnected) {
            switchConnectedRoute(tag, autoRoute)
        } else {
            startNodePickerSelection(tag, autoRoute)
        }
    }

    function switchConnectedRoute(randomTag, autoRoute) {
        if (connectionTransitionInProgress || routeSwitchInProgress)
            return false
        routeSwitchInProgress = true
        let switched = false
        try {
            switched = autoRoute ? service.selectProxyAuto(randomTag) : service.selectProxy(randomTag)
        } finally {
            routeSwitchInProgress = false
        }
        if (!switched) {
            if (service.isConnected && !service.connectionTransitionActive && !service.connectionCleanupRequired) {
                service.recordConnectionFailurePopup("connected_route_switch", "route_switch_failed")
                showMessage(Translations.t("vpn_connection_failed_title"), Translations.t("vpn_connection_failed_message"))
            }
            return false
        }
        flashReconnect(nodePickerSubscriptionIndex)
        closeNodePicker()
        return true
    }

    function stageNodePickerSelection(randomTag, autoRoute) {
        if (connectionTransitionInProgress || service.connectionCleanupRequired || textOf(randomTag) === ""
                || nodePickerSubscriptionUrl === "")
            return false
        return service.selectSubscriptionRoute(nodePickerSubscriptionUrl, randomTag, autoRoute)
    }

    function startNodePickerSelection(randomTag, autoRoute) {
        if (connectionTransitionInProgress) {
            closeNodePicker()
            return
        }
        if (service.connectionCleanupRequired) {
            closeNodePicker()
            service.forceDisconnect("cleanup_retry")
            return
        }
        const subUrl = nodePickerSubscriptionUrl
        const subscriptionId = textOf(subscribeHandler.subscriptionIdStringForUrl(subUrl))
        if (!stageNodePickerSelection(randomTag, autoRoute)) {
            showNoAvailableRoute()
            closeNodePicker()
            return
        }
        closeNodePicker()
        const connectAction = function () {
            if (service.connectionTransitionActive)
                return
            connectStep(subUrl, subscriptionId, function (url) {
                return service.selectSubscriptionRoute(url, randomTag, autoRoute)
            })
        }
        connectWithPrivilegeCheck(subUrl, connectAction, randomTag, autoRoute)
    }

    function showVipUpgradePrompt() {
        vipUpgradeDialog.open()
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
    onNodePickerGroupsChanged: reconcileNodePickerGroup()
    onNodePickerGroupChanged: Qt.callLater(resetNodePickerGroupView)

    Connections {
        target: auth
        function onIsLoggedInChanged() {
            if (auth.isLoggedIn)
                return
            subscriptionsPage.cancelPendingSubscriptionSwitch()
            subscriptionsPage.clearPendingPrivilegeConnection(false)
            elevationDialog.close()
            subscriptionsPage.closeNodePicker()
            subscriptionsPage.pendingInitialSubscriptionLoad = false
            subscriptionsPage.manualRefreshInProgress = false
            subscriptionsPage.claimFreeInProgress = false
            subscriptionsPage.fetchErrorMessage = ""
            subscriptionsPage.connectedSubscriptionSnapshot = ({})
            subscriptionsPage.refreshNodePickerModel()
        }
    }

    Connections {
        target: subscribeHandler
        function onFetchFailed(error) {
            subscriptionsPage.pendingInitialSubscriptionLoad = false
            subscriptionsPage.manualRefreshInProgress = false
            if (subscriptionsPage.suppressNextFetchFailure) {
                subscriptionsPage.suppressNextFetchFailure = false
                return
            }
            subscriptionsPage.showFetchFailure(error)
        }
        function onNodesFetched() {
            subscriptionsPage.pendingInitialSubscriptionLoad = false
            subscriptionsPage.manualRefreshInProgress = false
            subscriptionsPage.suppressNextFetchFailure = false
            subscriptionsPage.fetchErrorMessage = ""
            subscriptionsPage.updateConnectedSubscriptionSnapshot()
            subscriptionsPage.refreshNodePickerModel()
        }
        function onSubscriptionsChanged() {
            subscriptionsPage.subscriptionDataRevision += 1
            subscriptionsPage.updateConnectedSubscriptionSnapshot()
            subscriptionsPage.refreshNodePickerModel()
        }
        function onFreeSubscriptionClaimed() {
            subscriptionsPage.claimFreeInProgress = false
            subscriptionsPage.showClaimFlash(true, Translations.t("free_plan_claimed_title"), Translations.t("free_plan_claimed_message"))
        }
        function onFreeSubscriptionClaimUnavailable(remainingSeconds) {
            subscriptionsPage.claimFreeInProgress = false
            subscriptionsPage.showClaimFlash(false, Translations.t("free_plan_claim_unavailable_title"),
                                             Number(remainingSeconds) > 0 ? subscriptionsPage.formatClaimRemaining(remainingSeconds)
                                                                          : Translations.t("free_plan_claim_unavailable"))
        }
        function onFreeSubscriptionClaimFailed(error) {
            subscriptionsPage.claimFreeInProgress = false
            const key = Translations.errorKey(error)
            if (key === "error_timeout" || key === "error_connection")
                subscriptionsPage.showClaimFlash(false, Translations.t("error_connection_restart_title"),
                                                 Translations.t("error_connection_restart_message"))
            else if (key === "error_auth_expired")
                subscriptionsPage.showClaimFlash(false, Translations.t("error_auth_expired_title"), Translations.t("error_auth_expired"))
            else
                subscriptionsPage.showClaimFlash(false, Translations.t("free_plan_claim_failed_title"), Translations.translateError(error))
        }
    }

    Connections {
        target: service
        function onIsConnectedChanged() {
            subscriptionsPage.updateConnectedSubscriptionSnapshot()
            if (subscriptionsPage.pendingSubscriptionSwitchUrl !== "")
                Qt.callLater(subscriptionsPage.continuePendingSubscriptionSwitch)
        }
        function onConnectedSubscriptionChanged() {
            subscriptionsPage.updateConnectedSubscriptionSnapshot()
        }
        function onConnectionTransitionChanged() {
            if (service.connectionTransitionActive)
                subscriptionsPage.closeNodePicker()
            if (subscriptionsPage.pendingSubscriptionSwitchUrl !== "")
                Qt.callLater(subscriptionsPage.continuePendingSubscriptionSwitch)
        }
        function onConnectionFailed(error) {
            if (!service.connectionCleanupRequired)
                subscriptionsPage.cancelPendingSubscriptionSwitch()
        }
    }

    // Content

    ColumnLayout {
        id: pageColumn
        objectName: "pageColumn"
        anchors.fill: parent
        spacing: 12

        Text {
            id: fetchErrorText
            objectName: "fetchErrorText"
            Layout.fillWidth: true
            visible: text !== ""
            text: subscriptionsPage.fetchErrorMessage
            textFormat: Text.PlainText
            color: Theme.dangerColor
            font.pixelSize: Theme.bodyFontSize
            wrapMode: Text.Wrap
        }

        ListView {
            id: subscriptionCardsList
            objectName: "subscriptionCardsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: subscriptionsPage.hasDisplaySubscription
            model: subscriptionsPage.hasDisplaySubscription ? 1 : 0
            clip: true
            spacing: 16
            delegate: SubscriptionCard {
                id: subscriptionCard
                dataRevision: subscriptionsPage.subscriptionDataRevision
                subscriptionIndex: {
                    void subscriptionsPage.subscriptionDataRevision
                    return subscriptionsPage.displaySubscriptionIndex()
                }
                subData: {
                    void subscriptionsPage.subscriptionDataRevision
                    void service.isConnected
                    void service.connectedSubscription
                    void subscriptionsPage.connectedSubscriptionSnapshot
                    return subscriptionsPage.displaySubscriptionData()
                }
                isActiveSubscription: service.isConnected
                    && subscriptionsPage.subscriptionMatchesConnected(subscriptionUrl, subscriptionsPage.textOf(subData.id_string))
                connectedRouteLabel: displayedConnected ? subscriptionsPage.connectedRouteLabel(subData.tier, service.selectedProxy) : ""
                transitionInProgress: subscriptionsPage.connectionTransitionInProgress
                heroPanelHeight: subscriptionsPage.heroPanelHeight
                summaryToHeroSpacing: subscriptionsPage.summaryToHeroSpacing
                summaryMinimumHeight: subscriptionsPage.subscriptionSummaryCardMinimumHeight
                accentSoftColor: subscriptionsPage.accentSoftColor
                accentShadowColor: subscriptionsPage.accentShadowColor
                successSoftColor: subscriptionsPage.successSoftColor
                successShadowColor: subscriptionsPage.successShadowColor
                onLoginRequested: subscriptionsPage.loginRequested()
                onStoreRequested: subscriptionsPage.openStoreRequested()
                onNoRemainingTraffic: subscriptionsPage.showNoRemainingTraffic()
                onNoAvailableRoute: subscriptionsPage.showNoAvailableRoute()
                onConnectRequested: function (url) { subscriptionsPage.startOrQueueSubscriptionConnection(url) }
                onRouteEntryRequested: function (index, url) { subscriptionsPage.openNodePicker(index, url) }

                Connections {
                    target: subscriptionsPage
                    function onReconnectFlashRequested(subscriptionIndex) {
                        if (subscriptionIndex === subscriptionCard.subscriptionIndex)
                            subscriptionCard.flashReconnect()
                    }
                }
            }
        }

        EmptyState {
            id: emptyStateFlickable
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !subscriptionsPage.hasDisplaySubscription
            active: subscriptionsPage.active
            claimFreeInProgress: subscriptionsPage.claimFreeInProgress
            transitionInProgress: subscriptionsPage.connectionTransitionInProgress
            heroPanelHeight: subscriptionsPage.heroPanelHeight
            summaryToHeroSpacing: subscriptionsPage.summaryToHeroSpacing
            summaryMinimumHeight: subscriptionsPage.subscriptionSummaryCardMinimumHeight
            accentSoftColor: subscriptionsPage.accentSoftColor
            accentShadowColor: subscriptionsPage.accentShadowColor
            onClaimFreeRequested: subscriptionsPage.claimFreePlan()
            onActionRequested: function (allowDisconnect) { subscriptionsPage.handleEmptyStateAction(allowDisconnect) }
        }
    }

    // Dialogs

    PasswordDialog {
        id: elevationDialog
        parent: subscriptionsPage
        onAboutToHide: subscriptionsPage.clearPendingPrivilegeConnection(preservePendingConnectionOnClose)
        onSubmitted: function (password) { subscriptionsPage.submitPrivilegePassword(password) }
    }

    StoreChoiceDialog {
        id: noRemainingTrafficDialog
        objectName: "noRemainingTrafficDialog"
        parent: subscriptionsPage
        namePrefix: "noRemainingTraffic"
        titleText: Translations.t("no_remaining_traffic_title")
        messageText: Translations.t("no_remaining_traffic_message")
        onStoreChosen: {
            subscriptionsPage.closeNodePicker()
            subscriptionsPage.openStoreRequested()
        }
    }

    StoreChoiceDialog {
        id: vipUpgradeDialog
        objectName: "vipUpgradeDialog"
        parent: subscriptionsPage
        namePrefix: "vipUpgrade"
        titleText: Translations.t("vip_route_locked_title")
        messageText: Translations.t("vip_route_locked_message")
        onStoreChosen: {
            subscriptionsPage.closeNodePicker()
            subscriptionsPage.openStoreRequested()
        }
    }

    FlashMessage {
        id: claimFlash
        objectName: "claimFlash"
        anchors.horizontalCenter: parent.horizontalCenter
        z: 80
    }

    RoutePickerSheet {
        id: nodePickerPage
        width: parent.width
        height: parent.height
        z: 30
        open: subscriptionsPage.nodePickerOpen
        inputBlocked: subscriptionsPage.routeSwitchInProgress
        transitionInProgress: subscriptionsPage.connectionTransitionInProgress
        freeTier: subscriptionsPage.nodePickerFreeTier
        subscriptionActive: service.isConnected
            && subscriptionsPage.subscriptionMatchesConnected(subscriptionsPage.nodePickerSubscriptionUrl,
                                                              subscriptionsPage.nodePickerSubscriptionId)
        groups: subscriptionsPage.nodePickerGroups
        currentGroup: subscriptionsPage.nodePickerGroup
        nodes: subscriptionsPage.nodePickerVisibleNodes
        labelFor: subscriptionsPage.routeGroupLabel
        presentationFor: subscriptionsPage.routeGroupPresentation
        onBackRequested: subscriptionsPage.closeNodePicker()
        onAutomaticChosen: subscriptionsPage.chooseAutomaticRoute()
        onClusterChosen: function (node) { subscriptionsPage.chooseClusterRoute(node) }
        onGroupChosen: function (section) { subscriptionsPage.nodePickerGroup = section }
    }

    PullToRefresh {
        id: pullToRefresh
        objectName: "pullToRefresh"
        anchors.fill: parent
        z: 70
        targetFlickable: subscriptionsPage.hasDisplaySubscription ? subscriptionCardsList : emptyStateFlickable
        enabled: subscriptionsPage.active && auth.isLoggedIn && !subscriptionsPage.nodePickerOpen
                 && !subscriptionsPage.claimFreeInProgress && !subscriptionsPage.connectionTransitionInProgress
                 && !subscriptionsPage.showingSubscriptionLoadingState
        refreshing: subscriptionsPage.manualRefreshInProgress && subscribeHandler.isLoading
        onRefreshRequested: subscriptionsPage.manualRefreshSubscriptions()
    }

    Timer {
        id: deferredSubscriptionRefreshTimer
        objectName: "deferredSubscriptionRefreshTimer"
        interval: 280
        repeat: false
        onTriggered: {
            if (subscriptionsPage.active)
                subscriptionsPage.performSubscriptionRefresh()
            else
                subscriptionsPage.pendingInitialSubscriptionLoad = false
        }
    }

    PageLoadingOverlay {
        id: loadingOverlay
        objectName: "loadingOverlay"
        active: subscriptionsPage.showingSubscriptionLoadingState
    }
}
