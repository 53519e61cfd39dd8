import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes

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
        let url = textOf(subscriptionUrl)
        const id = textOf(subscriptionId)
        if (!auth.isLoggedIn || url === "" || service.isConnected || service.connectionTransitionActive)
            return false
        if (id !== "") {
            url = textOf(subscribeHandler.subscriptionUrlForIdString(id))
            if (url === "") {
                showSubscriptionConnectionIssue("subscription_verify_failed")
                cancelPendingSubscriptionSwitch()
                return false
            }
        }
        if (service.connectionCleanupRequired) {
            queuePendingSubscriptionSwitch(url)
            service.forceDisconnect("cleanup_retry")
            return true
        }
        if (showSubscriptionConnectionIssue(textOf(subscribeHandler.connectionUsabilityIssueForSubscription(url)))) {
            cancelPendingSubscriptionSwitch()
            return false
        }
        cancelPendingSubscriptionSwitch()
        if (!service.selectSubscription(url)) {
            showNoAvailableRoute()
            return false
        }
        service.ToggleConnection()
        return true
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

    function clampTabPosition(position) {
        const scroller = routeGroupTabsScroll
        return Math.max(0, Math.min(position, Math.max(0, scroller.contentWidth - scroller.width)))
    }

    function ensureNodePickerGroupVisible() {
        const scroller = routeGroupTabsScroll
        for (let i = 0; i < routeGroupTabs.count; ++i) {
            const tab = routeGroupTabs.itemAt(i)
            if (!tab || textOf(tab.record.section) !== nodePickerGroup)
                continue
            let next = scroller.contentX
            if (tab.x < scroller.contentX)
                next = tab.x
            else if (tab.x + tab.width > scroller.contentX + scroller.width)
                next = tab.width > scroller.width ? tab.x : tab.x + tab.width - scroller.width
            scroller.contentX = clampTabPosition(next)
            return
        }
        scroller.contentX = 0
    }

    function resetNodePickerGroupView() {
        nodePickerList.positionViewAtBeginning()
        ensureNodePickerGroupVisible()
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
            let url = subUrl
            if (subscriptionId !== "") {
                url = textOf(subscribeHandler.subscriptionUrlForIdString(subscriptionId))
                if (url === "") {
                    showSubscriptionConnectionIssue("subscription_verify_failed")
                    return
                }
            }
            if (showSubscriptionConnectionIssue(textOf(subscribeHandler.connectionUsabilityIssueForSubscription(url))))
                return
            if (!service.selectSubscriptionRoute(url, randomTag, autoRoute)) {
                showNoAvailableRoute()
                return
            }
            if (!service.isConnected)
                service.ToggleConnection()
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
            delegate: subscriptionCardComponent
        }

        Flickable {
            id: emptyStateFlickable
            objectName: "emptyStateFlickable"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !subscriptionsPage.hasDisplaySubscription
            clip: true
            boundsBehavior: Flickable.DragOverBounds
            contentWidth: width
            // Always a pixel taller than the view, so it can be pulled to refresh.
            contentHeight: Math.max(height + 1, emptyStateContent.implicitHeight)

            ColumnLayout {
                id: emptyStateContent
                objectName: "emptyStateContent"
                width: emptyStateFlickable.width
                height: Math.max(emptyStateFlickable.height, implicitHeight)
                spacing: 12

                Rectangle {
                    id: freeTimeButton
                    objectName: "freeTimeButton"
                    readonly property bool hovered: freeTimeButtonHover.hovered
                    readonly property bool down: freeTimeButtonTap.pressed
                    Layout.fillWidth: true
                    Layout.preferredHeight: 56
                    radius: Theme.menuItemRadius
                    border.width: 1
                    border.color: Theme.hairlineColor
                    color: down || hovered ? Theme.activeBackgroundColor : Theme.hoverBackgroundColor
                    enabled: subscriptionsPage.active && !subscriptionsPage.claimFreeInProgress
                             && !subscriptionsPage.connectionTransitionInProgress
                    opacity: enabled ? 1.0 : 0.68
                    Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.Linear } }
                    Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.Linear } }
                    Accessible.role: Accessible.Button
                    Accessible.name: freeTimeLabel.text

                    HoverHandler {
                        id: freeTimeButtonHover
                        objectName: "freeTimeButtonHover"
                        cursorShape: freeTimeButton.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    }
                    TapHandler {
                        id: freeTimeButtonTap
                        objectName: "freeTimeButtonTap"
                        enabled: freeTimeButton.enabled
                        gesturePolicy: TapHandler.ReleaseWithinBounds
                        onTapped: subscriptionsPage.claimFreePlan()
                    }

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        spacing: 12
                        AppIcon {
                            Layout.preferredWidth: 26
                            Layout.preferredHeight: 26
                            Layout.alignment: Qt.AlignVCenter
                            source: "qrc:/icons/reward.svg"
                            tint: Theme.accentColor
                        }
                        Text {
                            id: freeTimeLabel
                            objectName: "freeTimeLabel"
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                            text: Translations.t(subscriptionsPage.claimFreeInProgress ? "processing" : "get_free_time")
                            color: Theme.textColor
                            font.pixelSize: Theme.bodyFontSize
                            font.weight: Theme.emphasisFontWeight
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                        }
                        AppIcon {
                            objectName: "freeTimeChevron"
                            visible: !subscriptionsPage.claimFreeInProgress
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 18
                            Layout.alignment: Qt.AlignVCenter
                            source: "qrc:/icons/chevron-right.svg"
                            tint: Theme.mutedTextColor
                        }
                        BusyIndicator {
                            objectName: "freeTimeBusy"
                            visible: subscriptionsPage.claimFreeInProgress
                            running: visible
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 18
                            Layout.alignment: Qt.AlignVCenter
                        }
                    }
                }

                SubscriptionSummaryCard {
                    id: noPlanSummaryCard
                    objectName: "noPlanSummaryCard"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignHCenter
                    Layout.minimumHeight: subscriptionsPage.subscriptionSummaryCardMinimumHeight
                    subscriptionData: ({})
                    isLoggedIn: auth.isLoggedIn
                    emptyActionEnabled: true
                    onEmptyActionRequested: subscriptionsPage.handleEmptyStateAction()
                }

                Rectangle {
                    id: emptyHeroContainer
                    objectName: "emptyHeroContainer"
                    readonly property int heroTopMargin: Math.max(0, subscriptionsPage.summaryToHeroSpacing - emptyStateContent.spacing)
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    implicitHeight: emptyHeroLayout.implicitHeight + heroTopMargin
                    color: "transparent"

                    ColumnLayout {
                        id: emptyHeroLayout
                        objectName: "emptyHeroLayout"
                        anchors.top: parent.top
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.topMargin: emptyHeroContainer.heroTopMargin
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        height: implicitHeight
                        spacing: 14

                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            Layout.fillHeight: false
                            spacing: 12

                            Item {
                                id: emptyHeroPanel
                                objectName: "emptyHeroPanel"
                                Layout.fillWidth: true
                                Layout.preferredHeight: subscriptionsPage.heroPanelHeight

                                HeroHalo {
                                    objectName: "emptyHeroHalo"
                                    anchors.centerIn: parent
                                    discColor: Theme.accentColor
                                    softColor: subscriptionsPage.accentSoftColor
                                    shadowColor: subscriptionsPage.accentShadowColor
                                }

                                Item {
                                    anchors.fill: parent
                                    anchors.margins: 8

                                    PowerControl {
                                        id: emptyPowerControl
                                        namePrefix: "emptyPower"
                                        anchors.centerIn: parent
                                        softColor: subscriptionsPage.accentSoftColor
                                        interactive: !service.isDisconnecting
                                        pointing: interactive
                                        accessibleName: emptyStatusText.text
                                        onActivated: {
                                            emptyPowerControl.pulse()
                                            subscriptionsPage.handleEmptyStateAction(true)
                                        }
                                    }

                                    Text {
                                        id: emptyStatusText
                                        objectName: "emptyStatusText"
                                        anchors.top: emptyPowerControl.bottom
                                        anchors.topMargin: 22
                                        width: parent.width
                                        horizontalAlignment: Text.AlignHCenter
                                        wrapMode: Text.Wrap
                                        color: Theme.textColor
                                        font.pixelSize: 18
                                        font.weight: Theme.emphasisFontWeight
                                        text: Translations.t(service.isDisconnecting ? "disconnecting_status"
                                                             : service.isConnecting ? "connecting_status"
                                                             : service.isConnected ? "connected_status"
                                                             : auth.isLoggedIn ? "no_purchased_subscription" : "not_logged_in")
                                    }
                                }
                            }

                            RoundedButton {
                                id: emptyNodeSelectorButton
                                objectName: "emptyNodeSelectorButton"
                                areaName: "emptyNodeSelectorArea"
                                readonly property bool shouldPromptLogin: !auth.isLoggedIn
                                // Grows past 208 rather than eliding its call to action.
                                Layout.preferredWidth: Math.min(emptyHeroLayout.width, Math.max(208, implicitWidth))
                                Layout.preferredHeight: 56
                                Layout.alignment: Qt.AlignHCenter
                                Layout.topMargin: 12
                                enabled: !subscriptionsPage.connectionTransitionInProgress
                                iconSource: shouldPromptLogin ? "qrc:/icons/lock.svg" : "qrc:/icons/store.svg"
                                label: Translations.t(shouldPromptLogin ? "sign_in_account" : "purchase_plan")
                                onClicked: subscriptionsPage.handleEmptyStateAction()
                            }
                        }
                    }
                }
            }
        }
    }

    // Dialogs

    Dialog {
        id: elevationDialog
        objectName: "elevationDialog"
        property string errorMessage: ""
        property bool preservePendingConnectionOnClose: false
        parent: subscriptionsPage
        anchors.centerIn: parent
        width: 400
        modal: true
        title: Translations.t("admin_privileges_required")

        onAboutToShow: {
            preservePendingConnectionOnClose = false
            passwordField.text = ""
            errorMessage = ""
        }
        onOpened: passwordField.forceActiveFocus()
        onAboutToHide: subscriptionsPage.clearPendingPrivilegeConnection(preservePendingConnectionOnClose)

        function dropPending() {
            subscriptionsPage.pendingConnectAction = null
            subscriptionsPage.pendingConnectSubscriptionUrl = ""
            subscriptionsPage.pendingConnectSubscriptionId = ""
            service.clearPendingConnection()
            close()
        }

        function submit() {
            if (subscriptionsPage.connectionBlocked()) {
                close()
                return
            }
            let url = subscriptionsPage.pendingConnectSubscriptionUrl
            const id = subscriptionsPage.pendingConnectSubscriptionId
            if (id !== "")
                url = subscriptionsPage.textOf(subscribeHandler.subscriptionUrlForIdString(id))
            if (url === "") {
                dropPending()
                subscriptionsPage.showSubscriptionConnectionIssue("subscription_verify_failed")
                return
            }
            const issue = subscriptionsPage.textOf(subscribeHandler.connectionUsabilityIssueForSubscriptionIdString(url, id))
            if (issue !== "") {
                dropPending()
                subscriptionsPage.showSubscriptionConnectionIssue(issue)
                return
            }
            service.preparePendingConnection(url, subscriptionsPage.pendingConnectTag, subscriptionsPage.pendingConnectAutoRoute)
            if (service.requestPrivilegesWithPassword(passwordField.text)) {
                const action = subscriptionsPage.pendingConnectAction
                const continueHere = service.hasPrivileges
                preservePendingConnectionOnClose = !continueHere
                close()
                if (continueHere && action)
                    subscriptionsPage.applyTunnelModeAndConnect(action)
                return
            }
            errorMessage = Translations.t("auth_failed")
            passwordField.text = ""
            passwordField.forceActiveFocus()
        }

        contentItem: ColumnLayout {
            spacing: 10
            Text {
                Layout.fillWidth: true
                text: Translations.t("privilege_explanation")
                wrapMode: Text.Wrap
                color: Theme.textColor
                font.pixelSize: Theme.bodyFontSize
            }
            TextField {
                id: passwordField
                objectName: "passwordField"
                Layout.fillWidth: true
                placeholderText: Translations.t("enter_password")
                echoMode: TextInput.Password
                Accessible.role: Accessible.EditableText
                Accessible.name: placeholderText
                onAccepted: if (text !== "") elevationDialog.submit()
            }
            Text {
                objectName: "elevationErrorText"
                Layout.fillWidth: true
                visible: elevationDialog.errorMessage !== ""
                text: elevationDialog.errorMessage
                color: "red"
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 10
                Button {
                    objectName: "elevationCancelButton"
                    text: Translations.t("cancel")
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    onClicked: elevationDialog.close()
                }
                Button {
                    objectName: "elevationSubmitButton"
                    text: Translations.t("submit")
                    highlighted: true
                    enabled: passwordField.text !== ""
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    onClicked: elevationDialog.submit()
                }
            }
        }
    }

    ChoiceDialog {
        id: noRemainingTrafficDialog
        objectName: "noRemainingTrafficDialog"
        namePrefix: "noRemainingTraffic"
        titleText: Translations.t("no_remaining_traffic_title")
        messageText: Translations.t("no_remaining_traffic_message")
        onStoreChosen: {
            subscriptionsPage.closeNodePicker()
            subscriptionsPage.openStoreRequested()
        }
    }

    ChoiceDialog {
        id: vipUpgradeDialog
        objectName: "vipUpgradeDialog"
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

    // Route picker sheet
    Rectangle {
        id: nodePickerPage
        objectName: "nodePickerPage"
        width: parent.width
        height: parent.height
        z: 30
        x: subscriptionsPage.nodePickerOpen ? 0 : 0.08 * width
        opacity: subscriptionsPage.nodePickerOpen ? 1 : 0
        visible: subscriptionsPage.nodePickerOpen || opacity > 0
        enabled: subscriptionsPage.nodePickerOpen
        color: Theme.contentBackgroundColor
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
        Behavior on x { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

        // Swallows every click while a blocking route switch runs.
        MouseArea {
            objectName: "nodePickerInputShield"
            anchors.fill: parent
            z: 100
            visible: subscriptionsPage.routeSwitchInProgress
            enabled: visible
            acceptedButtons: Qt.AllButtons
            preventStealing: true
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.topMargin: 24
            anchors.bottomMargin: 24
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 12
                Button {
                    id: nodePickerBackButton
                    objectName: "nodePickerBackButton"
                    Layout.preferredWidth: 46
                    Layout.preferredHeight: 46
                    flat: true
                    padding: 0
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: Translations.t("back")
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    background: Rectangle {
                        radius: Theme.menuItemRadius
                        color: nodePickerBackButton.pressed || nodePickerBackButton.hovered ? Theme.hoverBackgroundColor : "transparent"
                    }
                    contentItem: Item {
                        AppIcon {
                            anchors.centerIn: parent
                            source: "qrc:/icons/arrow-left.svg"
                            tint: Theme.iconColor
                        }
                    }
                    onClicked: subscriptionsPage.closeNodePicker()
                }
                Text {
                    objectName: "nodePickerTitle"
                    Layout.fillWidth: true
                    text: Translations.t("choose_country")
                    color: Theme.textColor
                    font.pixelSize: 28
                    font.weight: Theme.emphasisFontWeight
                    elide: Text.ElideRight
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.dividerColor
            }

            Rectangle {
                id: autoRouteRow
                objectName: "autoRouteRow"
                readonly property bool isActive: service.isConnected && service.autoRoute
                    && subscriptionsPage.subscriptionMatchesConnected(subscriptionsPage.nodePickerSubscriptionUrl,
                                                                      subscriptionsPage.nodePickerSubscriptionId)
                Layout.fillWidth: true
                Layout.minimumHeight: Theme.menuItemHeight
                Layout.preferredHeight: Theme.menuItemHeight
                radius: Theme.menuItemRadius
                enabled: !subscriptionsPage.connectionTransitionInProgress
                opacity: enabled ? 1.0 : 0.55
                color: isActive ? Theme.activeBackgroundColor : autoRouteArea.containsMouse ? Theme.hoverBackgroundColor : "transparent"

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    spacing: 14
                    AppIcon {
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: 22
                        Layout.alignment: Qt.AlignVCenter
                        source: "qrc:/icons/shuffle.svg"
                        tint: Theme.accentColor
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 2
                        Text {
                            id: autoRouteTitle
                            objectName: "autoRouteTitle"
                            Layout.fillWidth: true
                            text: Translations.t(subscriptionsPage.nodePickerFreeTier ? "auto_free_route" : "auto_route")
                            color: autoRouteRow.isActive ? Theme.accentColor : Theme.textColor
                            font.pixelSize: 15
                            font.weight: Theme.emphasisFontWeight
                            elide: Text.ElideRight
                        }
                        Text {
                            Layout.fillWidth: true
                            text: Translations.t("auto_route_subtitle")
                            color: Theme.mutedTextColor
                            font.pixelSize: Theme.metaFontSize
                            elide: Text.ElideRight
                        }
                    }
                    AppIcon {
                        objectName: "autoRouteCheck"
                        visible: autoRouteRow.isActive
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                        Layout.alignment: Qt.AlignVCenter
                        source: "qrc:/icons/check.svg"
                        tint: Theme.accentColor
                    }
                    AppIcon {
                        visible: !autoRouteRow.isActive
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        Layout.alignment: Qt.AlignVCenter
                        source: "qrc:/icons/chevron-right.svg"
                        tint: Theme.mutedTextColor
                    }
                }
                MouseArea {
                    id: autoRouteArea
                    objectName: "autoRouteArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: autoRouteRow.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    Accessible.role: Accessible.Button
                    Accessible.name: autoRouteTitle.text
                    Accessible.onPressAction: subscriptionsPage.chooseAutomaticRoute()
                    onClicked: subscriptionsPage.chooseAutomaticRoute()
                }
            }

            Item {
                id: routeGroupTabsBar
                objectName: "routeGroupTabsBar"
                readonly property bool hasOverflow: routeGroupTabsRow.implicitWidth > width + 1
                readonly property int scrollButtonWidth: 44
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                visible: subscriptionsPage.nodePickerGroups.length > 0

                Flickable {
                    id: routeGroupTabsScroll
                    objectName: "routeGroupTabs"
                    anchors.fill: parent
                    anchors.leftMargin: routeGroupTabsBar.hasOverflow ? routeGroupTabsBar.scrollButtonWidth + 6 : 0
                    anchors.rightMargin: routeGroupTabsBar.hasOverflow ? routeGroupTabsBar.scrollButtonWidth + 6 : 0
                    clip: true
                    contentWidth: routeGroupTabsRow.implicitWidth
                    contentHeight: height
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.DragOverBounds
                    ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AlwaysOff }
                    onWidthChanged: Qt.callLater(subscriptionsPage.ensureNodePickerGroupVisible)

                    WheelHandler {
                        objectName: "routeGroupTabsWheel"
                        enabled: routeGroupTabsScroll.contentWidth > routeGroupTabsScroll.width
                        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                        onWheel: function (event) {
                            const delta = event.pixelDelta.x !== 0 ? event.pixelDelta.x
                                        : event.pixelDelta.y !== 0 ? event.pixelDelta.y
                                        : event.angleDelta.x !== 0 ? event.angleDelta.x / 2
                                        : event.angleDelta.y / 2
                            routeGroupTabsScroll.contentX = subscriptionsPage.clampTabPosition(routeGroupTabsScroll.contentX - delta)
                            event.accepted = true
                        }
                    }

                    Row {
                        id: routeGroupTabsRow
                        objectName: "routeGroupTabsRow"
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        onImplicitWidthChanged: Qt.callLater(subscriptionsPage.ensureNodePickerGroupVisible)

                        Repeater {
                            id: routeGroupTabs
                            objectName: "routeGroupTabsRepeater"
                            model: subscriptionsPage.nodePickerGroups
                            onCountChanged: Qt.callLater(subscriptionsPage.ensureNodePickerGroupVisible)

                            delegate: Button {
                                id: routeGroupTab
                                required property var modelData
                                readonly property var record: modelData
                                readonly property string section: subscriptionsPage.textOf(record.section)
                                readonly property bool selected: section === subscriptionsPage.nodePickerGroup
                                readonly property bool accentedGroup: section !== "standard"
                                readonly property var presentation: subscriptionsPage.routeGroupPresentation(record)
                                readonly property string emoji: subscriptionsPage.textOf(presentation.emoji)
                                objectName: "routeGroupTab-" + section
                                implicitWidth: tabContent.implicitWidth + 32
                                height: 42
                                leftPadding: 16
                                rightPadding: 16
                                hoverEnabled: true
                                focusPolicy: Qt.TabFocus
                                Accessible.role: Accessible.PageTab
                                Accessible.name: tabLabel.text
                                HoverHandler { cursorShape: routeGroupTab.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
                                background: Rectangle {
                                    radius: Theme.menuItemRadius
                                    color: routeGroupTab.selected ? Theme.activeBackgroundColor
                                         : routeGroupTab.pressed || routeGroupTab.hovered ? Theme.hoverBackgroundColor : "transparent"
                                }
                                contentItem: Item {
                                    implicitWidth: tabContent.implicitWidth
                                    implicitHeight: tabContent.implicitHeight
                                    Row {
                                        id: tabContent
                                        anchors.centerIn: parent
                                        spacing: 8
                                        AppIcon {
                                            visible: routeGroupTab.emoji === ""
                                            width: 18
                                            height: 18
                                            anchors.verticalCenter: parent.verticalCenter
                                            source: routeGroupTab.section === "vip" ? "qrc:/icons/crown.svg"
                                                  : routeGroupTab.section === "group:res" ? "qrc:/icons/home.svg" : "qrc:/icons/globe.svg"
                                            tint: Theme.presentationColor(routeGroupTab.presentation,
                                                                          routeGroupTab.accentedGroup ? Theme.accentColor : Theme.mutedTextColor)
                                        }
                                        EmojiIcon {
                                            objectName: "routeGroupTabEmoji"
                                            visible: routeGroupTab.emoji !== ""
                                            width: 22
                                            height: 22
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: routeGroupTab.emoji
                                            color: Theme.textColor
                                            font.pixelSize: 18
                                        }
                                        Text {
                                            id: tabLabel
                                            objectName: "routeGroupTabLabel"
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: subscriptionsPage.routeGroupLabel(routeGroupTab.record)
                                            textFormat: Text.PlainText
                                            color: Theme.presentationColor(routeGroupTab.presentation,
                                                                           routeGroupTab.accentedGroup ? Theme.accentColor : Theme.textColor)
                                            font.pixelSize: 15
                                            font.weight: Theme.emphasisFontWeight
                                        }
                                    }
                                }
                                onClicked: subscriptionsPage.nodePickerGroup = section
                                onVisualFocusChanged: {
                                    if (visualFocus)
                                        routeGroupTabsScroll.contentX = subscriptionsPage.clampTabPosition(
                                            x - Math.max(0, routeGroupTabsScroll.width - width) / 2)
                                }
                            }
                        }
                    }
                }

                Repeater {
                    model: 2
                    delegate: Button {
                        id: scrollButton
                        required property int index
                        readonly property bool forward: index === 1
                        objectName: forward ? "routeGroupsNext" : "routeGroupsPrevious"
                        x: forward ? routeGroupTabsBar.width - width : 0
                        anchors.verticalCenter: parent.verticalCenter
                        width: routeGroupTabsBar.scrollButtonWidth
                        height: 42
                        padding: 0
                        flat: true
                        visible: routeGroupTabsBar.hasOverflow
                        enabled: forward ? routeGroupTabsScroll.contentX < routeGroupTabsScroll.contentWidth - routeGroupTabsScroll.width - 1
                                         : routeGroupTabsScroll.contentX > 1
                        hoverEnabled: enabled
                        focusPolicy: Qt.TabFocus
                        Accessible.role: Accessible.Button
                        Accessible.name: Translations.t(forward ? "next_groups" : "previous_groups")
                        HoverHandler { cursorShape: scrollButton.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
                        background: Rectangle {
                            radius: Theme.menuItemRadius
                            color: scrollButton.enabled && (scrollButton.pressed || scrollButton.hovered || scrollButton.visualFocus)
                                   ? Theme.hoverBackgroundColor : "transparent"
                        }
                        contentItem: Item {
                            AppIcon {
                                anchors.centerIn: parent
                                width: 16
                                height: 16
                                rotation: scrollButton.forward ? 0 : 180
                                source: "qrc:/icons/chevron-right.svg"
                                tint: scrollButton.enabled ? Theme.accentColor : Theme.iconDisabledColor
                            }
                        }
                        onClicked: {
                            routeGroupTabsScroll.cancelFlick()
                            const step = Math.max(80, routeGroupTabsScroll.width * 0.75)
                            routeGroupTabsScroll.contentX = subscriptionsPage.clampTabPosition(
                                routeGroupTabsScroll.contentX + (forward ? step : -step))
                        }
                    }
                }
            }

            ListView {
                id: nodePickerList
                objectName: "routeCountryList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 4
                boundsBehavior: Flickable.DragOverBounds
                model: subscriptionsPage.nodePickerVisibleNodes

                delegate: Rectangle {
                    id: nodePickerRow
                    objectName: "nodePickerRow"
                    required property var modelData
                    readonly property var node: modelData
                    readonly property string nodeName: subscriptionsPage.textOf(node.name)
                    readonly property bool pickerSubscriptionActive: service.isConnected
                        && subscriptionsPage.subscriptionMatchesConnected(subscriptionsPage.nodePickerSubscriptionUrl,
                                                                          subscriptionsPage.nodePickerSubscriptionId)
                    readonly property string activeCluster: pickerSubscriptionActive
                        ? subscriptionsPage.textOf(subscribeHandler.routeGroupForTag(service.selectedProxy).clusterKey) : ""
                    readonly property string nodeFlagIcon: subscriptionsPage.textOf(subscribeHandler.clusterFlagIconPath(nodeName))
                    readonly property bool hasNodeFlag: nodeFlagIcon !== "" && nodePickerFlagImage.status !== Image.Error
                    readonly property bool routeEnabled: node.enabled !== false
                    readonly property bool isActiveNode: pickerSubscriptionActive && !service.autoRoute && activeCluster === nodeName
                    readonly property string displayName: {
                        const name = subscriptionsPage.textOf(subscribeHandler.clusterDisplayName(nodeName, Translations.currentLanguage))
                        return name !== "" ? name : Translations.t("node")
                    }
                    width: ListView.view.width
                    height: Theme.menuItemHeight
                    radius: Theme.menuItemRadius
                    enabled: !subscriptionsPage.connectionTransitionInProgress
                    opacity: enabled ? 1.0 : 0.55
                    color: isActiveNode ? Theme.activeBackgroundColor : nodePickerMouseArea.containsMouse ? Theme.hoverBackgroundColor : "transparent"

                    RowLayout {
                        objectName: "nodePickerRowContent"
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        spacing: 14
                        opacity: nodePickerRow.routeEnabled ? 1.0 : 0.46

                        Item {
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 22
                            Layout.alignment: Qt.AlignVCenter
                            AppIcon {
                                objectName: "nodePickerGlobe"
                                anchors.fill: parent
                                visible: !nodePickerRow.hasNodeFlag
                                source: "qrc:/icons/globe.svg"
                                tint: !nodePickerRow.routeEnabled ? Theme.iconDisabledColor
                                    : nodePickerRow.isActiveNode ? Theme.accentColor : Theme.iconColor
                            }
                            Image {
                                id: nodePickerFlagImage
                                objectName: "nodePickerFlagImage"
                                width: 22
                                height: 16
                                anchors.centerIn: parent
                                visible: nodePickerRow.hasNodeFlag
                                source: nodePickerRow.nodeFlagIcon
                                fillMode: Image.PreserveAspectFit
                                sourceSize: Qt.size(88, 66)
                                smooth: true
                                Rectangle {
                                    anchors.fill: parent
                                    color: "transparent"
                                    border.width: 1
                                    border.color: Theme.hairlineColor
                                }
                            }
                        }
                        Text {
                            objectName: "nodePickerName"
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                            text: nodePickerRow.displayName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 15
                            font.weight: nodePickerRow.isActiveNode ? Theme.emphasisFontWeight : Theme.bodyFontWeight
                            color: !nodePickerRow.routeEnabled ? Theme.subtleTextColor
                                 : nodePickerRow.isActiveNode ? Theme.accentColor : Theme.textColor
                        }
                        AppIcon {
                            objectName: "nodePickerCheck"
                            visible: nodePickerRow.isActiveNode
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 18
                            Layout.alignment: Qt.AlignVCenter
                            source: "qrc:/icons/check.svg"
                            tint: Theme.accentColor
                        }
                        AppIcon {
                            objectName: "nodePickerTrailingIcon"
                            visible: !nodePickerRow.isActiveNode
                            Layout.preferredWidth: 16
                            Layout.preferredHeight: 16
                            Layout.alignment: Qt.AlignVCenter
                            source: nodePickerRow.routeEnabled ? "qrc:/icons/chevron-right.svg" : "qrc:/icons/lock.svg"
                            tint: nodePickerRow.routeEnabled ? Theme.mutedTextColor : Theme.iconDisabledColor
                        }
                    }
                    MouseArea {
                        id: nodePickerMouseArea
                        objectName: "nodePickerMouseArea"
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: nodePickerRow.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        Accessible.role: Accessible.ListItem
                        Accessible.name: nodePickerRow.displayName
                        Accessible.onPressAction: subscriptionsPage.chooseClusterRoute(nodePickerRow.node)
                        onClicked: subscriptionsPage.chooseClusterRoute(nodePickerRow.node)
                    }
                }
            }
        }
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

    // The one subscription card: summary, hero with the connect control, route entry.
    Component {
        id: subscriptionCardComponent

        Rectangle {
            id: subscriptionCard
            objectName: "subscriptionCard"
            width: ListView.view ? ListView.view.width : 0
            height: Math.max(ListView.view ? ListView.view.height : 0, cardLayout.implicitHeight + 28)
            color: "transparent"

            readonly property int subscriptionIndex: {
                void subscriptionsPage.subscriptionDataRevision
                return subscriptionsPage.displaySubscriptionIndex()
            }
            readonly property var subData: {
                void subscriptionsPage.subscriptionDataRevision
                void service.isConnected
                void service.connectedSubscription
                void subscriptionsPage.connectedSubscriptionSnapshot
                return subscriptionsPage.displaySubscriptionData()
            }
            readonly property string subscriptionUrl: subscriptionsPage.textOf(subData.url)
            readonly property bool isActiveSubscription: service.isConnected
                && subscriptionsPage.subscriptionMatchesConnected(subscriptionUrl, subscriptionsPage.textOf(subData.id_string))
            readonly property bool connectInProgress: service.isConnecting
            readonly property bool disconnectInProgress: service.isDisconnecting
            property bool reconnectInProgress: false
            readonly property bool displayedConnected: !connectInProgress && !reconnectInProgress && isActiveSubscription
            readonly property string statusText: disconnectInProgress ? Translations.t("disconnecting_status")
                : connectInProgress || reconnectInProgress ? Translations.t("connecting_status")
                : displayedConnected ? Translations.t("connected_status_with_route").replace("%1",
                      subscriptionsPage.connectedRouteLabel(subData.tier, service.selectedProxy))
                : Translations.t("tap_connect")

            readonly property color familyColor: displayedConnected ? Theme.successColor : Theme.accentColor
            readonly property color softColor: displayedConnected ? subscriptionsPage.successSoftColor : subscriptionsPage.accentSoftColor
            readonly property color shadowColor: displayedConnected ? subscriptionsPage.successShadowColor : subscriptionsPage.accentShadowColor

            // Route entry
            readonly property int selectionMemoryRevision: subscribeHandler.rememberedSelectionRevision
            readonly property bool isAutoSelected: isActiveSubscription ? service.autoRoute
                : selectionMemoryRevision >= 0 && subscribeHandler.rememberedAutoForSubscription(subscriptionUrl)
            readonly property string selectedCluster: {
                void subscriptionsPage.subscriptionDataRevision
                void selectionMemoryRevision
                if (isActiveSubscription && !isAutoSelected)
                    return subscriptionsPage.textOf(subscribeHandler.routeGroupForTag(service.selectedProxy).clusterKey)
                if (!isActiveSubscription && !isAutoSelected)
                    return subscriptionsPage.textOf(subscribeHandler.rememberedClusterForSubscription(subscriptionUrl))
                return ""
            }
            readonly property string automaticLabel: Translations.t(subData.tier === "free" ? "auto_free_route" : "auto_route")
            readonly property string nodeSummary: isAutoSelected || selectedCluster === "" ? automaticLabel
                : subscriptionsPage.textOf(subscribeHandler.clusterDisplayName(selectedCluster, Translations.currentLanguage))

            function pressConnect() {
                if (!auth.isLoggedIn) {
                    subscriptionsPage.loginRequested()
                    return
                }
                if (disconnectInProgress || reconnectInProgress)
                    return
                if (connectInProgress) {
                    powerControl.pulse()
                    service.forceDisconnect("user_cancel_start")
                    return
                }
                if (isActiveSubscription) {
                    powerControl.pulse()
                    service.ToggleConnection()
                    return
                }
                if (subData.has_remaining_traffic === false) {
                    subscriptionsPage.showNoRemainingTraffic()
                    return
                }
                if (!subscribeHandler.hasAvailableRouteForSubscription(subscriptionIndex)) {
                    subscriptionsPage.showNoAvailableRoute()
                    return
                }
                const url = subscriptionsPage.textOf(subscribeHandler.getSubscription(subscriptionIndex).url)
                if (url === "") {
                    subscriptionsPage.showNoAvailableRoute()
                    return
                }
                powerControl.pulse()
                subscriptionsPage.startOrQueueSubscriptionConnection(url)
            }

            function pressRouteEntry() {
                if (subData.has_remaining_traffic === false) {
                    subscriptionsPage.showNoRemainingTraffic()
                    return
                }
                subscriptionsPage.openNodePicker(subscriptionIndex, subscriptionUrl)
            }

            ColumnLayout {
                id: cardLayout
                objectName: "cardLayout"
                anchors.fill: parent
                anchors.margins: 12
                spacing: 12

                SubscriptionSummaryCard {
                    id: subscriptionSummaryCard
                    objectName: "subscriptionSummaryCard"
                    Layout.fillWidth: true
                    Layout.leftMargin: -12
                    Layout.rightMargin: -12
                    Layout.topMargin: 4
                    Layout.alignment: Qt.AlignHCenter
                    Layout.minimumHeight: subscriptionsPage.subscriptionSummaryCardMinimumHeight
                    subscriptionData: subscriptionCard.subData
                    isLoggedIn: auth.isLoggedIn
                    onResetTrafficRequested: {
                        if (!subscriptionsPage.connectionTransitionInProgress)
                            subscriptionsPage.openStoreRequested()
                    }
                }

                ColumnLayout {
                    id: heroColumn
                    objectName: "heroColumn"
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    Layout.maximumHeight: implicitHeight
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: Math.max(0, subscriptionsPage.summaryToHeroSpacing - cardLayout.spacing)
                    spacing: 0

                    Item {
                        id: heroPanel
                        objectName: "heroPanel"
                        Layout.fillWidth: true
                        Layout.preferredHeight: subscriptionsPage.heroPanelHeight

                        HeroHalo {
                            id: cardHalo
                            objectName: "powerHalo"
                            anchors.centerIn: parent
                            discColor: subscriptionCard.familyColor
                            softColor: subscriptionCard.softColor
                            shadowColor: subscriptionCard.shadowColor
                            discOpacity: subscriptionCard.displayedConnected ? 0.14 : 0.10
                            shadowOpacity: subscriptionCard.displayedConnected ? 0.18 : 0.16
                            innerDiscOpacity: subscriptionCard.displayedConnected ? 0.12 : 0.09
                        }

                        Item {
                            id: powerHeroContent
                            objectName: "powerHeroContent"
                            anchors.fill: parent
                            anchors.margins: 8

                            PowerControl {
                                id: powerControl
                                namePrefix: "power"
                                anchors.centerIn: parent
                                softColor: subscriptionCard.softColor
                                interactive: true
                                pointing: !subscriptionCard.disconnectInProgress && !subscriptionCard.reconnectInProgress
                                accessibleName: subscriptionCard.statusText
                                onActivated: subscriptionCard.pressConnect()

                                Shape {
                                    id: powerProgressRing
                                    objectName: "powerProgressRing"
                                    property real sweepDeg: 0
                                    width: 214
                                    height: 214
                                    anchors.centerIn: parent
                                    antialiasing: true
                                    layer.enabled: true
                                    layer.samples: 4
                                    visible: subscriptionCard.connectInProgress || subscriptionCard.disconnectInProgress
                                             || subscriptionCard.reconnectInProgress || powerProgressArc.sweepAngle > 0
                                    ShapePath {
                                        strokeColor: Theme.successColor
                                        strokeWidth: 4
                                        fillColor: "transparent"
                                        capStyle: ShapePath.RoundCap
                                        joinStyle: ShapePath.RoundJoin
                                        PathAngleArc {
                                            id: powerProgressArc
                                            objectName: "powerProgressArc"
                                            centerX: 107
                                            centerY: 107
                                            radiusX: 102
                                            radiusY: 102
                                            startAngle: -90
                                            sweepAngle: powerProgressRing.sweepDeg
                                        }
                                    }
                                }
                            }

                            Column {
                                objectName: "statusColumn"
                                anchors.top: powerControl.bottom
                                anchors.topMargin: 18
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: powerHeroContent.width
                                spacing: 8
                                Text {
                                    id: statusLabel
                                    objectName: "statusText"
                                    width: parent.width
                                    text: subscriptionCard.statusText
                                    textFormat: Text.PlainText
                                    color: Theme.textColor
                                    font.pixelSize: 18
                                    font.weight: Theme.emphasisFontWeight
                                    horizontalAlignment: Text.AlignHCenter
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }

                    SequentialAnimation {
                        id: powerProgressAnim
                        objectName: "powerProgressAnim"
                        loops: Animation.Infinite
                        running: subscriptionCard.connectInProgress || subscriptionCard.disconnectInProgress
                        PropertyAction { target: powerProgressRing; property: "sweepDeg"; value: 0 }
                        NumberAnimation { target: powerProgressRing; property: "sweepDeg"; from: 0; to: 360; duration: 1500; easing.type: Easing.InOutCubic }
                        PauseAnimation { duration: 200 }
                        onRunningChanged: {
                            if (!running && !reconnectFlashAnim.running)
                                powerProgressRing.sweepDeg = 0
                        }
                    }

                    SequentialAnimation {
                        id: reconnectFlashAnim
                        objectName: "reconnectFlashAnim"
                        ScriptAction {
                            script: {
                                subscriptionCard.reconnectInProgress = true
                                powerProgressRing.sweepDeg = 0
                            }
                        }
                        NumberAnimation { target: powerProgressRing; property: "sweepDeg"; from: 0; to: 360; duration: 1500; easing.type: Easing.InOutCubic }
                        ScriptAction { script: subscriptionCard.reconnectInProgress = false }
                        NumberAnimation { target: powerProgressRing; property: "sweepDeg"; from: 360; to: 0; duration: 180; easing.type: Easing.OutCubic }
                    }

                    Connections {
                        target: subscriptionsPage
                        function onReconnectFlashRequested(subscriptionIndex) {
                            if (subscriptionIndex === subscriptionCard.subscriptionIndex)
                                reconnectFlashAnim.restart()
                        }
                    }
                    Connections {
                        target: service
                        function onConnectionTransitionChanged() {
                            if (service.connectionTransitionActive && reconnectFlashAnim.running) {
                                reconnectFlashAnim.stop()
                                subscriptionCard.reconnectInProgress = false
                            }
                        }
                    }
                }

                RoundedButton {
                    id: nodeSelectorButton
                    objectName: "nodeSelectorButton"
                    areaName: "nodeSelectorArea"
                    readonly property string clusterFlagIcon: subscriptionsPage.textOf(
                        subscribeHandler.clusterFlagIconPath(subscriptionCard.selectedCluster))
                    readonly property bool hasFlag: clusterFlagIcon !== ""
                    readonly property bool hasSelection: subscriptionCard.selectedCluster !== ""
                    // A flag that is not among the resources falls back to the globe.
                    readonly property bool showsFlag: !subscriptionCard.isAutoSelected && hasSelection && hasFlag
                                                      && nodeSelectorFlagImage.status !== Image.Error
                    Layout.preferredWidth: 208
                    Layout.preferredHeight: 56
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 12
                    enabled: !subscriptionsPage.connectionTransitionInProgress
                    label: subscriptionCard.nodeSummary
                    iconSource: subscriptionCard.isAutoSelected ? "qrc:/icons/shuffle.svg"
                              : !hasSelection ? "qrc:/icons/pin.svg"
                              : showsFlag ? "" : "qrc:/icons/globe.svg"
                    onClicked: subscriptionCard.pressRouteEntry()

                    Image {
                        id: nodeSelectorFlagImage
                        objectName: "nodeSelectorFlagImage"
                        width: 24
                        height: 18
                        anchors.centerIn: parent
                        visible: nodeSelectorButton.showsFlag
                        source: !subscriptionCard.isAutoSelected && nodeSelectorButton.hasSelection ? nodeSelectorButton.clusterFlagIcon : ""
                        fillMode: Image.PreserveAspectFit
                        sourceSize: Qt.size(96, 72)
                        smooth: true
                        Rectangle {
                            anchors.fill: parent
                            color: "transparent"
                            border.width: 1
                            border.color: Theme.hairlineColor
                        }
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredHeight: 3
                }
            }
        }
    }

    // The animated backdrop behind a power control: two discs and two drifting blobs.
    component HeroHalo: Item {
        id: halo
        property color discColor: Theme.accentColor
        property color softColor: "transparent"
        property color shadowColor: "transparent"
        property real discOpacity: 0.10
        property real shadowOpacity: 0.16
        property real innerDiscOpacity: 0.09
        property real driftA: 0.0
        property real driftB: 0.0
        property real breathe: 0.0
        width: 252
        height: 252

        SequentialAnimation on driftA {
            loops: Animation.Infinite
            running: true
            NumberAnimation { from: 0; to: 1; duration: 2200; easing.type: Easing.InOutSine }
            NumberAnimation { from: 1; to: 0; duration: 2200; easing.type: Easing.InOutSine }
        }
        SequentialAnimation on driftB {
            loops: Animation.Infinite
            running: true
            NumberAnimation { from: 0; to: 1; duration: 2800; easing.type: Easing.InOutSine }
            NumberAnimation { from: 1; to: 0; duration: 2800; easing.type: Easing.InOutSine }
        }
        SequentialAnimation on breathe {
            loops: Animation.Infinite
            running: true
            NumberAnimation { from: 0; to: 1; duration: 1800; easing.type: Easing.InOutSine }
            NumberAnimation { from: 1; to: 0; duration: 1800; easing.type: Easing.InOutSine }
        }

        Rectangle {
            width: 230 + 10 * halo.breathe
            height: width
            radius: width / 2
            anchors.centerIn: parent
            color: halo.discColor
            opacity: halo.discOpacity
        }
        Rectangle {
            x: 22 + 14 * halo.driftA
            y: 34 - 8 * halo.breathe
            width: 214
            height: 186
            radius: 93
            rotation: 18
            color: halo.softColor
            opacity: 0.24
        }
        Rectangle {
            x: 16 - 18 * halo.driftB
            y: 20 + 10 * halo.driftA
            width: 196
            height: 220
            radius: 98
            rotation: -20
            color: halo.shadowColor
            opacity: halo.shadowOpacity
        }
        Rectangle {
            x: 32 - 10 * halo.breathe
            y: 30 + 8 * halo.driftB
            width: 188
            height: 188
            radius: 94
            color: halo.discColor
            opacity: halo.innerDiscOpacity
        }
    }

    // The round power control: corona, tap ring and flash, the icon, hover growth and the
    // tap pulse. `namePrefix` names its parts ("power" on the card, "emptyPower" in the empty state).
    component PowerControl: Item {
        id: control
        property string namePrefix: "power"
        property color softColor: "transparent"
        property bool interactive: true
        property bool pointing: true
        property string accessibleName: ""
        readonly property alias button: powerButton
        readonly property alias pulseAnimation: powerPulse
        default property alias extraContent: extraLayer.data
        signal activated()

        function pulse() { powerPulse.restart() }

        objectName: namePrefix + "Cluster"
        width: 214
        height: 214

        Rectangle {
            objectName: control.namePrefix + "Corona"
            width: 200
            height: 200
            radius: 100
            anchors.centerIn: parent
            color: control.softColor
            opacity: 0.30
        }

        Item {
            id: extraLayer
            anchors.fill: parent
        }

        Rectangle {
            id: powerButton
            objectName: control.namePrefix + "Button"
            readonly property real hoverScale: powerMouseArea.containsMouse && powerMouseArea.enabled ? 1.08 : 1.0
            width: 132
            height: 132
            radius: 66
            anchors.centerIn: parent
            color: "transparent"
            onHoverScaleChanged: if (!powerPulse.running) scale = hoverScale
            Behavior on scale {
                enabled: !powerPulse.running
                NumberAnimation { duration: 140; easing.type: Easing.OutBack }
            }

            Rectangle {
                id: powerTapRing
                objectName: control.namePrefix + "TapRing"
                width: 132
                height: 132
                radius: 66
                anchors.centerIn: parent
                color: "transparent"
                border.width: 2
                border.color: control.softColor
                opacity: 0.0
                scale: 0.86
            }
            Rectangle {
                id: powerTapFlash
                objectName: control.namePrefix + "TapFlash"
                width: 132
                height: 132
                radius: 66
                anchors.centerIn: parent
                color: control.softColor
                opacity: 0.0
                scale: 0.78
            }
            AppIcon {
                width: 64
                height: 64
                anchors.centerIn: parent
                source: "qrc:/icons/connect.svg"
                tint: "white"
            }
            MouseArea {
                id: powerMouseArea
                objectName: control.namePrefix + "MouseArea"
                anchors.fill: parent
                hoverEnabled: true
                enabled: control.interactive
                cursorShape: control.pointing ? Qt.PointingHandCursor : Qt.ArrowCursor
                Accessible.role: Accessible.Button
                Accessible.name: control.accessibleName
                Accessible.onPressAction: control.activated()
                onClicked: control.activated()
            }
        }

        ParallelAnimation {
            id: powerPulse
            objectName: control.namePrefix + "Pulse"
            NumberAnimation { target: powerTapRing; property: "opacity"; from: 0.95; to: 0; duration: 620; easing.type: Easing.OutCubic }
            NumberAnimation { target: powerTapRing; property: "scale"; from: 0.78; to: 1.42; duration: 620; easing.type: Easing.OutCubic }
            SequentialAnimation {
                NumberAnimation { target: powerButton; property: "scale"; to: 0.92; duration: 90; easing.type: Easing.OutCubic }
                NumberAnimation { target: powerButton; property: "scale"; to: powerButton.hoverScale; duration: 260; easing.type: Easing.OutBack }
            }
            SequentialAnimation {
                ParallelAnimation {
                    NumberAnimation { target: powerTapFlash; property: "opacity"; from: 0; to: 0.52; duration: 80; easing.type: Easing.OutCubic }
                    NumberAnimation { target: powerTapFlash; property: "scale"; from: 0.78; to: 1.04; duration: 120; easing.type: Easing.OutCubic }
                }
                ParallelAnimation {
                    NumberAnimation { target: powerTapFlash; property: "opacity"; to: 0; duration: 420; easing.type: Easing.OutCubic }
                    NumberAnimation { target: powerTapFlash; property: "scale"; to: 1.22; duration: 420; easing.type: Easing.OutCubic }
                }
            }
            onFinished: {
                powerTapRing.opacity = 0
                powerTapRing.scale = 0.86
                powerTapFlash.opacity = 0
                powerTapFlash.scale = 0.78
                powerButton.scale = powerButton.hoverScale
            }
        }
    }

    // The home page's rounded button: icon, label and chevron (route entry, empty state).
    component RoundedButton: Rectangle {
        id: roundedButton
        property string areaName: ""
        property string iconSource: ""
        property string label: ""
        property alias iconItem: buttonIcon
        property alias area: buttonArea
        default property alias iconSlot: iconBox.data
        readonly property bool hovered: buttonArea.containsMouse
        signal clicked()

        implicitWidth: buttonRow.implicitWidth + 32
        radius: Theme.menuItemRadius
        border.width: 1
        border.color: Theme.hairlineColor
        color: hovered ? Theme.activeBackgroundColor : Theme.hoverBackgroundColor
        opacity: enabled ? 1.0 : 0.55

        RowLayout {
            id: buttonRow
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12
            Item {
                id: iconBox
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                Layout.alignment: Qt.AlignVCenter
                AppIcon {
                    id: buttonIcon
                    anchors.fill: parent
                    visible: roundedButton.iconSource !== ""
                    source: roundedButton.iconSource
                    tint: Theme.accentColor
                }
            }
            Text {
                objectName: roundedButton.objectName + "Label"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: roundedButton.label
                textFormat: Text.PlainText
                color: Theme.textColor
                font.pixelSize: 16
                font.weight: Theme.emphasisFontWeight
                elide: Text.ElideRight
            }
            AppIcon {
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                Layout.alignment: Qt.AlignVCenter
                source: "qrc:/icons/chevron-right.svg"
                tint: Theme.mutedTextColor
            }
        }
        MouseArea {
            id: buttonArea
            objectName: roundedButton.areaName
            anchors.fill: parent
            hoverEnabled: true
            enabled: roundedButton.enabled
            cursorShape: roundedButton.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            Accessible.role: Accessible.Button
            Accessible.name: roundedButton.label
            Accessible.onPressAction: roundedButton.clicked()
            onClicked: roundedButton.clicked()
        }
    }

    // A modal two-button prompt: Cancel, or go to the store.
    component ChoiceDialog: Dialog {
        id: choiceDialog
        property string namePrefix: ""
        property string titleText: ""
        property string messageText: ""
        signal storeChosen()

        parent: subscriptionsPage
        anchors.centerIn: parent
        width: Math.min(subscriptionsPage.width - 48, 420)
        modal: true
        closePolicy: Popup.CloseOnEscape
        padding: 0
        topPadding: 0
        bottomPadding: 0
        header: null
        footer: null
        background: Rectangle {
            radius: Theme.menuItemRadius
            color: Theme.elevatedSurfaceColor
            border.width: 1
            border.color: Theme.hairlineColor
        }
        contentItem: ColumnLayout {
            spacing: 16
            Text {
                objectName: choiceDialog.namePrefix + "Title"
                Layout.fillWidth: true
                Layout.topMargin: 24
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                text: choiceDialog.titleText
                color: Theme.textColor
                font.pixelSize: Theme.emphasisFontSize
                font.weight: Theme.strongFontWeight
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: choiceDialog.namePrefix + "Message"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                text: choiceDialog.messageText
                color: Theme.mutedTextColor
                font.pixelSize: Theme.bodyFontSize
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 24
                spacing: 12
                DialogButton {
                    objectName: choiceDialog.namePrefix + "CancelButton"
                    text: Translations.t("cancel")
                    onClicked: choiceDialog.close()
                }
                DialogButton {
                    objectName: choiceDialog.namePrefix + "StoreButton"
                    text: Translations.t("go_to_store")
                    primary: true
                    onClicked: {
                        choiceDialog.close()
                        choiceDialog.storeChosen()
                    }
                }
            }
        }
    }

    component DialogButton: Button {
        id: dialogButton
        property bool primary: false
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: 44
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: text
        background: Rectangle {
            radius: Theme.menuItemRadius
            color: dialogButton.primary ? (dialogButton.pressed || dialogButton.hovered ? Theme.accentStrongColor : Theme.accentColor)
                                        : (dialogButton.pressed || dialogButton.hovered ? Theme.hoverBackgroundColor : Theme.surfaceColor)
            border.width: dialogButton.primary ? 0 : 1
            border.color: Theme.hairlineColor
        }
        contentItem: Text {
            text: dialogButton.text
            color: dialogButton.primary ? "white" : Theme.textColor
            font.pixelSize: Theme.bodyFontSize
            font.weight: Theme.emphasisFontWeight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
