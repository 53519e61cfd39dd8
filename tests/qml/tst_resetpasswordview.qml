import QtQuick
import QtTest
import appclient

TestCase {
    id: testCase
    name: "ResetPasswordView"
    width: 440
    height: 1000
    visible: true
    when: windowShown

    // Answers the mode requests as the main view does.
    Component {
        id: hostComponent
        Item {
            id: host
            width: testCase.width
            height: testCase.height
            property string resetPasswordMode: "email"
            property bool showing: true
            property alias view: resetPage
            property int loginRequests: 0
            ResetPasswordView {
                id: resetPage
                anchors.fill: parent
                active: host.showing
                resetMode: host.resetPasswordMode
                onResetModeChangeRequested: mode => host.resetPasswordMode = mode === "phone" ? "phone" : "email"
                onNavigateToLogin: host.loginRequests++
            }
        }
    }

    Component {
        id: bareComponent
        ResetPasswordView {
            width: testCase.width
            height: testCase.height
        }
    }

    SignalSpy { id: modeSpy; signalName: "resetModeChangeRequested" }

    property var host: null
    property var view: null

    function init() {
        auth.holdReplies = false
        auth.isLoggedIn = false
        auth.setPhoneRegistrationEnabled(false)
        auth.resetPasswordResetState()
        host = createTemporaryObject(hostComponent, testCase)
        view = host.view
        auth.clearCalls()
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

    function visibleParts() {
        return ["contactStep", "codeStep", "passwordStep", "successBanner"].filter(name => item(name).visible)
    }

    function test_partFollowsTheFlowState_data() {
        return [
            { tag: "Idle", state: 0, parts: ["contactStep"], switchShown: true },
            { tag: "SendingCode", state: 1, parts: ["contactStep"], switchShown: true },
            { tag: "CodeSent", state: 2, parts: ["codeStep"], switchShown: true },
            { tag: "VerifyingCode", state: 3, parts: ["codeStep"], switchShown: true },
            { tag: "CodeVerified", state: 4, parts: ["passwordStep"], switchShown: true },
            { tag: "Resetting", state: 5, parts: ["passwordStep"], switchShown: true },
            { tag: "Completed", state: 6, parts: ["successBanner"], switchShown: false }
        ]
    }

    function test_partFollowsTheFlowState(data) {
        auth.setPhoneRegistrationEnabled(true)
        auth.passwordResetState = data.state
        compare(visibleParts(), data.parts)
        compare(item("switchResetMethodButton").visible, data.switchShown)
        verify(item("loginLinkButton").visible)
        compare(item("successText").text, Translations.t("password_reset_success"))
    }

    function test_modeSwitchVisibility() {
        verify(!item("switchResetMethodButton").visible, "e-mail mode without phone registration")
        host.resetPasswordMode = "phone"
        verify(item("switchResetMethodButton").visible, "phone mode always offers the way back to e-mail")
        compare(findChild(item("switchResetMethodButton"), "linkLabel").text, Translations.t("reset_with_email"))
        verify(item("phoneInput").visible && !item("emailField").visible)
        compare(findChild(item("phoneInput"), "phonePrefix").text, "CN +86")
    }

    function test_modeComesFromTheHost() {
        const bare = createTemporaryObject(bareComponent, testCase)
        modeSpy.target = bare
        modeSpy.clear()
        bare.switchResetMode("phone")
        compare(modeSpy.count, 1)
        compare(modeSpy.signalArguments[0][0], "phone")
        verify(!bare.phoneMode, "the view changes nothing by itself")
        bare.visible = false

        auth.setPhoneRegistrationEnabled(true)
        typeInto("emailField", "user@example.com")
        click("sendCodeButton")
        typeInto("codeField", "12")
        auth.clearCalls()
        click("switchResetMethodButton")
        verify(view.phoneMode)
        compare(auth.callCount("resetPasswordResetState"), 1, "the new mode resets the form")
        compare(visibleParts(), ["contactStep"])
        compare(view.pendingEmail, "")
        compare(item("codeField").text, "")
        compare(view.resendCooldown, 0)
    }

    function test_aliasAddressIsAccepted() {
        typeInto("emailField", " First.Last+vpn@Example.com ")
        click("sendCodeButton")
        compare(auth.lastCall(), "sendPasswordResetCode")
        compare(auth.lastArgs(), ["First.Last+vpn@Example.com"])
        compare(item("codePrompt").text, Translations.t("enter_code_sent_to") + " First.Last+vpn@Example.com")
        compare(view.resendCooldown, 60)
    }

    function test_invalidContact_data() {
        return [
            { tag: "invalid address", mode: "email", text: "user@host", error: "error_invalid_email" },
            { tag: "short number", mode: "phone", text: "1391234567", error: "error_invalid_phone" }
        ]
    }

    function test_invalidContact(data) {
        host.resetPasswordMode = data.mode
        const field = data.mode === "phone" ? item("phoneField") : item("emailField")
        field.text = data.text
        view.sendResetCode()
        compare(item("errorText").text, Translations.t(data.error))
        compare(auth.callCount("sendPasswordResetCode") + auth.callCount("sendPhonePasswordResetCode"), 0)
        compare(auth.passwordResetState, view.stateIdle)
    }

    function test_phoneFlowEndToEnd() {
        host.resetPasswordMode = "phone"
        typeInto("phoneField", "13912345678")
        click("sendCodeButton")
        compare(auth.lastArgs(), ["13912345678"])
        compare(item("codePrompt").text, Translations.t("enter_code_sent_to") + " +86 13912345678")
        typeInto("codeField", "ab12")
        verify(item("verifyButton").enabled, "letters enable the button too")
        keyClick(Qt.Key_Return)
        compare(auth.lastCall(), "verifyPhonePasswordResetCode")
        compare(auth.lastArgs(), ["13912345678", "ab12"])
        compare(visibleParts(), ["passwordStep"])
        typeInto("passwordField", "newpass12")
        keyClick(Qt.Key_Return)
        compare(auth.callCount("resetPhonePassword"), 0, "Return in the first password field never acts")
        typeInto("confirmPasswordField", "newpass12")
        keyClick(Qt.Key_Return)
        compare(auth.lastCall(), "resetPhonePassword")
        compare(auth.lastArgs(), ["13912345678", "newpass12"])
        compare(visibleParts(), ["successBanner"])
        verify(!auth.isLoggedIn, "a reset signs nobody in")
        verify(!item("switchResetMethodButton").visible)
    }

    function test_failuresFallBackWithTheTypedTexts() {
        auth.failNext("")
        typeInto("emailField", "user@example.com")
        click("sendCodeButton")
        compare(visibleParts(), ["contactStep"])
        compare(item("errorText").text, Translations.t("error_send_code_failed"))
        click("sendCodeButton")
        compare(item("errorText").text, "", "a code sent clears the error")

        auth.failNext("verification code expired")
        typeInto("codeField", "999")
        click("verifyButton")
        compare(visibleParts(), ["codeStep"])
        compare(item("codeField").text, "999")
        compare(item("errorText").text, Translations.t("error_code_expired"))
        verify(view.resendCooldown > 0)
        click("verifyButton")

        item("passwordField").text = "newpass12"
        item("confirmPasswordField").text = "newpass12"
        auth.failNext("Server error, please try again later")
        click("resetButton")
        compare(visibleParts(), ["passwordStep"])
        compare(item("passwordField").text, "newpass12")
        compare(item("confirmPasswordField").text, "newpass12")
        compare(item("errorText").text, Translations.t("error_server"))
        view.resetScroll.contentY = 20
        click("resetButton")
        compare(item("errorText").text, "", "the success reaction clears the error")
        compare(view.resetScroll.contentY, 0, "and scrolls to the top")
    }

    function test_resetButtonAndMismatch_data() {
        return [
            { tag: "equal and valid", password: "newpass12", confirm: "newpass12", enabled: true, mismatch: false },
            { tag: "confirm empty", password: "newpass12", confirm: "", enabled: false, mismatch: false },
            { tag: "confirm a beginning", password: "newpass12", confirm: "newpass", enabled: false, mismatch: true },
            { tag: "letter case", password: "newpass12", confirm: "NEWPASS12", enabled: false, mismatch: true },
            { tag: "no digit", password: "newpassword", confirm: "newpassword", enabled: false, mismatch: false },
            { tag: "seven characters", password: "newpa12", confirm: "newpa12", enabled: false, mismatch: false },
            { tag: "unequal, both valid", password: "newpass12", confirm: "newpass13", enabled: false, mismatch: true }
        ]
    }

    function test_resetButtonAndMismatch(data) {
        auth.passwordResetState = view.stateCodeVerified
        item("passwordField").text = data.password
        item("confirmPasswordField").text = data.confirm
        compare(item("resetButton").enabled, data.enabled)
        compare(item("passwordMatchBanner").visible, data.mismatch)
    }

    function test_newPasswordStepTexts() {
        auth.passwordResetState = view.stateCodeVerified
        compare(item("passwordField").placeholderText, Translations.t("new_password"))
        compare(findChild(item("resetButton"), "buttonLabel").text, Translations.t("reset_password"))
        verify(findChild(view, "inviteCodeField") === null, "no invite code here")
        mouseClick(findChild(item("confirmPasswordField"), "visibilityToggle"))
        compare(item("passwordField").echoMode, TextInput.Normal, "one toggle reveals both")
    }

    function test_busyState() {
        auth.passwordResetState = view.stateCodeVerified
        item("passwordField").text = "newpass12"
        item("confirmPasswordField").text = "newpass12"
        auth.holdReplies = true
        click("resetButton")
        compare(auth.passwordResetState, view.stateResetting)
        compare(visibleParts(), ["passwordStep"])
        const button = item("resetButton")
        verify(!button.enabled)
        compare(findChild(button, "buttonLabel").text, Translations.t("resetting_password"))
        verify(findChild(button, "busyIndicator").running)
        verify(!item("loginLinkButton").enabled)
        // The fields are read-only instead, so that the focused one keeps the focus.
        for (const name of ["passwordField", "confirmPasswordField"])
            verify(item(name).readOnly, name)
        mouseClick(findChild(item("passwordField"), "visibilityToggle"))
        verify(!view.passwordsVisible, "toggles ignore clicks while loading")
        auth.finishPending()
        compare(visibleParts(), ["successBanner"])
    }

    function test_backLinkAndLeaving() {
        typeInto("emailField", "user@example.com")
        click("sendCodeButton")
        auth.clearCalls()
        click("loginLinkButton")
        compare(host.loginRequests, 1)
        compare(auth.callCount("resetPasswordResetState"), 1)
        compare(findChild(item("loginLinkButton"), "linkLabel").text, Translations.t("back_to_login"))
        host.showing = false
        compare(auth.callCount("resetPasswordResetState"), 2, "leaving resets again")
        compare(item("emailField").text, "")
        compare(view.pendingEmail, "")
        compare(view.resendCooldown, 0)
        host.resetPasswordMode = "phone"
        compare(auth.callCount("resetPasswordResetState"), 3, "a mode change resets also while hidden")
        host.showing = true
        verify(view.phoneMode, "entering in phone mode shows the phone input at once")
        verify(item("phoneInput").visible)
    }

    function test_completedThenBackAndEnterAgain() {
        auth.passwordResetState = view.stateCompleted
        compare(visibleParts(), ["successBanner"])
        click("loginLinkButton")
        host.showing = false
        host.showing = true
        compare(visibleParts(), ["contactStep"])
        compare(item("emailField").text, "")
    }
}
