import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Registration in three steps (contact, code, password) that follow auth.registrationState.
// Every entry and exit of the page starts the flow afresh, so no typed code or password
// stays behind in the hidden page.
Rectangle {
    id: registerView
    objectName: "registerView"
    color: "transparent"

    signal navigateToLogin()

    property bool active: false
    property string registrationMode: "email"
    readonly property bool phoneMode: registrationMode === "phone"
    property string pendingEmail: ""
    property string pendingPhone: ""
    property int resendCooldown: 0
    readonly property int resendCooldownSeconds: 60
    property bool passwordsVisible: false
    property bool initialized: false
    readonly property int minPasswordLength: AuthValidation.minPasswordLength
    readonly property int maxPasswordLength: AuthValidation.maxPasswordLength
    readonly property bool isMobile: Qt.platform.os === "android" || Qt.platform.os === "ios"

    readonly property int stateIdle: 0
    readonly property int stateSendingCode: 1
    readonly property int stateCodeSent: 2
    readonly property int stateVerifyingCode: 3
    readonly property int stateCodeVerified: 4
    readonly property int stateRegistering: 5
    readonly property int stateCompleted: 6

    readonly property color shellColor: Theme.authShellColor
    readonly property color accentColor: Theme.authAccentColor
    readonly property color accentDarkColor: Theme.authAccentStrongColor
    readonly property color accentHoverColor: Theme.authAccentHoverColor
    readonly property color accentPressedColor: Theme.authAccentPressedColor
    readonly property color textColor: Theme.authTextColor
    readonly property color mutedTextColor: Theme.authMutedTextColor
    readonly property color fieldBorderColor: Theme.authFieldBorderColor
    readonly property color fieldFillColor: Theme.authFieldFillColor
    readonly property color fieldDisabledFillColor: Theme.authFieldDisabledFillColor
    readonly property color placeholderColor: Theme.authPlaceholderColor
    readonly property color dividerColor: Theme.authDividerColor
    readonly property color errorBackgroundColor: Theme.authErrorBackgroundColor
    readonly property color errorBorderColor: Theme.authErrorBorderColor
    readonly property color errorTextColor: Theme.authErrorTextColor
    readonly property color disabledButtonColor: Theme.authButtonDisabledColor
    readonly property color buttonTextColor: Theme.authButtonTextColor
    readonly property int labelFontSize: 13
    readonly property int bodyFontSize: 15
    readonly property int metaFontSize: 12

    readonly property Flickable registerScroll: frame.scroll
    readonly property TextField emailField: contactStep.emailField
    readonly property TextField phoneField: contactStep.phoneField
    readonly property TextField codeField: codeStep.codeField
    readonly property TextField passwordField: passwordStep.passwordField
    readonly property TextField confirmPasswordField: passwordStep.confirmPasswordField
    readonly property Text errorText: errorBanner.label

    function clearErrors() {
        errorText.text = ""
    }

    function validChinaPhone(phone) {
        return AuthValidation.validChinaPhone(phone)
    }

    function pendingContactLabel() {
        return phoneMode ? "+86 " + pendingPhone : pendingEmail
    }

    function resetFields() {
        pendingEmail = ""
        pendingPhone = ""
        resendCooldown = 0
        passwordsVisible = false
        emailField.text = ""
        phoneField.text = ""
        codeField.text = ""
        passwordField.text = ""
        confirmPasswordField.text = ""
        inviteCodeField.text = ""
        clearErrors()
        registerScroll.contentY = 0
    }

    function resetForm() {
        auth.resetRegistrationState()
        registrationMode = "email"
        resetFields()
    }

    function switchRegistrationMode(mode) {
        auth.resetRegistrationState()
        registrationMode = mode
        resetFields()
    }

    function sendRegistrationCode() {
        clearErrors()
        if (phoneMode) {
            if (!validChinaPhone(phoneField.text)) {
                errorText.text = Translations.t("error_invalid_phone")
                return
            }
            pendingPhone = phoneField.text
            auth.sendPhoneVerificationCode(phoneField.text)
            return
        }
        const address = AuthValidation.normalizedEmail(emailField.text)
        if (!AuthValidation.validEmailAddress(address)) {
            errorText.text = Translations.t("error_invalid_email")
            return
        }
        if (!AuthValidation.registerEmailAliasAllowed(address)) {
            errorText.text = Translations.t("error_email_alias_not_allowed")
            return
        }
        pendingEmail = address
        auth.sendVerificationCode(address)
    }

    function resendRegistrationCode() {
        if (phoneMode)
            auth.sendPhoneVerificationCode(pendingPhone)
        else
            auth.sendVerificationCode(pendingEmail)
    }

    function verifyRegistrationCode() {
        clearErrors()
        if (phoneMode)
            auth.verifyPhoneCode(pendingPhone, codeField.text)
        else
            auth.verifyCode(pendingEmail, codeField.text)
    }

    function createAccount() {
        clearErrors()
        if (phoneMode)
            auth.registerPhoneAccount(pendingPhone, passwordField.text, inviteCodeField.text)
        else
            auth.registerAccount(pendingEmail, passwordField.text, inviteCodeField.text)
    }

    function passwordLengthValid() {
        return AuthValidation.passwordLengthValid(passwordField.text)
    }
    function passwordHasLetter() {
        return AuthValidation.passwordHasLetter(passwordField.text)
    }
    function passwordHasNumber() {
        return AuthValidation.passwordHasNumber(passwordField.text)
    }
    function passwordHasValidCharacters() {
        return AuthValidation.passwordHasValidCharacters(passwordField.text)
    }
    function passwordMeetsRequirements() {
        return AuthValidation.passwordMeetsRequirements(passwordField.text)
    }

    onActiveChanged: {
        if (initialized)
            resetForm()
    }

    Component.onCompleted: {
        initialized = true
        if (active)
            resetForm()
    }

    Timer {
        id: resendTimer
        objectName: "resendTimer"
        interval: 1000
        repeat: true
        running: registerView.resendCooldown > 0
        onTriggered: registerView.resendCooldown = Math.max(0, registerView.resendCooldown - 1)
    }

    Connections {
        target: auth
        function onVerificationCodeFailed(error) {
            registerView.errorText.text = Translations.translateError(error)
        }
        function onCodeVerificationFailed(error) {
            registerView.errorText.text = Translations.translateError(error)
        }
        function onRegistrationFailed(error) {
            registerView.errorText.text = Translations.translateError(error)
        }
        function onVerificationCodeSent() {
            registerView.clearErrors()
            registerView.resendCooldown = registerView.resendCooldownSeconds
            registerView.registerScroll.contentY = 0
        }
        function onCodeVerified() {
            registerView.clearErrors()
            registerView.registerScroll.contentY = 0
        }
        function onRegistrationMethodsChanged() {
            if (!auth.phoneRegistrationEnabled && registerView.phoneMode)
                registerView.switchRegistrationMode("email")
        }
    }

    LoginView.AuthFrame {
        id: frame
        view: registerView
        minimumCardHeight: registerView.isMobile ? 660 : 620
        scrollName: "registerScroll"
        formName: "registerForm"

        LoginView.ContactStep {
            id: contactStep
            objectName: "contactStep"
            view: registerView
            phonePrefix: "\uD83C\uDDE8\uD83C\uDDF3 +86"
            visible: auth.registrationState === registerView.stateIdle
                     || auth.registrationState === registerView.stateSendingCode
            onSendRequested: registerView.sendRegistrationCode()
        }

        LoginView.CodeStep {
            id: codeStep
            objectName: "codeStep"
            view: registerView
            visible: auth.registrationState === registerView.stateCodeSent
                     || auth.registrationState === registerView.stateVerifyingCode
            onResendRequested: registerView.resendRegistrationCode()
            onVerifyRequested: registerView.verifyRegistrationCode()
        }

        LoginView.PasswordStep {
            id: passwordStep
            objectName: "passwordStep"
            view: registerView
            passwordLabel: Translations.t("password")
            submitName: "createButton"
            submitText: Translations.t("create_account")
            submitBusyText: Translations.t("creating_account")
            visible: auth.registrationState === registerView.stateCodeVerified
                     || auth.registrationState === registerView.stateRegistering
            onSubmitRequested: registerView.createAccount()

            LoginView.FieldLabel {
                view: registerView
                text: Translations.t("invite_code_optional")
            }

            LoginView.AuthTextField {
                id: inviteCodeField
                objectName: "inviteCodeField"
                view: registerView
                placeholderText: Translations.t("invite_code_optional")
                onTextEdited: registerView.clearErrors()
            }
        }

        LoginView.MessageBanner {
            id: errorBanner
            objectName: "errorBanner"
            view: registerView
            labelName: "errorText"
        }

        LoginView.Divider {
            view: registerView
        }

        LoginView.LinkButton {
            id: switchRegisterMethodButton
            objectName: "switchRegisterMethodButton"
            view: registerView
            mutedColor: registerView.mutedTextColor
            visible: auth.phoneRegistrationEnabled
            text: Translations.t(registerView.phoneMode ? "register_with_email" : "register_with_phone")
            onClicked: registerView.switchRegistrationMode(registerView.phoneMode ? "email" : "phone")
        }

        LoginView.LinkButton {
            id: loginLinkButton
            objectName: "loginLinkButton"
            view: registerView
            text: Translations.t("have_account")
            onClicked: {
                auth.resetRegistrationState()
                registerView.navigateToLogin()
            }
        }

        Item {
            objectName: "bottomFiller"
            Layout.fillHeight: true
        }
    }
}
