import QtQuick
import QtTest
import appclient

// Not part of ctest: renders the rewards page (signed out, signed in, copied, a refused
// redemption, the redeem drawer) and the checkout drawer in money mode (methods, coupon,
// breakdown, error line, cooldown) in both palettes and in English and Chinese, and the
// rewards section inside the window with its drawer open, to $QUMO_SCREENSHOT_DIR.
TestCase {
    id: testCase
    name: "RewardScreens"
    width: 480
    height: 860
    visible: true
    when: windowShown

    readonly property string screenshotDir: screenshotOutputDir

    // The client registers its built-in fonts at start-up; the test runner does not.
    FontLoader { source: Qt.resolvedUrl("../../resources/fonts/NotoSansSC-Regular.ttf") }
    FontLoader { source: Qt.resolvedUrl("../../resources/fonts/NotoSansSC-Bold.ttf") }

    readonly property var monthly: ({ id: 7, name: "Pro", description: "", unit_price: 30, unit_time: "Month",
                                      show: true, sell: true, quantities: [1], discount: [], traffic: 107374182400,
                                      speed_limit: 0, device_limit: 3, reset_cycle: 1 })

    Component {
        id: rewardFrameComponent
        Rectangle {
            width: testCase.width
            height: testCase.height
            color: Theme.contentBackgroundColor
            property alias page: page
            RewardPage {
                id: page
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 12
                active: true
            }
        }
    }

    Component {
        id: checkoutFrameComponent
        Rectangle {
            width: testCase.width
            height: testCase.height
            color: Theme.contentBackgroundColor
            property alias drawer: drawer
            PlanCheckoutDrawer {
                id: drawer
                planTitle: "Pro · 3 Months"
                planSubtitle: "100 GB · 3 devices"
                selectedPaymentIndex: 1
                currencySymbol: "¥"
                displayedOriginalPrice: 30
                displayedDiscount: 3
                displayedAmount: 27
                hasBreakdownRows: true
                canSubmit: true
            }
        }
    }

    // The built-in payment pictures live in the store's resources, which this runner does not
    // link; the files stand in for them.
    function paymentPicture(file) {
        return Qt.resolvedUrl("../../resources/payment/" + file).toString()
    }

    Component { id: mainComponent; Main {} }

    function setUp(signedIn) {
        store.reset()
        store.plans = [monthly]
        store.hasStoreData = true
        store.hasPurchaseEligibility = true
        store.paymentMethods = [
            { id: 1, name: "WeChat", platform: "wxpay", icon_url: paymentPicture("wechat_pay.png") },
            { id: 2, name: "Alipay", platform: "alipay", icon_url: paymentPicture("alipay.png") },
            { id: 3, name: "USDT (TRC20)", platform: "crypto", icon_url: paymentPicture("usdt.png") },
            { id: 4, name: "Bank transfer", platform: "bank", icon_url: "" },
            { id: 9, name: "Balance", platform: "balance", icon_url: "" }
        ]
        auth.isLoggedIn = signedIn
        auth.userReferCode = signedIn ? "QUMO7K2X" : ""
        auth.userBalance = signedIn ? 42.5 : 0
    }

    function shoot(name, language) {
        frameWaiter.waitForFrame(testCase, 3000)
        wait(450)
        const image = grabImage(testCase)
        image.save(screenshotDir + "/" + name + "-" + language + (Theme.darkMode ? "-dark" : "-light") + ".png")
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
        let frame = createTemporaryObject(rewardFrameComponent, testCase)
        shoot("rewards-signed-out", data.language)
        frame.destroy()

        setUp(true)
        frame = createTemporaryObject(rewardFrameComponent, testCase)
        // The copied and refused states last 1600 ms; keep them for the shots.
        findChild(frame.page, "copiedResetTimer").interval = 60000
        findChild(frame.page, "redeemBalanceResetTimer").interval = 60000
        shoot("rewards", data.language)
        frame.page.copyInviteCode()
        wait(200)
        shoot("rewards-copied", data.language)

        auth.userBalance = 12
        frame.page.redeemSelectedPlan()
        wait(200)
        shoot("rewards-insufficient", data.language)
        frame.page.redeemBalanceInsufficient = false

        auth.userBalance = 42.5
        frame.page.redeemSelectedPlan()
        wait(400)
        shoot("rewards-redeem-drawer", data.language)
        frame.page.redeemDrawerErrorMessage = Translations.translateError("Failed to create order")
        wait(100)
        shoot("rewards-redeem-error", data.language)
        frame.destroy()

        frame = createTemporaryObject(checkoutFrameComponent, testCase)
        frame.drawer.open()
        wait(400)
        shoot("checkout-drawer", data.language)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Tab)
        shoot("checkout-drawer-focus", data.language)
        frame.drawer.errorMessage = Translations.t("coupon_invalid")
        frame.drawer.canSubmit = false
        frame.drawer.actionText = Translations.t("payment_link_cooldown").arg(24)
        frame.drawer.previewLoading = true
        wait(150)
        shoot("checkout-drawer-cooldown", data.language)
        frame.destroy()

        Translations.currentLanguage = language
        Theme.darkMode = false
    }

    function test_shell_data() {
        return [ { tag: "light", dark: false }, { tag: "dark", dark: true } ]
    }

    function test_shell(data) {
        Theme.darkMode = data.dark
        setUp(true)
        auth.userEmail = "reader@example.com"
        versionChecker.updateRequired = false
        versionChecker.checked = true
        versionChecker.canUseApp = true
        const window = createTemporaryObject(mainComponent, testCase, { desktopAvailableContentSize: Qt.size(1280, 900) })
        versionChecker.checkFinished(false)
        tryCompare(findChild(window.contentItem, "loadingOverlay"), "active", false, 3000)
        // The shell is made once the window's first frame is on screen.
        const shell = findChild(window.contentItem, "mainContent")
        shell.currentSection = 3
        const page = findChild(window.contentItem, "rewardPage")
        tryCompare(page, "active", true)
        frameWaiter.waitForFrame(window.contentItem, 3000)
        wait(400)
        grabImage(window.contentItem).save(screenshotDir + "/rewards-shell-en" + (Theme.darkMode ? "-dark" : "-light") + ".png")

        page.redeemSelectedPlan()
        tryCompare(findChild(page, "redeemCheckoutDrawer"), "opened", true)
        frameWaiter.waitForFrame(window.contentItem, 3000)
        wait(200)
        grabImage(window.contentItem).save(screenshotDir + "/rewards-shell-drawer-en" + (Theme.darkMode ? "-dark" : "-light") + ".png")
        findChild(page, "redeemCheckoutDrawer").close()
        Theme.darkMode = false
    }
}
