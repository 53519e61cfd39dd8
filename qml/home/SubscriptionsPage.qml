import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient
import "../controls/values.js" as Values

// The home page: one subscription card with its connect control and route entry, or the
// empty state; the route picker sheet; the privilege prompts; the subscription loading,
// refresh and free-plan claim. It talks to the backend only through the context objects
// and leaves navigation to its host. The state, the connect flow and the loading live in
// its base, HomePageFlow; the route picker's model and selection are here.
HomePageFlow {
    id: subscriptionsPage
    objectName: "subscriptionsPage"

    // Route picker
    readonly property var nodePickerGroups: routeGroupsForNodes(nodePickerNodes)
    readonly property var nodePickerVisibleNodes: {
        const group = nodePickerGroup
        return (nodePickerNodes || []).filter(function (node) { return Values.textOf(node.section) === group })
    }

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
        nodePickerSubscriptionUrl = Values.textOf(subscriptionUrl)
        nodePickerSubscriptionId = Values.textOf(subscribeHandler.getSubscription(subscriptionIndex).id_string)
        nodePickerSubscriptionTier = Values.textOf(subscribeHandler.subscriptionTier(subscriptionIndex))
        loadNodePickerNodes()
        nodePickerGroup = ""
        if (nodePickerUsesLiveProxySnapshot()) {
            if (!service.autoRoute)
                nodePickerGroup = Values.textOf(subscribeHandler.routeGroupForTag(service.selectedProxy).groupId)
        } else if (!subscribeHandler.rememberedAutoForSubscription(nodePickerSubscriptionUrl)) {
            const cluster = Values.textOf(subscribeHandler.rememberedClusterForSubscription(nodePickerSubscriptionUrl))
            const row = nodePickerNodes.find(function (node) { return Values.textOf(node.name) === cluster })
            if (row)
                nodePickerGroup = Values.textOf(row.section)
        }
        reconcileNodePickerGroup()
        nodePickerOpen = true
        Qt.callLater(resetNodePickerGroupView)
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
        nodePickerSubscriptionUrl = Values.textOf(data.url)
        nodePickerSubscriptionId = Values.textOf(data.id_string)
        nodePickerSubscriptionTier = Values.textOf(subscribeHandler.subscriptionTier(index))
        loadNodePickerNodes()
    }

    function routeGroupPresentation(group) {
        const source = presentationSource
        if (!source || !group)
            return ({})
        void source.revision
        const key = Values.textOf(group.groupId) !== "" ? Values.textOf(group.groupId) : Values.textOf(group.section)
        const result = source.group(key, Translations.currentLanguage)
        return result ? result : ({})
    }

    function routeGroupOrder(group) {
        const presentation = routeGroupPresentation(group)
        if (presentation.order !== undefined && presentation.order !== null && presentation.order !== ""
                && isFinite(Number(presentation.order)))
            return Number(presentation.order)
        const section = Values.textOf(group.section)
        return section === "vip" ? 20 : section === "standard" ? 2147483647 : 1000000
    }

    function routeGroupsForNodes(nodes) {
        const tabs = []
        const seen = {}
        for (const node of (nodes || [])) {
            const section = Values.textOf(node.section)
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
            if (Values.textOf(group.section) === nodePickerGroup)
                return
        }
        nodePickerGroup = groups.length > 0 ? Values.textOf(groups[0].section) : ""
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
            return Values.textOf(presentation.label)
        if (Values.textOf(group.groupId) === "group:res")
            return Translations.t("residential_route")
        if (Values.textOf(group.groupTranslationKey) !== "")
            return Translations.t(group.groupTranslationKey)
        return Values.textOf(group.groupLabel)
    }

    function routeGroupLabelForSection(section, nodes) {
        const row = (nodes || []).find(function (node) { return Values.textOf(node.section) === Values.textOf(section) })
        return row ? routeGroupLabel(row) : ""
    }

    function connectedRouteLabel(tier, tag) {
        if (Values.textOf(tier) === "free")
            return Translations.t("auto_free_route")
        const group = subscribeHandler.routeGroupForTag(Values.textOf(tag))
        if (Values.textOf(group.groupTranslationKey) !== "")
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
        const tag = Values.textOf(nodePickerUsesLiveProxySnapshot()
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
        const name = Values.textOf(node.name)
        if (service.isConnected && !service.autoRoute
                && Values.textOf(subscribeHandler.routeGroupForTag(service.selectedProxy).clusterKey) === name) {
            closeNodePicker()
            return
        }
        if (pickerSubscriptionExhausted()) {
            showNoRemainingTraffic()
            closeNodePicker()
            return
        }
        const tag = Values.textOf(nodePickerUsesLiveProxySnapshot()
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
        if (connectionTransitionInProgress || service.connectionCleanupRequired || Values.textOf(randomTag) === ""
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
        const subscriptionId = Values.textOf(subscribeHandler.subscriptionIdStringForUrl(subUrl))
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

    onNodePickerGroupsChanged: reconcileNodePickerGroup()
    onNodePickerGroupChanged: Qt.callLater(resetNodePickerGroupView)

    // After the base's own handling of the same signals.
    Connections {
        target: auth
        function onIsLoggedInChanged() {
            if (!auth.isLoggedIn)
                subscriptionsPage.refreshNodePickerModel()
        }
    }

    Connections {
        target: subscribeHandler
        function onNodesFetched() { subscriptionsPage.refreshNodePickerModel() }
        function onSubscriptionsChanged() { subscriptionsPage.refreshNodePickerModel() }
    }

    // Content

    ColumnLayout {
        id: pageColumn
        objectName: "pageColumn"
        anchors.fill: parent
        spacing: 12
        // Under the open route picker the card takes no focus.
        enabled: !subscriptionsPage.nodePickerOpen

        StaticText {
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
                    && subscriptionsPage.subscriptionMatchesConnected(subscriptionUrl, Values.textOf(subData.id_string))
                // Not tied to the card's connected state: the card's status would otherwise read
                // the label of before the change while this binding has not caught up.
                connectedRouteLabel: service.isConnected ? subscriptionsPage.connectedRouteLabel(subData.tier, service.selectedProxy) : ""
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
            accountPending: subscriptionsPage.accountStatePending
            accountUnknown: subscriptionsPage.accountStateUnknown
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


    PageLoadingOverlay {
        id: loadingOverlay
        objectName: "loadingOverlay"
        active: subscriptionsPage.showingSubscriptionLoadingState
    }
}
