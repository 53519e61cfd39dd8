import QtQuick
import QtTest
import appclient

// The set-up the home page's tests share: two subscriptions, the fakes reset before each
// test, the page made with message and request recorders, and small finders.
TestCase {
    id: testCase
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
}
