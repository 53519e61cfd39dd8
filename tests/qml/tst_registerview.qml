import QtQuick
import QtTest
import appclient

TestCase {
    id: testCase
    name: "RegisterView"
    width: 440
    height: 1100
    visible: true
    when: windowShown

    Component {
        id: registerComponent
        RegisterView {
            width: testCase.width
            height: testCase.height
            active: true
        }
    }

    SignalSpy { id: loginSpy; signalName: "navigateToLogin" }

    property var view: null

    function init() {
        auth.holdReplies = false
        auth.isLoggedIn = false
        auth.setPhoneRegistrationEnabled(true)
        auth.resetRegistrationState()
        view = createTemporaryObject(registerComponent, testCase)
        auth.clearCalls()
        loginSpy.target = view
        loginSpy.clear()
    }

    function cleanup() {
        auth.finishPending()
        auth.holdReplies = false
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

    function visibleSteps() {
        return ["contactStep", "codeStep", "passwordStep"].filter(name => item(name).visible)
    }

    // Contact, code and a verified code for the address, through the real buttons.
    function reachPasswordStep(address) {
        typeInto("emailField", address)
        click("sendCodeButton")
        typeInto("codeField", "123456")
        click("verifyButton")
        compare(auth.registrationState, view.stateCodeVerified)
    }

    function test_stepFollowsTheFlowState_data() {
        return [
            { tag: "Idle", state: 0, steps: ["contactStep"] },
            { tag: "SendingCode", state: 1, steps: ["contactStep"] },
            { tag: "CodeSent", state: 2, steps: ["codeStep"] },
            { tag: "VerifyingCode", state: 3, steps: ["codeStep"] },
            { tag: "CodeVerified", state: 4, steps: ["passwordStep"] },
            { tag: "Registering", state: 5, steps: ["passwordStep"] },
            { tag: "Completed", state: 6, steps: [] }
        ]
    }

    function test_stepFollowsTheFlowState(data) {
        auth.registrationState = data.state
        compare(visibleSteps(), data.steps)
        verify(item("loginLinkButton").visible, "the way back shows in every state")
        verify(item("networkNotice").visible)
    }

    function test_contactChecksBeforeSending_data() {
        return [
            { tag: "not an address", email: "user@", error: "error_invalid_email" },
            { tag: "blanks only", email: "   ", error: "error_invalid_email" },
            { tag: "plus alias", email: "user+vpn@example.com", error: "error_email_alias_not_allowed" },
            { tag: "dotted alias", email: "first.last@example.com", error: "error_email_alias_not_allowed" },
            { tag: "alias and invalid", email: "first.last@example", error: "error_invalid_email" }
        ]
    }

    function test_contactChecksBeforeSending(data) {
        view.pendingEmail = "earlier@example.com"
        typeInto("emailField", data.email)
        verify(item("sendCodeButton").enabled, "any text enables the button")
        click("sendCodeButton")
        compare(item("errorText").text, Translations.t(data.error))
        compare(auth.calls.length, 0, "nothing is sent")
        compare(view.pendingEmail, "earlier@example.com", "the pending address stays")
        compare(auth.registrationState, view.stateIdle)
        typeInto("emailField", "x")
        compare(item("errorText").text, "", "the next edit clears the error")
    }

    function test_codeGoesToTheTrimmedAddress() {
        typeInto("emailField", "  User@Example.COM ")
        click("sendCodeButton")
        compare(auth.lastCall(), "sendVerificationCode")
        compare(auth.lastArgs(), ["User@Example.COM"])
        compare(view.pendingEmail, "User@Example.COM")
        compare(visibleSteps(), ["codeStep"])
        compare(item("codePrompt").text, Translations.t("enter_code_sent_to") + " User@Example.COM")
        compare(view.resendCooldown, 60)
        compare(item("emailField").text, "  User@Example.COM ", "the field keeps what was typed")
    }

    function test_phoneModeSendButton_data() {
        return [
            { tag: "ten digits", digits: "1391234567", enabled: false },
            { tag: "valid", digits: "13912345678", enabled: true },
            { tag: "starts with 12", digits: "12912345678", enabled: false }
        ]
    }

    function test_phoneModeSendButton(data) {
        click("switchRegisterMethodButton")
        verify(view.phoneMode)
        compare(findChild(item("phoneInput"), "phonePrefix").text, "\uD83C\uDDE8\uD83C\uDDF3 +86")
        const field = typeInto("phoneField", data.digits + "9")
        compare(field.text.length, Math.min(11, data.digits.length + 1), "no twelfth digit")
        field.text = data.digits
        compare(item("sendCodeButton").enabled, data.enabled)
        view.sendRegistrationCode()
        if (data.enabled) {
            compare(auth.lastCall(), "sendPhoneVerificationCode")
            compare(auth.lastArgs(), [data.digits])
            compare(item("codePrompt").text, Translations.t("enter_code_sent_to") + " +86 " + data.digits)
        } else {
            compare(item("errorText").text, Translations.t("error_invalid_phone"))
            compare(auth.callCount("sendPhoneVerificationCode"), 0)
        }
    }

    function test_cooldownCountsDownAndStops() {
        typeInto("emailField", "user@example.com")
        click("sendCodeButton")
        const link = item("resendLink")
        const timer = item("resendTimer")
        compare(link.text, Translations.t("resend_in").arg(60))
        verify(!link.active)
        compare(link.color, view.mutedTextColor)
        verify(timer.running)
        for (let tick = 0; tick < 59; ++tick)
            timer.triggered()
        compare(link.text, Translations.t("resend_in").arg(1))
        mouseClick(link)
        compare(auth.callCount("sendVerificationCode"), 1, "an inactive link takes no click")
        timer.triggered()
        compare(view.resendCooldown, 0)
        verify(!timer.running, "the timer stops at 0")
        timer.triggered()
        compare(view.resendCooldown, 0, "never below 0")
        compare(link.text, Translations.t("resend_code"))
        compare(findChild(link, "resendArea").Accessible.name, Translations.t("resend_code"))
        verify(link.active)
        compare(link.color, view.accentDarkColor)

        view.resendCooldown = 1
        tryCompare(view, "resendCooldown", 0, 2000, "a real tick lowers the count after a second")
    }

    function test_resendGoesBackThroughTheContactStep() {
        typeInto("emailField", "user@example.com")
        click("sendCodeButton")
        typeInto("codeField", "12")
        view.resendCooldown = 0
        auth.holdReplies = true
        click("resendLink")
        compare(auth.lastCall(), "sendVerificationCode")
        compare(auth.lastArgs(), ["user@example.com"])
        compare(visibleSteps(), ["contactStep"], "the resend shows the contact step")
        verify(item("emailField").readOnly)
        verify(!item("sendCodeButton").enabled)
        compare(findChild(item("sendCodeButton"), "buttonLabel").text, Translations.t("sending"))
        compare(item("emailField").text, "user@example.com")
        auth.finishPending()
        compare(visibleSteps(), ["codeStep"])
        compare(item("codeField").text, "12", "the typed code is kept")
        compare(view.resendCooldown, 60, "a fresh cooldown")

        view.resendCooldown = 0
        click("resendLink")
        auth.finishPending("Too many requests")
        compare(visibleSteps(), ["contactStep"])
        compare(item("emailField").text, "user@example.com", "the contact is still typed")
        compare(item("errorText").text, Translations.t("error_rate_limited"))
        auth.holdReplies = false
        click("sendCodeButton")
        compare(visibleSteps(), ["codeStep"], "a new code can be asked for")
    }

    function test_codeStepVerification() {
        typeInto("emailField", "user@example.com")
        click("sendCodeButton")
        const code = item("codeField")
        verify(!item("verifyButton").enabled)
        mouseClick(code)
        keyClick(Qt.Key_Return)
        compare(auth.callCount("verifyCode"), 0, "Return in an empty code field does nothing")
        typeInto("codeField", "12a45678")
        compare(code.text, "12a456", "at most six characters, none filtered")
        auth.failNext("invalid code")
        keyClick(Qt.Key_Return)
        compare(auth.lastCall(), "verifyCode")
        compare(auth.lastArgs(), ["user@example.com", "12a456"])
        compare(visibleSteps(), ["codeStep"])
        compare(code.text, "12a456")
        compare(item("errorText").text, Translations.t("error_invalid_code"))
        verify(view.resendCooldown > 0, "a failure leaves the cooldown alone")
        keyClick(Qt.Key_Backspace)
        compare(item("errorText").text, "", "editing the code clears the error")
        click("verifyButton")
        compare(visibleSteps(), ["passwordStep"])
    }

    // From the keyboard, step by step: Return in the e-mail field sends the code, and each
    // new step puts the focus in its first field, which reads the step's key text (where the
    // code went, the password rules) with its description; the control pressed before is gone.
    function test_eachStepTakesTheFocusWithItsKeyText() {
        view.forceActiveFocus()
        tryCompare(testCase.Window, "activeFocusItem", item("emailField"))
        for (const character of "user@example.com")
            keyClick(character)
        keyClick(Qt.Key_Return)
        compare(auth.lastCall(), "sendVerificationCode", "Return in the e-mail field sends the code")
        compare(visibleSteps(), ["codeStep"])
        const code = item("codeField")
        tryCompare(testCase.Window, "activeFocusItem", code)
        verify(code.Accessible.description.indexOf(Translations.t("enter_code_sent_to") + " user@example.com") >= 0,
               code.Accessible.description)
        for (const character of "123456")
            keyClick(character)
        item("verifyButton").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        compare(visibleSteps(), ["passwordStep"])
        const password = item("passwordField")
        tryCompare(testCase.Window, "activeFocusItem", password)
        for (const rule of ["password_requirement_letter", "password_requirement_number"])
            verify(password.Accessible.description.indexOf(Translations.t(rule)) >= 0, password.Accessible.description)
    }

    // The mismatch is raised once the confirmation is as long as the password, or left; not at
    // every key while it is still being typed.
    function test_mismatchWaitsForTheWholeConfirmation() {
        auth.registrationState = view.stateCodeVerified
        item("passwordField").text = "abcdefg1"
        const banner = item("passwordMatchBanner")
        typeInto("confirmPasswordField", "abcd")
        verify(!banner.visible, "not while the confirmation is being typed")
        for (const character of "efg2")
            keyClick(character)
        verify(banner.visible, "a whole confirmation that differs")
        keyClick(Qt.Key_Backspace)
        verify(!banner.visible)
        item("inviteCodeField").forceActiveFocus(Qt.TabFocusReason)
        verify(banner.visible, "a confirmation left unfinished")
    }

    function test_checklistFollowsTheFirstPasswordOnly() {
        reachPasswordStep("user@example.com")
        const rows = ["requirementLength", "requirementLetter", "requirementNumber"].map(name => item(name))
        for (const row of rows) {
            compare(findChild(row, "requirementMark").text, "\u25cb")
            compare(findChild(row, "requirementMark").color, view.mutedTextColor)
            compare(findChild(row, "requirementText").color, view.mutedTextColor)
        }
        compare(findChild(rows[0], "requirementText").text,
                Translations.t("password_requirement_length").arg(8).arg(64))
        typeInto("confirmPasswordField", "abcdefg1")
        compare(findChild(rows[0], "requirementMark").text, "\u25cb", "the confirm field changes no row")
        typeInto("passwordField", "abcdefg1")
        for (const row of rows) {
            compare(findChild(row, "requirementMark").text, "\u2713")
            compare(findChild(row, "requirementMark").color, view.accentDarkColor)
            compare(findChild(row, "requirementText").color, view.textColor)
        }
        keyClick(Qt.Key_Backspace)
        compare(findChild(rows[2], "requirementMark").text, "\u25cb", "deleting the only digit")
        compare(findChild(rows[2], "requirementText").color, view.mutedTextColor)
        compare(findChild(rows[0], "requirementMark").text, "\u25cb", "seven characters")
    }

    // On the accessibility bus each rule reads as static text named by the rule, and says in
    // words whether the typed password meets it: the mark beside it is only drawn.
    function test_checklistSaysOnTheBusWhichRulesAreMet() {
        reachPasswordStep("user@example.com")
        const texts = ["requirementLength", "requirementLetter", "requirementNumber"]
                      .map(name => findChild(item(name), "requirementText"))
        const said = () => texts.map(text => text.Accessible.description)
        const met = Translations.t("password_requirement_met")
        const unmet = Translations.t("password_requirement_unmet")
        for (const text of texts) {
            compare(text.Accessible.role, Accessible.StaticText)
            compare(text.Accessible.name, text.text)
        }
        compare(said(), [unmet, unmet, unmet])
        typeInto("passwordField", "abc1")
        compare(said(), [unmet, met, met], "four characters")
        typeInto("passwordField", "defg")
        compare(said(), [met, met, met])
        keyClick(Qt.Key_Backspace)
        compare(said(), [unmet, met, met], "seven characters")
        try {
            Translations.currentLanguage = "zh"
            compare(said(), ["未满足", "已满足", "已满足"], "follows the language")
        } finally {
            Translations.currentLanguage = "en"
        }
    }

    function test_createButtonAndMismatchBanner_data() {
        return [
            { tag: "equal and valid", password: "abcdefg1", confirm: "abcdefg1", enabled: true, mismatch: false },
            { tag: "confirm empty", password: "abcdefg1", confirm: "", enabled: false, mismatch: false },
            { tag: "confirm a beginning", password: "abcdefg1", confirm: "abcd", enabled: false, mismatch: true },
            { tag: "letter case differs", password: "abcdefg1", confirm: "ABCDEFG1", enabled: false, mismatch: true },
            { tag: "seven characters", password: "abcdef1", confirm: "abcdef1", enabled: false, mismatch: false },
            { tag: "no digit", password: "abcdefgh", confirm: "abcdefgh", enabled: false, mismatch: false },
            { tag: "no letter", password: "12345678", confirm: "12345678", enabled: false, mismatch: false },
            { tag: "64 characters", password: "a1".repeat(32), confirm: "a1".repeat(32), enabled: true, mismatch: false }
        ]
    }

    function test_createButtonAndMismatchBanner(data) {
        auth.registrationState = view.stateCodeVerified
        item("passwordField").text = data.password
        item("confirmPasswordField").text = data.confirm
        item("inviteCodeField").text = "FRIEND"
        compare(item("createButton").enabled, data.enabled)
        compare(item("passwordMatchBanner").visible, data.mismatch)
        compare(item("passwordMatchError").text, Translations.t("passwords_no_match"))
        view.errorText.text = "something"
        view.clearErrors()
        compare(item("passwordMatchBanner").visible, data.mismatch, "clearErrors leaves the mismatch banner")
    }

    function test_passwordFieldsFilterAndLimit() {
        auth.registrationState = view.stateCodeVerified
        const field = typeInto("passwordField", "ab c`d1")
        compare(field.text, "abcd1", "a space and a grave accent cannot be typed")
        field.insert(2, "\u00e9")
        compare(field.text, "abcd1", "nor a character outside ASCII")
        field.insert(field.length, "x y")
        compare(field.text, "abcd1", "a pasted text with a space is refused whole")
        field.text = "a1".repeat(32)
        keyClick("z")
        compare(field.text.length, 64, "no 65th character")
        const confirm = typeInto("confirmPasswordField", "q w")
        compare(confirm.text, "qw")
    }

    function test_visibilityTogglesRevealBothFields() {
        auth.registrationState = view.stateCodeVerified
        const password = item("passwordField")
        const confirm = item("confirmPasswordField")
        compare(password.echoMode, TextInput.Password)
        compare(findChild(confirm, "visibilityIcon").source, "qrc:/icons/eye-off.svg")
        mouseClick(findChild(confirm, "visibilityToggle"))
        compare(password.echoMode, TextInput.Normal)
        compare(confirm.echoMode, TextInput.Normal)
        compare(findChild(password, "visibilityIcon").source, "qrc:/icons/eye.svg")
        mouseClick(findChild(password, "visibilityToggle"))
        compare(confirm.echoMode, TextInput.Password)
    }

    function test_createAccountEnterAndFailure() {
        reachPasswordStep("user@example.com")
        typeInto("passwordField", "abcdefg1")
        keyClick(Qt.Key_Return)
        typeInto("inviteCodeField", "FRIEND")
        keyClick(Qt.Key_Return)
        typeInto("confirmPasswordField", "abcdefg")
        keyClick(Qt.Key_Return)
        compare(auth.callCount("registerAccount"), 0, "Return acts only while the button is enabled, and only in the confirm field")
        keyClick("1")
        auth.failNext("email already exists")
        keyClick(Qt.Key_Return)
        compare(auth.lastCall(), "registerAccount")
        compare(auth.lastArgs(), ["user@example.com", "abcdefg1", "FRIEND"])
        compare(visibleSteps(), ["passwordStep"])
        compare(item("errorText").text, Translations.t("error_email_taken"))
        compare(item("passwordField").text, "abcdefg1")
        compare(item("confirmPasswordField").text, "abcdefg1")
        compare(item("inviteCodeField").text, "FRIEND")
        click("createButton")
        verify(auth.isLoggedIn, "a registration signs in")
        compare(auth.registrationState, view.stateCompleted)
        compare(visibleSteps(), [])
    }

    function test_phoneRegistrationSendsTheDigits() {
        view.switchRegistrationMode("phone")
        typeInto("phoneField", "13912345678")
        click("sendCodeButton")
        typeInto("codeField", "1234")
        click("verifyButton")
        compare(auth.lastCall(), "verifyPhoneCode")
        compare(auth.lastArgs(), ["13912345678", "1234"])
        item("passwordField").text = "abcdefg1"
        item("confirmPasswordField").text = "abcdefg1"
        click("createButton")
        compare(auth.lastCall(), "registerPhoneAccount")
        compare(auth.lastArgs(), ["13912345678", "abcdefg1", ""])
    }

    function test_modeSwitchStartsOver() {
        reachPasswordStep("user@example.com")
        item("passwordField").text = "abcdefg1"
        view.errorText.text = "old"
        auth.clearCalls()
        const switchButton = item("switchRegisterMethodButton")
        compare(findChild(switchButton, "linkLabel").text, Translations.t("register_with_phone"))
        mouseClick(switchButton)
        compare(auth.callCount("resetRegistrationState"), 1)
        compare(auth.registrationState, view.stateIdle)
        verify(view.phoneMode)
        compare(visibleSteps(), ["contactStep"])
        compare(view.pendingEmail, "")
        compare(view.resendCooldown, 0)
        verify(!item("resendTimer").running)
        compare(item("passwordField").text, "")
        compare(item("codeField").text, "")
        compare(item("emailField").text, "")
        compare(view.errorText.text, "")
        compare(findChild(switchButton, "linkLabel").text, Translations.t("register_with_email"))
    }

    function test_phoneRegistrationSwitchedOff() {
        auth.setPhoneRegistrationEnabled(false)
        verify(!item("switchRegisterMethodButton").visible)
        auth.setPhoneRegistrationEnabled(true)
        verify(item("switchRegisterMethodButton").visible)
        view.switchRegistrationMode("phone")
        typeInto("phoneField", "13912345678")
        auth.clearCalls()
        auth.setPhoneRegistrationEnabled(false)
        verify(!view.phoneMode, "back to e-mail mode")
        compare(item("phoneField").text, "", "and reset")
        compare(auth.callCount("resetRegistrationState"), 1)
        auth.setPhoneRegistrationEnabled(false)
        compare(auth.callCount("resetRegistrationState"), 1, "nothing happens in e-mail mode")
    }

    function test_enteringAndLeavingResetTheFlow() {
        view.switchRegistrationMode("phone")
        typeInto("phoneField", "13912345678")
        click("sendCodeButton")
        typeInto("codeField", "1")
        auth.clearCalls()
        view.active = false
        compare(auth.callCount("resetRegistrationState"), 1, "leaving resets")
        compare(auth.registrationState, view.stateIdle)
        verify(!view.phoneMode)
        compare(view.pendingPhone, "")
        compare(item("codeField").text, "")
        compare(item("phoneField").text, "")
        compare(view.resendCooldown, 0)
        item("emailField").text = "typed@example.com"
        view.active = true
        compare(auth.callCount("resetRegistrationState"), 2, "entering resets again")
        compare(item("emailField").text, "")
        compare(visibleSteps(), ["contactStep"])
    }

    function test_createdActiveResetsOnceAndInactiveNotAtAll() {
        auth.clearCalls()
        const inactive = createTemporaryObject(registerComponent, testCase, { active: false })
        compare(auth.callCount("resetRegistrationState"), 0)
        verify(inactive.initialized)
        const active = createTemporaryObject(registerComponent, testCase)
        compare(auth.callCount("resetRegistrationState"), 1)
    }

    function test_loginLinkResetsAndNavigates() {
        auth.registrationState = view.stateCodeSent
        auth.clearCalls()
        click("loginLinkButton")
        compare(auth.callCount("resetRegistrationState"), 1)
        compare(loginSpy.count, 1)
        compare(findChild(item("loginLinkButton"), "linkLabel").text, Translations.t("have_account"))
    }

    function test_busyDisablesEverything() {
        typeInto("emailField", "user@example.com")
        auth.holdReplies = true
        click("sendCodeButton")
        verify(auth.isLoading)
        for (const name of ["sendCodeButton", "switchRegisterMethodButton", "loginLinkButton"])
            verify(!item(name).enabled, name + " disabled while loading")
        // A field is read-only instead, so that it keeps the focus.
        verify(item("emailField").readOnly, "emailField read-only while loading")
        verify(findChild(item("sendCodeButton"), "busyIndicator").visible)
        compare(findChild(item("switchRegisterMethodButton"), "linkLabel").color, view.mutedTextColor)
        compare(findChild(item("loginLinkButton"), "linkLabel").color, Theme.mutedTextColor)
        auth.finishPending()
        view.resendCooldown = 0
        auth.registrationState = view.stateCodeSent
        auth.holdReplies = true
        item("codeField").text = "1"
        click("verifyButton")
        verify(!item("resendLink").active, "the resend link is inert while loading")
        compare(item("resendLink").text, Translations.t("resend_code"))
        compare(item("resendLink").color, view.mutedTextColor)
        verify(item("codeField").readOnly)
    }

    function test_leavingDuringARequestStillTakesItsOutcome() {
        typeInto("emailField", "user@example.com")
        auth.holdReplies = true
        click("sendCodeButton")
        view.active = false
        compare(auth.registrationState, view.stateIdle)
        auth.finishPending()
        compare(auth.registrationState, view.stateCodeSent, "the request ends in its own state")
        compare(view.resendCooldown, 60)
        view.active = true
        compare(auth.registrationState, view.stateIdle)
        compare(view.resendCooldown, 0)
    }
}
