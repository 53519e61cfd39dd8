import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient
import "../controls/values.js" as Values

// Password, checklist and confirmation; items the view adds (the invite code) stand
// between the confirmation and the mismatch banner.
ColumnLayout {
    id: passwordStep
    property string passwordLabel
    property string submitName
    property string submitText
    property string submitBusyText
    // The view's password rules, and how the typed password meets them.
    property int minPasswordLength: AuthValidation.minPasswordLength
    property int maxPasswordLength: AuthValidation.maxPasswordLength
    property bool lengthValid: false
    property bool hasLetter: false
    property bool hasNumber: false
    property bool meetsRequirements: false
    // Both fields show their text; the view flips it on `revealToggled`.
    property bool passwordsVisible: false
    readonly property alias passwordField: passwordInput
    readonly property alias confirmPasswordField: confirmInput
    default property alias extraItems: extraColumn.data
    signal submitRequested()
    signal revealToggled()
    signal edited()

    Layout.fillWidth: true
    spacing: 8

    AuthFieldLabel {
        id: passwordCaption
        text: passwordStep.passwordLabel
    }

    AuthPasswordField {
        id: passwordInput
        objectName: "passwordField"
        accessibleLabel: passwordCaption
        placeholderText: passwordStep.passwordLabel
        maximumLength: passwordStep.maxPasswordLength
        validator: RegularExpressionValidator { regularExpression: AuthValidation.passwordFilterPattern }
        revealed: passwordStep.passwordsVisible
        onRevealToggled: passwordStep.revealToggled()
        onTextEdited: passwordStep.edited()
        // The field the step opens on reads the rules with its purpose (held against the
        // field's own description, which follows its placeholder).
        AccessibleFace {
            target: passwordInput
            description: passwordStep.passwordLabel + ". " + checklist.rulesText
        }
    }

    PasswordChecklist {
        id: checklist
        objectName: "passwordChecklist"
        lengthValid: passwordStep.lengthValid
        hasLetter: passwordStep.hasLetter
        hasNumber: passwordStep.hasNumber
        minPasswordLength: passwordStep.minPasswordLength
        maxPasswordLength: passwordStep.maxPasswordLength
    }

    AuthFieldLabel {
        id: confirmCaption
        text: Translations.t("confirm_password")
    }

    AuthPasswordField {
        id: confirmInput
        objectName: "confirmPasswordField"
        accessibleLabel: confirmCaption
        placeholderText: Translations.t("confirm_password")
        maximumLength: passwordStep.maxPasswordLength
        validator: RegularExpressionValidator { regularExpression: AuthValidation.passwordFilterPattern }
        revealed: passwordStep.passwordsVisible
        onRevealToggled: passwordStep.revealToggled()
        onTextEdited: passwordStep.edited()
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
        labelName: "passwordMatchError"
        text: Translations.t("passwords_no_match")
        // Raised once the confirmation is as long as the password or the user has left it,
        // not at every key while it is still being typed.
        visible: confirmInput.text !== "" && confirmInput.text !== passwordInput.text
                 && (confirmInput.text.length >= passwordInput.text.length || !confirmInput.activeFocus)
    }

    AuthButton {
        id: submitButton
        objectName: passwordStep.submitName
        Layout.topMargin: Values.isMobile() ? 8 : 10
        idleText: passwordStep.submitText
        busyText: passwordStep.submitBusyText
        enabled: !auth.isLoading && passwordStep.meetsRequirements
                 && passwordInput.text === confirmInput.text
        onClicked: passwordStep.submitRequested()
    }
}
