import QtQuick
import QtQuick.Layouts
import appclient

// Password reset in three steps (contact, code, new password) that follow
// auth.passwordResetState. The contact mode belongs to the host: the view asks for a
// change and starts afresh when the new mode arrives, and at every entry and exit.
CodeFlowForm {
    id: resetView
    objectName: "resetView"

    signal navigateToLogin()
    signal resetModeChangeRequested(string mode)

    property alias resetMode: resetView.contactMode
    readonly property int stateResetting: stateSubmitting
    readonly property Flickable resetScroll: flowScroll

    flowState: auth.passwordResetState
    minimumCardHeight: isMobile ? 620 : 560
    scrollName: "resetScroll"
    formName: "resetFormContent"
    phonePrefix: "CN +86"
    passwordLabel: Translations.t("new_password")
    submitName: "resetButton"
    submitText: Translations.t("reset_password")
    submitBusyText: Translations.t("resetting_password")
    successText: Translations.t("password_reset_success")
    switchName: "switchResetMethodButton"
    switchVisible: flowState !== stateCompleted && (auth.phoneRegistrationEnabled || phoneMode)
    switchText: Translations.t(phoneMode ? "reset_with_email" : "reset_with_phone")
    loginLinkText: Translations.t("back_to_login")

    function resetFields() {
        clearFields()
    }

    function resetForm() {
        auth.resetPasswordResetState()
        resetFields()
    }

    function switchResetMode(mode) {
        resetModeChangeRequested(mode)
    }

    function sendResetCode() {
        sendCode()
    }

    function resendResetCode() {
        resendCode()
    }

    function verifyResetCode() {
        verifyCode()
    }

    function submitResetPassword() {
        submitPassword()
    }

    onRestartRequested: resetForm()
    onResetModeChanged: {
        if (initialized)
            resetForm()
    }
    onCodeRequested: function (phone, contact) {
        if (phone)
            auth.sendPhonePasswordResetCode(contact)
        else
            auth.sendPasswordResetCode(contact)
    }
    onCodeVerificationRequested: function (phone, contact, code) {
        if (phone)
            auth.verifyPhonePasswordResetCode(contact, code)
        else
            auth.verifyPasswordResetCode(contact, code)
    }
    onPasswordSubmitRequested: function (phone, contact, password) {
        if (phone)
            auth.resetPhonePassword(contact, password)
        else
            auth.resetPassword(contact, password)
    }
    onSwitchRequested: switchResetMode(phoneMode ? "email" : "phone")
    onLoginRequested: {
        auth.resetPasswordResetState()
        navigateToLogin()
    }

    Connections {
        target: auth
        function onPasswordResetCodeFailed(error) {
            resetView.showFailure(error)
        }
        function onPasswordResetCodeVerificationFailed(error) {
            resetView.showFailure(error)
        }
        function onPasswordResetFailed(error) {
            resetView.showFailure(error)
        }
        function onPasswordResetCodeSent() {
            resetView.codeSent()
        }
        function onPasswordResetCodeVerified() {
            resetView.stepCompleted()
        }
        function onPasswordResetSucceeded() {
            resetView.stepCompleted()
        }
    }
}
