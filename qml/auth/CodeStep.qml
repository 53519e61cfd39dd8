import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

ColumnLayout {
    id: codeStep
    required property Item view
    readonly property alias codeField: codeInput
    signal resendRequested()
    signal verifyRequested()

    Layout.fillWidth: true
    spacing: 14

    StaticText {
        objectName: "codePrompt"
        Layout.fillWidth: true
        text: Translations.t("enter_code_sent_to") + " " + codeStep.view.pendingContactLabel()
        textFormat: Text.PlainText
        color: codeStep.view.mutedTextColor
        font.pixelSize: codeStep.view.labelFontSize
        font.weight: Font.Normal
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignLeft
    }

    AuthTextField {
        id: codeInput
        objectName: "codeField"
        view: codeStep.view
        placeholderText: Translations.t("verification_code")
        inputMethodHints: Qt.ImhDigitsOnly
        maximumLength: 6
        onTextEdited: codeStep.view.clearErrors()
        onAccepted: {
            if (verifyButton.enabled)
                verifyButton.clicked()
        }
    }

    ResendLink {
        objectName: "resendLink"
        view: codeStep.view
        cooldown: codeStep.view.resendCooldown
        onActivated: codeStep.resendRequested()
    }

    AuthButton {
        id: verifyButton
        objectName: "verifyButton"
        view: codeStep.view
        idleText: Translations.t("confirm")
        busyText: Translations.t("verifying")
        enabled: !auth.isLoading && codeInput.text !== ""
        onClicked: codeStep.verifyRequested()
    }
}
