import QtQuick
import QtQuick.Layouts
import appclient

// Registration in three steps (contact, code, password) that follow auth.registrationState.
// Every entry and exit of the page starts the flow afresh, so no typed code or password
// stays behind in the hidden page.
CodeFlowForm {
    id: registerView
    objectName: "registerView"

    signal navigateToLogin()

    property alias registrationMode: registerView.contactMode
    readonly property int stateRegistering: stateSubmitting
    readonly property Flickable registerScroll: flowScroll

    flowState: auth.registrationState
    minimumCardHeight: isMobile ? 660 : 620
    scrollName: "registerScroll"
    formName: "registerForm"
    phonePrefix: "\uD83C\uDDE8\uD83C\uDDF3 +86"
    checkEmailAlias: true
    passwordLabel: Translations.t("password")
    submitName: "createButton"
    submitText: Translations.t("create_account")
    submitBusyText: Translations.t("creating_account")
    switchName: "switchRegisterMethodButton"
    switchMutedColor: mutedTextColor
    switchVisible: auth.phoneRegistrationEnabled
    switchText: Translations.t(phoneMode ? "register_with_email" : "register_with_phone")
    loginLinkText: Translations.t("have_account")

    function resetFields() {
        clearFields()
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
        sendCode()
    }

    function resendRegistrationCode() {
        resendCode()
    }

    function verifyRegistrationCode() {
        verifyCode()
    }

    function createAccount() {
        submitPassword()
    }

    onRestartRequested: resetForm()
    onFieldsCleared: inviteCodeField.text = ""
    onCodeRequested: function (phone, contact) {
        if (phone)
            auth.sendPhoneVerificationCode(contact)
        else
            auth.sendVerificationCode(contact)
    }
    onCodeVerificationRequested: function (phone, contact, code) {
        if (phone)
            auth.verifyPhoneCode(contact, code)
        else
            auth.verifyCode(contact, code)
    }
    onPasswordSubmitRequested: function (phone, contact, password) {
        if (phone)
            auth.registerPhoneAccount(contact, password, inviteCodeField.text)
        else
            auth.registerAccount(contact, password, inviteCodeField.text)
    }
    onSwitchRequested: switchRegistrationMode(phoneMode ? "email" : "phone")
    onLoginRequested: {
        auth.resetRegistrationState()
        navigateToLogin()
    }

    passwordExtras: [
        AuthFieldLabel {
            text: Translations.t("invite_code_optional")
        },
        AuthTextField {
            id: inviteCodeField
            objectName: "inviteCodeField"
            placeholderText: Translations.t("invite_code_optional")
            onTextEdited: registerView.clearErrors()
        }
    ]

    Connections {
        target: auth
        function onVerificationCodeFailed(error) {
            registerView.showFailure(error)
        }
        function onCodeVerificationFailed(error) {
            registerView.showFailure(error)
        }
        function onRegistrationFailed(error) {
            registerView.showFailure(error)
        }
        function onVerificationCodeSent() {
            registerView.codeSent()
        }
        function onCodeVerified() {
            registerView.stepCompleted()
        }
        function onRegistrationMethodsChanged() {
            if (!auth.phoneRegistrationEnabled && registerView.phoneMode)
                registerView.switchRegistrationMode("email")
        }
    }
}
