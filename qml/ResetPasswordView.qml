import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Password reset in three steps (contact, code, new password) that follow
// auth.passwordResetState. The contact mode belongs to the host: the view asks for a
// change and starts afresh when the new mode arrives, and at every entry and exit.
Rectangle {
    id: resetView
    objectName: "resetView"
    color: "transparent"

    signal navigateToLogin()
    signal resetModeChangeRequested(string mode)

    property bool active: false
    property string resetMode: "email"
    readonly property bool phoneMode: resetMode === "phone"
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
    readonly property int stateResetting: 5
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
    readonly property color successBackgroundColor: Theme.authSuccessBackgroundColor
    readonly property color successBorderColor: Theme.authSuccessBorderColor
    readonly property color successTextColor: Theme.authSuccessTextColor
    readonly property color disabledButtonColor: Theme.authButtonDisabledColor
    readonly property color buttonTextColor: Theme.authButtonTextColor
    readonly property int labelFontSize: 13
    readonly property int bodyFontSize: 15
    readonly property int metaFontSize: 12

    readonly property Flickable resetScroll: frame.scroll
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
        clearErrors()
        resetScroll.contentY = 0
    }

    function resetForm() {
        auth.resetPasswordResetState()
        resetFields()
    }

    function switchResetMode(mode) {
        resetModeChangeRequested(mode)
    }

    function sendResetCode() {
        clearErrors()
        if (phoneMode) {
            if (!validChinaPhone(phoneField.text)) {
                errorText.text = Translations.t("error_invalid_phone")
                return
            }
            pendingPhone = phoneField.text
            auth.sendPhonePasswordResetCode(phoneField.text)
            return
        }
        const address = AuthValidation.normalizedEmail(emailField.text)
        if (!AuthValidation.validEmailAddress(address)) {
            errorText.text = Translations.t("error_invalid_email")
            return
        }
        pendingEmail = address
        auth.sendPasswordResetCode(address)
    }

    function resendResetCode() {
        if (phoneMode)
            auth.sendPhonePasswordResetCode(pendingPhone)
        else
            auth.sendPasswordResetCode(pendingEmail)
    }

    function verifyResetCode() {
        clearErrors()
        if (phoneMode)
            auth.verifyPhonePasswordResetCode(pendingPhone, codeField.text)
        else
            auth.verifyPasswordResetCode(pendingEmail, codeField.text)
    }

    function submitResetPassword() {
        clearErrors()
        if (phoneMode)
            auth.resetPhonePassword(pendingPhone, passwordField.text)
        else
            auth.resetPassword(pendingEmail, passwordField.text)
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

    onResetModeChanged: {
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
        running: resetView.resendCooldown > 0
        onTriggered: resetView.resendCooldown = Math.max(0, resetView.resendCooldown - 1)
    }

    Connections {
        target: auth
        function onPasswordResetCodeFailed(error) {
            resetView.errorText.text = Translations.translateError(error)
        }
        function onPasswordResetCodeVerificationFailed(error) {
            resetView.errorText.text = Translations.translateError(error)
        }
        function onPasswordResetFailed(error) {
            resetView.errorText.text = Translations.translateError(error)
        }
        function onPasswordResetCodeSent() {
            resetView.clearErrors()
            resetView.resendCooldown = resetView.resendCooldownSeconds
            resetView.resetScroll.contentY = 0
        }
        function onPasswordResetCodeVerified() {
            resetView.clearErrors()
            resetView.resetScroll.contentY = 0
        }
        function onPasswordResetSucceeded() {
            resetView.clearErrors()
            resetView.resetScroll.contentY = 0
        }
    }

    LoginView.AuthFrame {
        id: frame
        view: resetView
        minimumCardHeight: resetView.isMobile ? 620 : 560
        scrollName: "resetScroll"
        formName: "resetFormContent"

        LoginView.ContactStep {
            id: contactStep
            objectName: "contactStep"
            view: resetView
            phonePrefix: "CN +86"
            visible: auth.passwordResetState === resetView.stateIdle
                     || auth.passwordResetState === resetView.stateSendingCode
            onSendRequested: resetView.sendResetCode()
        }

        LoginView.CodeStep {
            id: codeStep
            objectName: "codeStep"
            view: resetView
            visible: auth.passwordResetState === resetView.stateCodeSent
                     || auth.passwordResetState === resetView.stateVerifyingCode
            onResendRequested: resetView.resendResetCode()
            onVerifyRequested: resetView.verifyResetCode()
        }

        LoginView.PasswordStep {
            id: passwordStep
            objectName: "passwordStep"
            view: resetView
            passwordLabel: Translations.t("new_password")
            submitName: "resetButton"
            submitText: Translations.t("reset_password")
            submitBusyText: Translations.t("resetting_password")
            visible: auth.passwordResetState === resetView.stateCodeVerified
                     || auth.passwordResetState === resetView.stateResetting
            onSubmitRequested: resetView.submitResetPassword()
        }

        LoginView.MessageBanner {
            objectName: "successBanner"
            view: resetView
            success: true
            labelName: "successText"
            text: Translations.t("password_reset_success")
            visible: auth.passwordResetState === resetView.stateCompleted
        }

        LoginView.MessageBanner {
            id: errorBanner
            objectName: "errorBanner"
            view: resetView
            labelName: "errorText"
        }

        LoginView.Divider {
            view: resetView
        }

        LoginView.LinkButton {
            id: switchResetMethodButton
            objectName: "switchResetMethodButton"
            view: resetView
            visible: auth.passwordResetState !== resetView.stateCompleted
                     && (auth.phoneRegistrationEnabled || resetView.phoneMode)
            text: Translations.t(resetView.phoneMode ? "reset_with_email" : "reset_with_phone")
            onClicked: resetView.switchResetMode(resetView.phoneMode ? "email" : "phone")
        }

        LoginView.LinkButton {
            id: loginLinkButton
            objectName: "loginLinkButton"
            view: resetView
            text: Translations.t("back_to_login")
            onClicked: {
                auth.resetPasswordResetState()
                resetView.navigateToLogin()
            }
        }

        Item {
            objectName: "bottomFiller"
            Layout.fillHeight: true
        }
    }
}
