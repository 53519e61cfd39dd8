import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// Password, checklist and confirmation; items the view adds (the invite code) stand
// between the confirmation and the mismatch banner.
ColumnLayout {
    id: passwordStep
    required property Item view
    property string passwordLabel
    property string submitName
    property string submitText
    property string submitBusyText
    readonly property alias passwordField: passwordInput
    readonly property alias confirmPasswordField: confirmInput
    default property alias extraItems: extraColumn.data
    signal submitRequested()

    Layout.fillWidth: true
    spacing: 8

    AuthFieldLabel {
        view: passwordStep.view
        text: passwordStep.passwordLabel
    }

    AuthPasswordField {
        id: passwordInput
        objectName: "passwordField"
        view: passwordStep.view
        placeholderText: passwordStep.passwordLabel
        maximumLength: passwordStep.view.maxPasswordLength
        validator: RegularExpressionValidator { regularExpression: AuthValidation.passwordFilterPattern }
        revealed: passwordStep.view.passwordsVisible
        onRevealToggled: passwordStep.view.passwordsVisible = !passwordStep.view.passwordsVisible
        onTextEdited: passwordStep.view.clearErrors()
    }

    PasswordChecklist {
        objectName: "passwordChecklist"
        view: passwordStep.view
    }

    AuthFieldLabel {
        view: passwordStep.view
        text: Translations.t("confirm_password")
    }

    AuthPasswordField {
        id: confirmInput
        objectName: "confirmPasswordField"
        view: passwordStep.view
        placeholderText: Translations.t("confirm_password")
        maximumLength: passwordStep.view.maxPasswordLength
        validator: RegularExpressionValidator { regularExpression: AuthValidation.passwordFilterPattern }
        revealed: passwordStep.view.passwordsVisible
        onRevealToggled: passwordStep.view.passwordsVisible = !passwordStep.view.passwordsVisible
        onTextEdited: passwordStep.view.clearErrors()
        onAccepted: {
            if (submitButton.enabled)
                submitButton.clicked()
        }
    }

    ColumnLayout {
        id: extraColumn
        Layout.fillWidth: true
        spacing: 8
        visible: children.length > 0
    }

    AuthBanner {
        objectName: "passwordMatchBanner"
        view: passwordStep.view
        labelName: "passwordMatchError"
        text: Translations.t("passwords_no_match")
        visible: confirmInput.text !== "" && confirmInput.text !== passwordInput.text
    }

    AuthButton {
        id: submitButton
        objectName: passwordStep.submitName
        view: passwordStep.view
        Layout.topMargin: passwordStep.view.isMobile ? 8 : 10
        idleText: passwordStep.submitText
        busyText: passwordStep.submitBusyText
        enabled: !auth.isLoading && passwordStep.view.passwordMeetsRequirements()
                 && passwordInput.text === confirmInput.text
        onClicked: passwordStep.submitRequested()
    }
}
