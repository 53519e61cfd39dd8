import QtQuick
import QtTest
import appclient

TestCase {
    id: testCase
    name: "LoginView"
    width: 440
    height: 900
    visible: true
    when: windowShown

    Component {
        id: loginComponent
        LoginView {
            width: testCase.width
            height: testCase.height
        }
    }

    SignalSpy { id: resetSpy; signalName: "navigateToResetPassword" }
    SignalSpy { id: registerSpy; signalName: "navigateToRegister" }

    property var view: null

    function init() {
        auth.holdReplies = false
        auth.isLoggedIn = false
        auth.clearCalls()
        Theme.darkMode = false
        view = createTemporaryObject(loginComponent, testCase)
        resetSpy.target = view
        resetSpy.clear()
        registerSpy.target = view
        registerSpy.clear()
        frameWaiter.waitForFrame(view)
    }

    function cleanup() {
        auth.finishPending()
        auth.holdReplies = false
        Theme.darkMode = false
    }

    function item(name) {
        const found = findChild(view, name)
        verify(found !== null, "item " + name)
        return found
    }

    // Lets a pending relayout (after a mode or step change) settle before clicking.
    function click(name) {
        wait(20)
        mouseClick(item(name))
    }

    function typeInto(name, text) {
        const field = item(name)
        click(name)
        verify(field.activeFocus, name + " takes focus")
        for (const character of text)
            keyClick(character)
        return field
    }

    function fillEmailForm(email, password) {
        typeInto("emailField", email)
        typeInto("passwordField", password)
    }

    function test_emailModeEnablingAndInvalidAddress() {
        const button = item("loginButton")
        verify(!button.enabled, "empty form")
        typeInto("emailField", "x")
        verify(!button.enabled, "no password")
        typeInto("passwordField", "p")
        verify(button.enabled, "any e-mail text and a password")
        item("emailField").text = "   "
        verify(button.enabled, "blanks count as filled in")
        mouseClick(button)
        compare(item("errorText").text, Translations.t("error_invalid_email"))
        verify(item("errorBanner").visible)
        compare(auth.calls.length, 0, "nothing is sent")
    }

    function test_emailSentTrimmedWithThePasswordAsTyped() {
        fillEmailForm("  First.Last+vpn@Example.COM ", " secret ")
        click("loginButton")
        compare(auth.lastCall(), "login")
        compare(auth.lastArgs(), ["First.Last+vpn@Example.COM", " secret "])
        compare(item("emailField").text, "  First.Last+vpn@Example.COM ", "the field keeps what was typed")
    }

    function test_phoneModeEnabling_data() {
        return [
            { tag: "ten digits", digits: "1381234567", enabled: false },
            { tag: "valid mobile", digits: "13812345678", enabled: true },
            { tag: "second digit 2", digits: "12812345678", enabled: false },
            { tag: "second digit 0", digits: "10812345678", enabled: false },
            { tag: "first digit 2", digits: "23812345678", enabled: false }
        ]
    }

    function test_phoneModeEnabling(data) {
        click("switchLoginMethodButton")
        verify(view.phoneMode)
        verify(item("phoneInput").visible && !item("emailField").visible)
        typeInto("phoneField", data.digits)
        typeInto("passwordField", "secret")
        compare(item("loginButton").enabled, data.enabled)
        view.submitLogin()
        if (data.enabled) {
            compare(auth.lastCall(), "loginWithPhonePassword")
            compare(auth.lastArgs(), [data.digits, "secret"])
        } else {
            compare(auth.calls.length, 0)
            compare(item("errorText").text, Translations.t("error_invalid_phone"))
        }
    }

    function test_phoneFieldTakesOnlyElevenDigits() {
        view.switchLoginMode("phone")
        const field = typeInto("phoneField", "13a8 +-1234567890")
        compare(field.text, "13812345678", "letters, blanks and signs are refused, the twelfth digit dropped")
        field.text = ""
        field.insert(0, "1381234x")
        compare(field.text, "", "a pasted text with a letter is refused whole")
        field.insert(0, "138123456789999")
        compare(field.text, "13812345678", "a longer run of digits is cut at eleven")
    }

    function test_modeSwitchKeepsOnlyTheEmail() {
        fillEmailForm("user@example.com", "secret")
        mouseClick(findChild(item("passwordField"), "visibilityToggle"))
        verify(view.passwordVisible)
        auth.failNext("Wrong password")
        click("loginButton")
        verify(item("errorText").text !== "")
        const switchButton = item("switchLoginMethodButton")
        compare(findChild(switchButton, "linkLabel").text, Translations.t("login_with_phone"))
        mouseClick(switchButton)
        compare(findChild(switchButton, "linkLabel").text, Translations.t("login_with_email"))
        typeInto("phoneField", "138")
        mouseClick(switchButton)
        verify(!view.phoneMode)
        compare(item("emailField").text, "user@example.com")
        compare(item("passwordField").text, "")
        compare(item("phoneField").text, "")
        verify(!view.passwordVisible)
        compare(item("passwordField").echoMode, TextInput.Password)
        compare(item("errorText").text, "")
        verify(!item("errorBanner").visible)
    }

    function test_failureTexts_data() {
        return [
            { tag: "reply without message", error: "", shown: Translations.t("error_login_failed") },
            { tag: "HTTP 401", error: "Session verification temporarily unavailable. Please try again.",
              shown: Translations.t("error_auth_verification") },
            { tag: "known phrase", error: "user password error", shown: Translations.t("error_invalid_credentials") },
            { tag: "unknown phrase, markup shown as typed", error: "Account <b>locked</b> by admin",
              shown: "Account <b>locked</b> by admin" }
        ]
    }

    function test_failureTexts(data) {
        fillEmailForm("user@example.com", "secret")
        auth.failNext(data.error)
        click("loginButton")
        const errorText = item("errorText")
        compare(errorText.text, data.shown)
        compare(errorText.textFormat, Text.PlainText)
        compare(item("emailField").text, "user@example.com", "the form keeps what was typed")
        compare(item("passwordField").text, "secret")
    }

    function test_errorClearsOnEditAndResubmitOnly() {
        fillEmailForm("user@example.com", "secret")
        auth.failNext("first failure")
        auth.failNext("second failure")
        click("loginButton")
        compare(item("errorText").text, "first failure")
        mouseClick(findChild(item("passwordField"), "visibilityToggle"))
        compare(item("errorText").text, "first failure", "the visibility toggle is no edit")
        click("loginButton")
        compare(item("errorText").text, "second failure", "only the latest failure shows")
        typeInto("emailField", "x")
        compare(item("errorText").text, "", "a user edit clears the banner")
        verify(!item("errorBanner").visible)
    }

    SignalSpy { id: passwordFocusSpy; signalName: "activeFocusChanged" }

    // Enter in the password field sends the form; the field keeps the focus through the
    // request, without a focus out and in a screen reader would hear as a second move into it.
    function test_theFocusedFieldKeepsTheFocusThroughTheRequest() {
        fillEmailForm("user@example.com", "secret")
        const field = item("passwordField")
        auth.holdReplies = true
        passwordFocusSpy.target = field
        passwordFocusSpy.clear()
        keyClick(Qt.Key_Return)
        verify(auth.isLoading && auth.pending)
        verify(field.activeFocus, "focused while the request runs")
        keyClick("x")
        compare(field.text, "secret", "no typing into the busy form")
        auth.finishPending("Too many requests")
        verify(field.activeFocus)
        compare(passwordFocusSpy.count, 0, "no focus change of the field")
        passwordFocusSpy.target = null
    }

    function test_enterActsOnlyInThePasswordFieldAndOnlyWhenEnabled() {
        typeInto("passwordField", "secret")
        keyClick(Qt.Key_Return)
        compare(auth.calls.length, 0, "e-mail empty: Enter does nothing")
        typeInto("emailField", "user@example.com")
        keyClick(Qt.Key_Return)
        compare(auth.calls.length, 0, "Enter in the e-mail field does nothing")
        click("passwordField")
        keyClick(Qt.Key_Enter)
        compare(auth.lastCall(), "login")
    }

    function test_busyStateDisablesAllButTheForgotLink() {
        fillEmailForm("user@example.com", "secret")
        auth.holdReplies = true
        click("loginButton")
        verify(auth.isLoading && auth.pending)
        for (const name of ["loginButton", "switchLoginMethodButton", "registerLinkButton"])
            verify(!item(name).enabled, name + " disabled while loading")
        // The fields are read-only instead: a disabled field would lose the focus and take it
        // back as the request ends.
        for (const name of ["emailField", "passwordField"])
            verify(item(name).enabled && item(name).readOnly, name + " read-only while loading")
        view.switchLoginMode("phone")
        verify(item("phoneField").readOnly)
        view.switchLoginMode("email")
        item("emailField").text = "user@example.com"
        item("passwordField").text = "secret"
        const button = item("loginButton")
        compare(findChild(button, "buttonLabel").text, Translations.t("logging_in"))
        verify(findChild(button, "busyIndicator").visible && findChild(button, "busyIndicator").running)
        compare(findChild(item("registerLinkButton"), "linkLabel").color, Theme.mutedTextColor)
        mouseClick(findChild(item("passwordField"), "visibilityToggle"))
        verify(!view.passwordVisible, "the eye is inert while loading")
        click("passwordField")
        keyClick(Qt.Key_Return)
        compare(auth.callCount("login"), 1, "Enter does nothing while loading")
        click("forgotArea")
        compare(resetSpy.count, 1, "the forgot-password link stays live")
        auth.finishPending("Too many requests")
        verify(!auth.isLoading)
        verify(item("loginButton").enabled)
        compare(findChild(button, "buttonLabel").text, Translations.t("login"))
        verify(!findChild(button, "busyIndicator").visible)
        compare(findChild(item("registerLinkButton"), "linkLabel").color, view.accentDarkColor)
        compare(item("errorText").text, Translations.t("error_rate_limited"))
    }

    function test_forgotLinkTakesTheWholeRowAndNamesTheMode() {
        const row = item("forgotRow")
        compare(row.width, item("passwordField").width)
        mouseClick(row, 4, row.height / 2)
        compare(resetSpy.count, 1)
        compare(resetSpy.signalArguments[0][0], "email")
        view.switchLoginMode("phone")
        mouseClick(row, 4, row.height / 2)
        compare(resetSpy.signalArguments[1][0], "phone")
        click("registerLinkButton")
        compare(registerSpy.count, 1)
    }

    // The links under the form take Space, Return and Enter as a click.
    function test_linksTakeTheKeys_data() {
        return [ { tag: "space", key: Qt.Key_Space }, { tag: "return", key: Qt.Key_Return },
                 { tag: "enter", key: Qt.Key_Enter } ]
    }
    function test_linksTakeTheKeys(data) {
        item("switchLoginMethodButton").forceActiveFocus(Qt.TabFocusReason)
        keyClick(data.key)
        verify(view.phoneMode, "the switch link changes the mode")
        item("registerLinkButton").forceActiveFocus(Qt.TabFocusReason)
        keyClick(data.key)
        compare(registerSpy.count, 1)
        item("forgotArea").forceActiveFocus(Qt.TabFocusReason)
        keyClick(data.key)
        compare(resetSpy.count, 1)
    }

    function test_successKeepsTheAddressAndSignOutClearsIt() {
        fillEmailForm("user@example.com", "secret")
        mouseClick(findChild(item("passwordField"), "visibilityToggle"))
        view.loginScroll.contentY = 40
        click("loginButton")
        verify(auth.isLoggedIn)
        compare(item("emailField").text, "user@example.com")
        compare(item("passwordField").text, "")
        verify(!view.passwordVisible)
        compare(view.loginScroll.contentY, 0)

        view.visible = false
        auth.logout()
        compare(item("emailField").text, "", "a sign-out clears the form even while hidden")
    }

    function test_becomingVisibleWhileSignedOutClearsEverything() {
        fillEmailForm("user@example.com", "secret")
        view.switchLoginMode("phone")
        typeInto("phoneField", "138")
        view.visible = false
        compare(item("phoneField").text, "138", "hiding changes nothing")
        view.visible = true
        verify(!view.phoneMode)
        compare(item("emailField").text, "")
        compare(item("phoneField").text, "")

        typeInto("emailField", "user@example.com")
        auth.isLoggedIn = true
        view.visible = false
        view.visible = true
        compare(item("emailField").text, "user@example.com", "no reset while signed in")
    }

    // The page opens with the focus in its first field, and takes it there again each time it
    // is shown signed out; signed in, showing it moves nothing.
    function test_opensWithTheFocusInTheFirstField() {
        tryCompare(item("emailField"), "activeFocus", true)
        view.switchLoginMode("phone")
        typeInto("phoneField", "138")
        view.visible = false
        view.visible = true
        tryCompare(item("emailField"), "activeFocus", true, 1000, "the e-mail field, as the page opens in e-mail mode")
        auth.isLoggedIn = true
        typeInto("passwordField", "x")
        view.visible = false
        view.visible = true
        wait(20)
        verify(item("passwordField").activeFocus, "signed in, the focus stays where it was")
    }

    function test_cardHeight_data() {
        return [
            { tag: "tall page", height: 2000 },
            { tag: "page of 700", height: 700 },
            { tag: "short page", height: 300 },
            { tag: "64 px", height: 64 },
            { tag: "40 px", height: 40 }
        ]
    }

    function test_cardHeight(data) {
        view.height = data.height
        const form = item("loginForm")
        const card = item("shell")
        const expected = Math.max(0, Math.min(data.height - 64, Math.max(560, form.implicitHeight + 48)))
        compare(card.height, expected)
        fuzzyCompare(card.y, (data.height - card.height) / 2, 1, "centred")
        compare(card.width, view.width)
        if (data.height === 2000) {
            verify(card.height > 560 || form.implicitHeight + 48 <= 560)
            const scroll = item("loginScroll")
            compare(form.height, Math.max(scroll.height, form.implicitHeight))
            verify(item("bottomFiller").height >= 0)
            const notice = item("networkNoticeBox")
            compare(notice.y, 26, "spacer of 8 and one spacing of 18 above the notice")
        }
        if (data.height <= 64)
            compare(card.height, 0)
    }

    function test_darkModeRecoloursInPlace() {
        view.height = 500
        const scroll = item("loginScroll")
        scroll.contentY = 30
        const card = item("shell")
        compare(card.color, Theme.contentBackgroundColor)
        Theme.darkMode = true
        compare(card.color, Theme.contentBackgroundColor, "the card matches the panel behind it")
        compare(String(card.color), "#181818")
        compare(item("networkNotice").color, Theme.authTextColor)
        compare(scroll.contentY, 30, "the scroll position stays")
        compare(findChild(view, "loginButton"), item("loginButton"), "nothing was rebuilt")
    }

    function test_fieldFrameFollowsFocusAndEnabled() {
        const email = item("emailField")
        const frame = email.background
        typeInto("emailField", "a")
        compare(frame.border.width, 2)
        compare(frame.border.color, view.accentColor)
        compare(frame.color, view.fieldFillColor)
        view.switchLoginMode("phone")
        const phone = typeInto("phoneField", "1")
        const phoneFrame = findChild(item("phoneInput"), "phoneFrame")
        compare(phoneFrame.border.width, 2, "the phone input's frame follows its inner field")
        typeInto("passwordField", "p")
        compare(phoneFrame.border.width, 1)
        compare(phoneFrame.border.color, view.fieldBorderColor)
        auth.holdReplies = true
        item("phoneField").text = "13812345678"
        click("loginButton")
        compare(phoneFrame.color, view.fieldDisabledFillColor)
        compare(item("phoneField").text, "13812345678", "a busy field keeps its text")
        compare(findChild(item("passwordField"), "visibilityIcon").tint, view.placeholderColor)
        auth.finishPending("x")
        compare(phoneFrame.color, view.fieldFillColor)
    }

    function test_primaryButtonColours() {
        const button = item("loginButton")
        wait(20)
        mouseMove(button)
        compare(button.background.color, view.disabledButtonColor, "a disabled button ignores hover")
        mousePress(button)
        compare(button.background.color, view.disabledButtonColor, "and presses")
        mouseRelease(button)
        fillEmailForm("user@example.com", "secret")
        mouseMove(button)
        tryCompare(button, "hovered", true)
        compare(button.background.color, view.accentHoverColor)
        mousePress(button)
        compare(button.background.color, view.accentPressedColor)
        mouseMove(view, 2, 2)
        mouseRelease(view, 2, 2)
        tryCompare(button, "hovered", false)
        compare(button.background.color, view.accentColor)
    }

    function test_bannerAndNoticeGrowWithTheirText() {
        const banner = item("errorBanner")
        const label = item("errorText")
        label.text = "A failure text long enough to wrap onto several lines of the banner in a narrow page. ".repeat(3)
        // Layouts settle on the next polish; under load that can take longer than a frame.
        tryVerify(function () { return label.lineCount > 1 })
        tryVerify(function () { return banner.height === label.implicitHeight + 22 })
        label.text = ""
        verify(!banner.visible, "an empty text hides the banner")
        wait(20)
        const box = item("networkNoticeBox")
        const notice = item("networkNotice")
        const lines = notice.lineCount
        const formHeight = item("loginForm").implicitHeight
        view.width = 260
        tryVerify(function () { return notice.lineCount > lines }, 5000, "a narrower page wraps the notice anew")
        tryVerify(function () { return box.height === notice.implicitHeight + 24 })
        tryVerify(function () { return item("loginForm").implicitHeight > formHeight }, 5000, "the form grows with it")
    }

    Component { id: registerComponent; RegisterView { width: 440; height: 900 } }
    Component { id: resetComponent; ResetPasswordView { width: 440; height: 900 } }

    function interactiveItems(root) {
        let found = []
        for (let i = 0; i < root.children.length; ++i) {
            const child = root.children[i]
            const isButtonLike = child.pressed !== undefined && child.hoverEnabled !== undefined
            const isEditable = child.echoMode !== undefined
            // An item kept off the bus (a PressArea's pointer half) is no control of its own.
            if ((isButtonLike || isEditable) && !child.Accessible.ignored)
                found.push(child)
            found = found.concat(interactiveItems(child))
        }
        return found
    }

    function test_everyInteractiveItemIsNamed_data() {
        return [
            { tag: "login", component: loginComponent },
            { tag: "registration", component: registerComponent },
            { tag: "reset", component: resetComponent }
        ]
    }

    function test_everyInteractiveItemIsNamed(data) {
        const page = createTemporaryObject(data.component, testCase)
        const items = interactiveItems(page)
        verify(items.length >= 8, "buttons, fields and click areas are found: " + items.length)
        for (const control of items) {
            const label = control.objectName || String(control)
            verify(control.Accessible.role !== Accessible.NoRole, label + " has a role")
            if (control.Accessible.passwordEdit)
                verify(control.Accessible.description !== "", label + " describes its purpose")
            else
                verify(control.Accessible.name !== "", label + " has a name")
        }
    }

    function test_accessibleNames() {
        for (const name of ["emailField", "loginButton", "switchLoginMethodButton",
                            "registerLinkButton", "forgotArea"]) {
            const control = item(name)
            verify(control.Accessible.name !== "", name + " has an accessible name: " + control.Accessible.name)
        }
        compare(item("loginButton").Accessible.name, Translations.t("login"))
        verify(item("passwordField").Accessible.passwordEdit)
        compare(item("passwordField").Accessible.description, Translations.t("password"))
        compare(findChild(item("passwordField"), "visibilityToggle").Accessible.name, Translations.t("show_password"))
    }
}
