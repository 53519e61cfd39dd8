import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient
import "../controls/values.js" as Values

// The code flow shared by registration and password reset: contact (e-mail or mainland China
// mobile number), the code sent to it, then a password with its rules and confirmation. The
// step shown follows `flowState` (the flow's state in `auth`). The page on top names the texts
// and makes the requests: it handles the *Requested signals with the contact the flow holds.
AuthPage {
    id: form

    property bool active: false
    property string contactMode: "email"
    readonly property bool phoneMode: contactMode === "phone"
    property int flowState: 0
    property string pendingEmail: ""
    property string pendingPhone: ""
    property int resendCooldown: 0
    readonly property int resendCooldownSeconds: 60
    property bool passwordsVisible: false
    property bool initialized: false
    readonly property int minPasswordLength: AuthValidation.minPasswordLength
    readonly property int maxPasswordLength: AuthValidation.maxPasswordLength

    readonly property int stateIdle: 0
    readonly property int stateSendingCode: 1
    readonly property int stateCodeSent: 2
    readonly property int stateVerifyingCode: 3
    readonly property int stateCodeVerified: 4
    readonly property int stateSubmitting: 5
    readonly property int stateCompleted: 6

    // What the page names
    property int minimumCardHeight: 560
    property string scrollName
    property string formName
    property string phonePrefix
    property bool checkEmailAlias: false
    property string passwordLabel
    property string submitName
    property string submitText
    property string submitBusyText
    property string successText
    property string switchName
    property string switchText
    property bool switchVisible: true
    property color switchMutedColor: Theme.mutedTextColor
    property string loginLinkText
    // Items of the page's own between the confirmation and the mismatch banner (the invite code).
    property alias passwordExtras: passwordStep.extraItems

    readonly property Flickable flowScroll: frame.scroll
    readonly property TextField emailField: contactStep.emailField
    readonly property TextField phoneField: contactStep.phoneField
    readonly property TextField codeField: codeStep.codeField
    readonly property TextField passwordField: passwordStep.passwordField
    readonly property TextField confirmPasswordField: passwordStep.confirmPasswordField
    readonly property Text errorText: errorBanner.label

    // The flow starts afresh: at start-up and at every entry and exit of the page.
    signal restartRequested()
    signal codeRequested(bool phone, string contact)
    signal codeVerificationRequested(bool phone, string contact, string code)
    signal passwordSubmitRequested(bool phone, string contact, string password)
    signal fieldsCleared()
    signal switchRequested()
    signal loginRequested()

    function clearErrors() {
        errorText.text = ""
    }

    function pendingContactLabel() {
        return phoneMode ? "+86 " + pendingPhone : pendingEmail
    }

    function pendingContact() {
        return phoneMode ? pendingPhone : pendingEmail
    }

    function clearFields() {
        pendingEmail = ""
        pendingPhone = ""
        resendCooldown = 0
        passwordsVisible = false
        emailField.text = ""
        phoneField.text = ""
        codeStep.forgetCode()
        passwordField.text = ""
        confirmPasswordField.text = ""
        fieldsCleared()
        clearErrors()
        flowScroll.contentY = 0
    }

    // Checks the typed contact, remembers it and asks for a code.
    function sendCode() {
        clearErrors()
        if (phoneMode) {
            if (!validChinaPhone(phoneField.text)) {
                errorText.text = Translations.t("error_invalid_phone")
                return
            }
            pendingPhone = phoneField.text
            codeRequested(true, pendingPhone)
            return
        }
        const address = AuthValidation.normalizedEmail(emailField.text)
        if (!AuthValidation.validEmailAddress(address)) {
            errorText.text = Translations.t("error_invalid_email")
            return
        }
        if (checkEmailAlias && !AuthValidation.registerEmailAliasAllowed(address)) {
            errorText.text = Translations.t("error_email_alias_not_allowed")
            return
        }
        pendingEmail = address
        codeRequested(false, address)
    }

    function resendCode() {
        codeRequested(phoneMode, pendingContact())
    }

    function verifyCode() {
        clearErrors()
        codeVerificationRequested(phoneMode, pendingContact(), codeField.text)
    }

    function submitPassword() {
        clearErrors()
        passwordSubmitRequested(phoneMode, pendingContact(), passwordField.text)
    }

    // The replies of `auth`, as the page forwards them.
    function showFailure(error) {
        errorText.text = Translations.translateError(error)
    }
    function codeSent() {
        clearErrors()
        resendCooldown = resendCooldownSeconds
        flowScroll.contentY = 0
    }
    function stepCompleted() {
        clearErrors()
        flowScroll.contentY = 0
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

    // The first control of the step on screen: its first field, or once the flow is done the
    // way back to the login page, which reads the outcome as its description.
    function stepFirstControl() {
        if (contactStep.visible)
            return phoneMode ? phoneField : emailField
        if (codeStep.visible)
            return codeField
        if (passwordStep.visible)
            return passwordField
        return loginLink
    }

    // A new step (or the page itself) comes up with the focus in its first control, and a
    // request that disabled the form gives it back there; a control of the page that still
    // has the focus keeps it. Not on touch screens, where it would raise the keyboard unasked.
    function focusStep() {
        if (!visible || isMobile || auth.isLoading)
            return
        const item = Window.activeFocusItem
        if (item && item.activeFocusOnTab && item.visible && item.enabled && Values.isInside(item, form)
                && !stepChanged)
            return
        stepChanged = false
        const first = stepFirstControl()
        if (first && first.visible && first.enabled)
            first.forceActiveFocus()
    }
    // The step on screen, and whether it changed since the focus last moved into one.
    readonly property string shownStep: contactStep.visible ? "contact" : codeStep.visible ? "code"
                                        : passwordStep.visible ? "password" : "done"
    property bool stepChanged: false

    // Next turn: the shell hands the focus round as the page comes up.
    onVisibleChanged: if (visible) Qt.callLater(focusStep)
    // Once verified the code is used (the flow keeps what it sends): the field keeps none of
    // it. A resend goes back through the contact step and keeps what was typed.
    onFlowStateChanged: {
        if (flowState >= stateCodeVerified)
            codeStep.forgetCode()
    }
    onShownStepChanged: {
        stepChanged = true
        Qt.callLater(focusStep)
    }
    Connections {
        target: auth
        function onIsLoadingChanged() {
            if (!auth.isLoading)
                Qt.callLater(form.focusStep)
        }
    }

    onActiveChanged: {
        if (initialized)
            restartRequested()
    }

    Component.onCompleted: {
        initialized = true
        if (active)
            restartRequested()
        Qt.callLater(focusStep)
    }

    Timer {
        id: resendTimer
        objectName: "resendTimer"
        interval: 1000
        repeat: true
        running: form.resendCooldown > 0
        onTriggered: form.resendCooldown = Math.max(0, form.resendCooldown - 1)
    }

    AuthFrame {
        id: frame
        minimumCardHeight: form.minimumCardHeight
        scrollName: form.scrollName
        formName: form.formName

        ContactStep {
            id: contactStep
            objectName: "contactStep"
            phonePrefix: form.phonePrefix
            phoneMode: form.phoneMode
            visible: form.flowState === form.stateIdle || form.flowState === form.stateSendingCode
            onSendRequested: form.sendCode()
            onEdited: form.clearErrors()
        }

        CodeStep {
            id: codeStep
            objectName: "codeStep"
            contactLabel: form.pendingContactLabel()
            resendCooldown: form.resendCooldown
            visible: form.flowState === form.stateCodeSent || form.flowState === form.stateVerifyingCode
            onResendRequested: form.resendCode()
            onVerifyRequested: form.verifyCode()
            onEdited: form.clearErrors()
        }

        PasswordStep {
            id: passwordStep
            objectName: "passwordStep"
            passwordLabel: form.passwordLabel
            submitName: form.submitName
            submitText: form.submitText
            submitBusyText: form.submitBusyText
            minPasswordLength: form.minPasswordLength
            maxPasswordLength: form.maxPasswordLength
            lengthValid: form.passwordLengthValid()
            hasLetter: form.passwordHasLetter()
            hasNumber: form.passwordHasNumber()
            meetsRequirements: form.passwordMeetsRequirements()
            passwordsVisible: form.passwordsVisible
            visible: form.flowState === form.stateCodeVerified || form.flowState === form.stateSubmitting
            onSubmitRequested: form.submitPassword()
            onRevealToggled: form.passwordsVisible = !form.passwordsVisible
            onEdited: form.clearErrors()
        }

        AuthBanner {
            objectName: "successBanner"
            success: true
            labelName: "successText"
            text: form.successText
            visible: form.successText !== "" && form.flowState === form.stateCompleted
        }

        AuthBanner {
            id: errorBanner
            objectName: "errorBanner"
            labelName: "errorText"
        }

        AuthDivider {
        }

        AuthLinkButton {
            objectName: form.switchName
            mutedColor: form.switchMutedColor
            visible: form.switchVisible
            text: form.switchText
            onClicked: form.switchRequested()
        }

        AuthLinkButton {
            id: loginLink
            objectName: "loginLinkButton"
            text: form.loginLinkText
            // Once the flow is done the focus waits here, and the outcome is read with it.
            Accessible.description: form.flowState === form.stateCompleted ? form.successText : ""
            onClicked: form.loginRequested()
        }

        Item {
            objectName: "bottomFiller"
            Layout.fillHeight: true
        }
    }
}
