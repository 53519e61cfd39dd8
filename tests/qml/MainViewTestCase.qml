import QtQuick
import QtTest
import appclient

// The set-up the content shell's tests share: a view with page doubles in its slots,
// the fakes reset before each test, and small finders.
TestCase {
    id: testCase
    width: 400
    height: 800
    visible: true
    when: windowShown

    readonly property Component viewComponent: Component {
        MainView { width: 400; height: 800 }
    }

    // A page as the shell sees it: the members it sets, calls and listens to. Installed
    // into a slot by the tests to follow the shell's wiring.
    readonly property Component pageDouble: Component {
        Item {
            property bool active: false
            property bool menuOpen: false
            property bool paymentOverlayOpen: false
            property bool suppressNextFetchFailure: false
            property string resetMode: ""
            property int subscriptionLoads: 0
            property int storeLoads: 0
            property int announcementLoads: 0
            property int cancelSwitchCalls: 0
            property int clicks: 0
            signal showMessage(string title, string text)
            signal loginRequested()
            signal openStoreRequested()
            signal uploadLogsRequested()
            signal announcementSelected(var item)
            signal updateRequested()
            signal navigateToRegister()
            signal navigateToResetPassword(string mode)
            signal navigateToLogin()
            signal resetModeChangeRequested(string mode)
            function ensureSubscriptionsLoaded() { subscriptionLoads++ }
            function ensureStoreDataLoaded() { storeLoads++ }
            function ensureAnnouncementsLoaded() { announcementLoads++ }
            function cancelPendingSubscriptionSwitch() { cancelSwitchCalls++ }
            MouseArea { anchors.fill: parent; onClicked: parent.clicks++ }
        }
    }

    readonly property Component spyComponent: Component {
        SignalSpy {}
    }

    readonly property var slotNames: ["subscriptionsPageSlot", "storePageSlot", "ticketPageSlot", "rewardPageSlot",
        "settingsPageSlot", "announcementPageSlot", "websitePageSlot", "loginViewSlot", "registerViewSlot",
        "resetPasswordViewSlot"]

    function init() {
        auth.isLoggedIn = false
        auth.isInitializing = false
        auth.userEmail = ""
        service.disconnectCompletesInCall = false
        service.isConnecting = false
        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.connectionCleanupRequired = false
        service.isConnected = false
        service.connectedSubscription = ""
        service.connectedSubscriptionIdString = ""
        subscribeHandler.usabilityIssue = ""
        subscribeHandler.isLoading = false
        subscribeHandler.hasFetchedNodes = false
        subscribeHandler.subscriptions = []
    }

    function createView(signedIn, withPages) {
        auth.isLoggedIn = signedIn === true
        const view = createTemporaryObject(viewComponent, testCase)
        verify(view !== null, "MainView loads")
        if (withPages !== false) {
            // Same turn as the creation, so the start-up load already finds the pages.
            for (const name of slotNames)
                slot(view, name).sourceComponent = pageDouble
        }
        tryCompare(find(view, "menuOverlay"), "initialized", true)
        return view
    }

    function find(view, name) {
        const item = findChild(view, name)
        verify(item !== null, name + " exists")
        return item
    }

    function slot(view, name) {
        return find(view, name)
    }

    function messages(view) {
        return createTemporaryObject(spyComponent, testCase, { target: view, signalName: "showMessage" })
    }

    function sectionPages(view) {
        return [view.subscriptionsPage, view.storePage, view.ticketPage, view.rewardPage, view.settingsPage,
                view.announcementPage, view.websitePage]
    }

    function activeFlags(view) {
        return sectionPages(view).map(page => page.active)
    }

    function connect(url, id) {
        service.connectedSubscription = url || ""
        service.connectedSubscriptionIdString = id || ""
        service.isConnected = true
    }
}
