import QtQuick
import QtTest
import appclient

// Not part of ctest: renders the sign-in, registration and reset views, each step and
// notice, in both palettes to $QUMO_SCREENSHOT_DIR.
TestCase {
    id: testCase
    name: "AuthScreens"
    width: 520
    height: 820
    visible: true
    when: windowShown

    readonly property string screenshotDir: screenshotOutputDir

    // The content panel the main view puts behind its pages.
    Component {
        id: pageComponent
        Rectangle {
            width: testCase.width
            height: testCase.height
            color: Theme.contentBackgroundColor
        }
    }
    Component { id: loginComponent; LoginView { anchors.fill: parent } }
    Component { id: registerComponent; RegisterView { anchors.fill: parent; active: true } }
    Component { id: resetComponent; ResetPasswordView { anchors.fill: parent; active: true } }

    function shoot(page, name) {
        frameWaiter.waitForFrame(page, 1000)
        wait(400)
        const image = grabImage(page)
        image.save(screenshotDir + "/auth-" + name + (Theme.darkMode ? "-dark" : "-light") + ".png")
    }

    function field(view, name) {
        return findChild(view, name)
    }

    function test_screens_data() {
        return [ { tag: "light", dark: false }, { tag: "dark", dark: true } ]
    }

    function test_screens(data) {
        Theme.darkMode = data.dark
        auth.holdReplies = false
        auth.isLoggedIn = false
        auth.setPhoneRegistrationEnabled(true)

        const loginPage = createTemporaryObject(pageComponent, testCase)
        const login = createTemporaryObject(loginComponent, loginPage)
        shoot(loginPage, "login-email")
        field(login, "emailField").text = "someone@example.com"
        field(login, "passwordField").text = "secret"
        auth.failNext("user password error")
        login.submitLogin()
        field(login, "emailField").forceActiveFocus()
        shoot(loginPage, "login-error")
        login.switchLoginMode("phone")
        field(login, "phoneField").text = "13812345678"
        field(login, "passwordField").text = "secret"
        login.passwordVisible = true
        shoot(loginPage, "login-phone")
        auth.holdReplies = true
        login.submitLogin()
        shoot(loginPage, "login-busy")
        auth.finishPending("")
        auth.holdReplies = false
        auth.isLoggedIn = false
        loginPage.destroy()

        const registerPage = createTemporaryObject(pageComponent, testCase)
        const register = createTemporaryObject(registerComponent, registerPage)
        shoot(registerPage, "register-contact")
        field(register, "emailField").text = "first.last@example.com"
        register.sendRegistrationCode()
        shoot(registerPage, "register-alias-error")
        register.switchRegistrationMode("phone")
        field(register, "phoneField").text = "13912345678"
        shoot(registerPage, "register-phone")
        register.sendRegistrationCode()
        field(register, "codeField").text = "482913"
        shoot(registerPage, "register-code")
        register.verifyRegistrationCode()
        field(register, "passwordField").text = "abcdefg"
        field(register, "confirmPasswordField").text = "abcde"
        field(register, "inviteCodeField").text = "FRIEND42"
        shoot(registerPage, "register-password-mismatch")
        field(register, "passwordField").text = "abcdefg1"
        field(register, "confirmPasswordField").text = "abcdefg1"
        register.passwordsVisible = true
        auth.failNext("email already exists")
        register.createAccount()
        shoot(registerPage, "register-password-error")
        registerPage.destroy()
        auth.isLoggedIn = false

        const resetPage = createTemporaryObject(pageComponent, testCase)
        const reset = createTemporaryObject(resetComponent, resetPage)
        shoot(resetPage, "reset-contact")
        field(reset, "emailField").text = "someone@example.com"
        auth.holdReplies = true
        reset.sendResetCode()
        shoot(resetPage, "reset-sending")
        auth.finishPending()
        auth.holdReplies = false
        field(reset, "codeField").text = "1234"
        auth.failNext("verification code expired")
        reset.verifyResetCode()
        shoot(resetPage, "reset-code-error")
        reset.resendCooldown = 0
        reset.clearErrors()
        reset.verifyResetCode()
        field(reset, "passwordField").text = "newpass12"
        field(reset, "confirmPasswordField").text = "newpass12"
        shoot(resetPage, "reset-password")
        reset.submitResetPassword()
        shoot(resetPage, "reset-success")
        resetPage.destroy()
    }
}
