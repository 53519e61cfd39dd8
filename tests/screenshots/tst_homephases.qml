import QtQuick
import QtTest
import appclient

// Not part of ctest: renders the home page with the halo held at fixed phases of its drift (the
// card disconnected and connected, the empty state) in both palettes to $QUMO_SCREENSHOT_DIR, so
// two builds can be compared picture by picture.
TestCase {
    id: testCase
    name: "HomePhases"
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

    // driftA, driftB, breathe
    readonly property var phases: [[0, 0, 0], [1, 1, 1], [0.5, 0.3, 0.8], [0.25, 0.75, 0.4], [0.9, 0.1, 0.55]]

    function shootPhases(frame, haloName, name) {
        const halo = findChild(frame, haloName)
        verify(halo, haloName)
        frameWaiter.waitForFrame(frame, 3000)
        // Colours and other transitions settle first.
        wait(1500)
        for (let i = 0; i < phases.length; ++i) {
            // The grab syncs the scene at once, before the drift's next step overwrites the phase.
            halo.driftA = phases[i][0]
            halo.driftB = phases[i][1]
            halo.breathe = phases[i][2]
            const image = grabImage(frame)
            image.save(screenshotDir + "/phase-" + name + "-" + i + (Theme.darkMode ? "-dark" : "-light") + ".png")
        }
    }

    function test_phases_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }

    function test_phases(data) {
        Theme.darkMode = data.dark
        setUp(false)

        subscribeHandler.subscriptions = []
        let frame = createTemporaryObject(frameComponent, testCase)
        shootPhases(frame, "emptyHeroHalo", "empty")
        frame.destroy()

        subscribeHandler.subscriptions = [plan]
        subscribeHandler.setRememberedCluster(plan.url, "vip|jp")
        frame = createTemporaryObject(frameComponent, testCase)
        shootPhases(frame, "powerHalo", "disconnected")
        frame.destroy()

        service.connectedSubscription = plan.url
        service.connectedSubscriptionIdString = "11"
        service.selectedProxy = "vip-us-1"
        service.autoRoute = false
        service.proxyTags = ["vip-us-1"]
        service.isConnected = true
        service.connectionTransitionChanged()
        service.isConnectedChanged()
        frame = createTemporaryObject(frameComponent, testCase)
        shootPhases(frame, "powerHalo", "connected")
        frame.destroy()

        service.isConnected = false
        service.connectedSubscription = ""
        service.isConnectedChanged()
        Theme.darkMode = false
    }
}
