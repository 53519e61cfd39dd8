import QtQuick
import QtTest
import appclient

// Not part of ctest: renders the home page (empty state, the card disconnected, connecting
// and connected, the route picker with tabs and locked rows) in both palettes and in
// English and Chinese to $QUMO_SCREENSHOT_DIR.
TestCase {
    id: testCase
    name: "HomeScreens"
    width: 480
    height: 860
    visible: true
    when: windowShown

    readonly property string screenshotDir: screenshotOutputDir
    readonly property string flagDir: "file://" + Qt.resolvedUrl("../../resources/flags/").toString().replace(/^file:\/\//, "")

    // The client registers its built-in fonts at start-up; the test runner does not.
    FontLoader { source: Qt.resolvedUrl("../../resources/fonts/NotoSansSC-Regular.ttf") }
    FontLoader { source: Qt.resolvedUrl("../../resources/fonts/NotoSansSC-Bold.ttf") }

    Component {
        id: frameComponent
        Rectangle {
            width: 480
            height: 860
            color: Theme.contentBackgroundColor
            property alias page: page
            SubscriptionsPage {
                id: page
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 12
                active: true
            }
        }
    }

    function node(name, section, label, key, enabled) {
        return { name: name, section: section, groupId: section, groupLabel: label, groupTranslationKey: key, enabled: enabled }
    }

    function setUp(locked) {
        auth.isLoggedIn = true
        auth.isInitializing = false
        service.isConnected = false
        service.isConnecting = false
        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.connectedSubscription = ""
        service.connectedSubscriptionIdString = ""
        subscribeHandler.hasFetchedNodes = true
        subscribeHandler.flags = ({ "vip|us": flagDir + "us.png", "vip|jp": flagDir + "jp.png", "vip|sg": flagDir + "sg.png",
                                    "vip|de": flagDir + "de.png", "std|hk": flagDir + "hk.png", "res|us": flagDir + "us.png" })
        subscribeHandler.displayNames = ({
            "vip|us": { en: "United States", zh: "美国" }, "vip|jp": { en: "Japan", zh: "日本" },
            "vip|sg": { en: "Singapore", zh: "新加坡" }, "vip|de": { en: "Germany", zh: "德国" },
            "std|hk": { en: "Hong Kong", zh: "香港" }, "res|us": { en: "United States", zh: "美国" },
            "vip|xx": { en: "Atlantis", zh: "亚特兰蒂斯" } })
        subscribeHandler.routeGroups = ({
            "vip-us-1": { clusterKey: "vip|us", groupId: "vip", section: "vip", groupLabel: "VIP", groupTranslationKey: "vip_premium_route" } })
        subscribeHandler.nodes = [
            node("vip|us", "vip", "VIP", "vip_premium_route", !locked), node("vip|jp", "vip", "VIP", "vip_premium_route", !locked),
            node("vip|sg", "vip", "VIP", "vip_premium_route", !locked), node("vip|de", "vip", "VIP", "vip_premium_route", !locked),
            node("vip|xx", "vip", "VIP", "vip_premium_route", !locked),
            node("res|us", "group:res", "Res", "", !locked), node("std|hk", "standard", "Standard", "vip_standard_route", !locked)
        ]
        subscriptionPresentation.plans = ({ "Pro": { label: "Pro", emoji: "🚀", color: { light: "#1565c0", dark: "#7cb6ff" } } })
    }

    readonly property var plan: ({ id_string: "11", url: "https://sub.example/a", name: "Pro", tier: "vip",
                                   has_remaining_traffic: true, traffic: 107374182400, download: 34359738368, upload: 2147483648,
                                   expire_time: 1767196800000, reset_time: Date.now() + 12 * 86400000 })

    function shoot(frame, name, language) {
        frameWaiter.waitForFrame(frame, 3000)
        wait(450)
        const image = grabImage(frame)
        image.save(screenshotDir + "/home-" + name + "-" + language + (Theme.darkMode ? "-dark" : "-light") + ".png")
    }

    function test_screens_data() {
        return [
            { tag: "light en", dark: false, language: "en" }, { tag: "dark en", dark: true, language: "en" },
            { tag: "light zh", dark: false, language: "zh" }, { tag: "dark zh", dark: true, language: "zh" }
        ]
    }

    function test_screens(data) {
        const language = Translations.currentLanguage
        Theme.darkMode = data.dark
        Translations.currentLanguage = data.language
        setUp(false)

        subscribeHandler.subscriptions = []
        const frame = createTemporaryObject(frameComponent, testCase)
        shoot(frame, "empty", data.language)

        // The first list on its way (the window's loading overlay is not in the grab).
        subscribeHandler.hasFetchedNodes = false
        subscribeHandler.isLoading = true
        shoot(frame, "empty-loading", data.language)
        subscribeHandler.isLoading = false
        subscribeHandler.hasFetchedNodes = true

        subscribeHandler.subscriptions = [plan]
        subscribeHandler.setRememberedCluster(plan.url, "vip|jp")
        shoot(frame, "disconnected", data.language)

        service.isConnecting = true
        service.connectionTransitionActive = true
        service.connectionTransitionChanged()
        wait(700)
        shoot(frame, "connecting", data.language)

        service.isConnecting = false
        service.connectionTransitionActive = false
        service.connectedSubscription = plan.url
        service.connectedSubscriptionIdString = "11"
        service.selectedProxy = "vip-us-1"
        service.autoRoute = false
        service.proxyTags = ["vip-us-1"]
        service.isConnected = true
        service.connectionTransitionChanged()
        service.isConnectedChanged()
        shoot(frame, "connected", data.language)

        frame.page.openNodePicker(0, plan.url)
        wait(300)
        shoot(frame, "picker", data.language)
        frame.page.closeNodePicker()

        service.isConnected = false
        service.connectedSubscription = ""
        service.isConnectedChanged()
        setUp(true)
        subscribeHandler.subscriptions = [Object.assign({}, plan, { tier: "free", name: "Free" })]
        frame.page.openNodePicker(0, plan.url)
        wait(300)
        shoot(frame, "picker-locked", data.language)
        frame.page.showVipUpgradePrompt()
        wait(300)
        shoot(frame, "vip-upgrade", data.language)

        Translations.currentLanguage = language
        Theme.darkMode = false
    }
}
