import QtQuick
import QtTest
import appclient
import "../qml/storeFixtures.js" as Fixtures

// Not part of ctest: renders the store page (catalogue with tabs and the traffic reset card),
// the no-refund dialog, the checkout drawer and the payment overlay (waiting, paid, failed)
// in both palettes and in English and Chinese, and the store section inside the window (with the
// payment overlay over the shell's header), to $QUMO_SCREENSHOT_DIR.
TestCase {
    id: testCase
    name: "StoreScreens"
    width: 480
    height: 860
    visible: true
    when: windowShown

    readonly property string screenshotDir: screenshotOutputDir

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
            StorePage {
                id: page
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 12
                active: true
            }
        }
    }

    Component { id: mainComponent; Main {} }

    property var originalHandler: null

    // No browser opens for the payment links of these screens.
    function initTestCase() {
        originalHandler = LinkOpener.handler
        LinkOpener.handler = function (url) { return true }
    }

    function cleanupTestCase() {
        LinkOpener.handler = originalHandler
    }

    function setUp() {
        Fixtures.resetFakes(store, auth, subscribeHandler, subscriptionPresentation)
        store.currencySymbol = "¥"
        subscriptionPresentation.storeGroups = {
            "7": { id: "premium", label: "Premium", emoji: "🚀", order: 1, description: "Dedicated lines for streaming and games.",
                   color: { light: "#1565c0", dark: "#7cb6ff" } },
            "8": { id: "premium", label: "Premium" },
            "9": { id: "basic", label: "Basic", emoji: "🌱", order: 2 }
        }
        subscriptionPresentation.storePlanNames = { "Pro": { en: "Pro", zh: "专业版" }, "Pro Max": { en: "Pro Max", zh: "旗舰版" },
                                                    "Lite": { en: "Lite", zh: "轻享版" } }
    }

    function shoot(name, language) {
        const target = testCase.Window.window.contentItem
        frameWaiter.waitForFrame(target, 3000)
        wait(450)
        const image = grabImage(target)
        image.save(screenshotDir + "/store-" + name + "-" + language + (Theme.darkMode ? "-dark" : "-light") + ".png")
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
        setUp()

        const frame = createTemporaryObject(frameComponent, testCase)
        const page = frame.page
        shoot("catalogue", data.language)

        findChild(page, "storePlanTab-group:basic").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Tab)
        shoot("keyboard-focus", data.language)

        page.selectPlanOption(page.catalogPlanOptions[1])
        wait(300)
        shoot("no-refund", data.language)

        page.proceedAfterNoRefundConfirmation()
        tryCompare(findChild(page, "purchaseDrawer"), "opened", true)
        shoot("drawer", data.language)

        store.orderStatusDelay = 100000
        page.submitCheckout()
        tryCompare(findChild(page, "purchaseDrawer"), "visible", false)
        shoot("payment-waiting", data.language)

        store.answerOrderStatus(store.orderNumber, 2)
        shoot("payment-success", data.language)

        page.resetPaymentOverlay()
        page.showPaymentOverlay("failed", "")
        shoot("payment-failed", data.language)
        page.resetPaymentOverlay()

        Translations.currentLanguage = language
        Theme.darkMode = false
    }

    function test_shell_data() {
        return [ { tag: "light", dark: false }, { tag: "dark", dark: true } ]
    }

    function test_shell(data) {
        Theme.darkMode = data.dark
        setUp()
        auth.userEmail = "reader@example.com"
        versionChecker.updateRequired = false
        versionChecker.checked = true
        versionChecker.canUseApp = true
        const window = createTemporaryObject(mainComponent, testCase, { desktopAvailableContentSize: Qt.size(1280, 900) })
        versionChecker.checkFinished(false)
        tryCompare(findChild(window.contentItem, "loadingOverlay"), "active", false, 3000)
        // The shell is made once the window's first frame is on screen.
        const shell = findChild(window.contentItem, "mainContent")
        shell.currentSection = 1
        const page = findChild(window.contentItem, "storePage")
        frameWaiter.waitForFrame(window.contentItem, 3000)
        wait(400)
        grabImage(window.contentItem).save(screenshotDir + "/store-shell-en" + (Theme.darkMode ? "-dark" : "-light") + ".png")

        store.orderStatusDelay = 100000
        page.selectPlanOption(page.catalogPlanOptions[0])
        page.proceedAfterNoRefundConfirmation()
        tryCompare(findChild(page, "purchaseDrawer"), "opened", true)
        page.submitCheckout()
        tryCompare(findChild(page, "purchaseDrawer"), "visible", false)
        frameWaiter.waitForFrame(window.contentItem, 3000)
        wait(400)
        grabImage(window.contentItem).save(screenshotDir + "/store-shell-payment-en" + (Theme.darkMode ? "-dark" : "-light") + ".png")
        page.resetPaymentOverlay()
        Theme.darkMode = false
    }
}
