import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

ColumnLayout {
    id: codeStep
    // Where the code went, as the prompt names it, and the seconds until it may be sent again.
    property string contactLabel: ""
    property int resendCooldown: 0
    readonly property alias codeField: codeInput
    signal resendRequested()
    signal verifyRequested()
    signal edited()

    Layout.fillWidth: true
    spacing: 14

    // Empties the field once its code is used: the flow keeps what it sends, the field nothing.
    function forgetCode() {
        codeInput.clear()
    }

    StaticText {
        id: prompt
        objectName: "codePrompt"
        Layout.fillWidth: true
        text: Translations.t("enter_code_sent_to") + " " + codeStep.contactLabel
        textFormat: Text.PlainText
        color: Theme.authMutedTextColor
        font.pixelSize: Theme.authLabelFontSize
        font.weight: Font.Normal
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignLeft
    }

    AuthTextField {
        id: codeInput
        objectName: "codeField"
        placeholderText: Translations.t("verification_code")
        inputMethodHints: Qt.ImhDigitsOnly
        maximumLength: 6
        // The field the step opens on reads where the code went with its name.
        Accessible.description: prompt.text
        onTextEdited: codeStep.edited()
        onAccepted: {
            if (verifyButton.enabled)
                verifyButton.clicked()
        }
    }

    ResendLink {
        objectName: "resendLink"
        cooldown: codeStep.resendCooldown
        onActivated: codeStep.resendRequested()
    }

    AuthButton {
        id: verifyButton
        objectName: "verifyButton"
        idleText: Translations.t("confirm")
        busyText: Translations.t("verifying")
        enabled: !auth.isLoading && codeInput.text !== ""
        onClicked: codeStep.verifyRequested()
    }
}
