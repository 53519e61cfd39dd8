import QtQuick
import QtQuick.Layouts
import appclient
import "../controls/values.js" as Values

// The one subscription card: summary, hero with the connect control and its status, and the
// route entry. The host gives the displayed subscription and the page's layout values; the
// card asks for everything that reaches beyond it through its signals.
Rectangle {
    id: subscriptionCard
    objectName: "subscriptionCard"

    // Inputs
    property int subscriptionIndex: -1
    // Bumped by the host on every change of the subscription list.
    property int dataRevision: 0
    property var subData: ({})
    property bool isActiveSubscription: false
    // The label of the live connection's route, shown in the connected status.
    property string connectedRouteLabel: ""
    property bool transitionInProgress: false
    property int heroPanelHeight: 300
    property int summaryToHeroSpacing: 16
    property int summaryMinimumHeight: 140
    property color accentSoftColor: "transparent"
    property color accentShadowColor: "transparent"
    property color successSoftColor: "transparent"
    property color successShadowColor: "transparent"

    signal loginRequested()
    signal storeRequested()
    signal noRemainingTraffic()
    signal noAvailableRoute()
    signal connectRequested(string subscriptionUrl)
    signal routeEntryRequested(int subscriptionIndex, string subscriptionUrl)

    readonly property string subscriptionUrl: Values.textOf(subData.url)
    readonly property bool connectInProgress: service.isConnecting
    readonly property bool disconnectInProgress: service.isDisconnecting
    readonly property alias reconnectInProgress: powerProgressRing.flashing
    readonly property bool displayedConnected: !connectInProgress && !reconnectInProgress && isActiveSubscription
    // Read from the inputs themselves, not from displayedConnected: when connecting ends, this
    // binding may run before that one has caught up, and would read for an instant as "Tap to
    // connect" between "Connecting..." and "Connected".
    readonly property string statusText: disconnectInProgress ? Translations.t("disconnecting_status")
        : connectInProgress || reconnectInProgress ? Translations.t("connecting_status")
        : isActiveSubscription ? Translations.format(Translations.t("connected_status_with_route"), connectedRouteLabel)
        : Translations.t("tap_connect")

    readonly property color familyColor: displayedConnected ? Theme.successColor : Theme.accentColor
    readonly property color softColor: displayedConnected ? successSoftColor : accentSoftColor
    readonly property color shadowColor: displayedConnected ? successShadowColor : accentShadowColor

    // Route entry
    readonly property int selectionMemoryRevision: subscribeHandler.rememberedSelectionRevision
    readonly property bool isAutoSelected: isActiveSubscription ? service.autoRoute
        : selectionMemoryRevision >= 0 && subscribeHandler.rememberedAutoForSubscription(subscriptionUrl)
    readonly property string selectedCluster: {
        void dataRevision
        void selectionMemoryRevision
        if (isActiveSubscription && !isAutoSelected)
            return Values.textOf(subscribeHandler.routeGroupForTag(service.selectedProxy).clusterKey)
        if (!isActiveSubscription && !isAutoSelected)
            return Values.textOf(subscribeHandler.rememberedClusterForSubscription(subscriptionUrl))
        return ""
    }
    readonly property string automaticLabel: Translations.t(subData.tier === "free" ? "auto_free_route" : "auto_route")
    readonly property string nodeSummary: isAutoSelected || selectedCluster === "" ? automaticLabel
        : Values.textOf(subscribeHandler.clusterDisplayName(selectedCluster, Translations.currentLanguage))

    // Plays the reconnect flash (the route of the live connection was switched).
    function flashReconnect() {
        powerProgressRing.flash()
    }

    function pressConnect() {
        if (!auth.isLoggedIn) {
            loginRequested()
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
            noRemainingTraffic()
            return
        }
        if (!subscribeHandler.hasAvailableRouteForSubscription(subscriptionIndex)) {
            noAvailableRoute()
            return
        }
        const url = Values.textOf(subscribeHandler.getSubscription(subscriptionIndex).url)
        if (url === "") {
            noAvailableRoute()
            return
        }
        powerControl.pulse()
        connectRequested(url)
    }

    function pressRouteEntry() {
        if (subData.has_remaining_traffic === false) {
            noRemainingTraffic()
            return
        }
        routeEntryRequested(subscriptionIndex, subscriptionUrl)
    }

    width: ListView.view ? ListView.view.width : 0
    height: Math.max(ListView.view ? ListView.view.height : 0, cardLayout.implicitHeight + 28)
    color: "transparent"

    Connections {
        target: service
        function onConnectionTransitionChanged() {
            if (service.connectionTransitionActive)
                powerProgressRing.stopFlash()
        }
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
            Layout.minimumHeight: subscriptionCard.summaryMinimumHeight
            subscriptionData: subscriptionCard.subData
            isLoggedIn: auth.isLoggedIn
            onResetTrafficRequested: {
                if (!subscriptionCard.transitionInProgress)
                    subscriptionCard.storeRequested()
            }
        }

        ColumnLayout {
            id: heroColumn
            objectName: "heroColumn"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            Layout.maximumHeight: implicitHeight
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: Math.max(0, subscriptionCard.summaryToHeroSpacing - cardLayout.spacing)
            spacing: 0

            Item {
                id: heroPanel
                objectName: "heroPanel"
                Layout.fillWidth: true
                Layout.preferredHeight: subscriptionCard.heroPanelHeight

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
                        checked: subscriptionCard.displayedConnected
                        onActivated: subscriptionCard.pressConnect()

                        ProgressRing {
                            id: powerProgressRing
                            anchors.centerIn: parent
                            spinning: subscriptionCard.connectInProgress || subscriptionCard.disconnectInProgress
                        }
                    }

                    Column {
                        objectName: "statusColumn"
                        anchors.top: powerControl.bottom
                        anchors.topMargin: 18
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: powerHeroContent.width
                        spacing: 8
                        StaticText {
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
        }

        RouteEntryButton {
            id: nodeSelectorButton
            objectName: "nodeSelectorButton"
            areaName: "nodeSelectorArea"
            readonly property string clusterFlagIcon: Values.textOf(
                subscribeHandler.clusterFlagIconPath(subscriptionCard.selectedCluster))
            readonly property bool hasSelection: subscriptionCard.selectedCluster !== ""
            // A flag that is not among the resources falls back to the globe.
            readonly property bool showsFlag: !subscriptionCard.isAutoSelected && hasSelection
                                              && nodeSelectorFlagImage.available
            // At least 208 wide; a longer route name widens it up to the card's width
            // before it is elided.
            Layout.preferredWidth: Math.min(cardLayout.width, Math.max(208, implicitWidth))
            Layout.preferredHeight: 56
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            enabled: !subscriptionCard.transitionInProgress
            label: subscriptionCard.nodeSummary
            iconSource: subscriptionCard.isAutoSelected ? "qrc:/icons/shuffle.svg"
                      : !hasSelection ? "qrc:/icons/pin.svg"
                      : showsFlag ? "" : "qrc:/icons/globe.svg"
            onClicked: subscriptionCard.pressRouteEntry()

            FlagImage {
                id: nodeSelectorFlagImage
                objectName: "nodeSelectorFlagImage"
                width: 24
                height: 18
                anchors.centerIn: parent
                visible: nodeSelectorButton.showsFlag
                source: !subscriptionCard.isAutoSelected && nodeSelectorButton.hasSelection
                        ? nodeSelectorButton.clusterFlagIcon : ""
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 3
        }
    }
}
