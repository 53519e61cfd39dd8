import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient
import "../controls/values.js" as Values

// The three steps of the registration and reset views (ContactStep, CodeStep, PasswordStep):
// each takes the view's mode, pending contact, cooldown or password rules as properties and
// reports the user's edits with `edited`, so the view clears its errors.
ColumnLayout {
    id: contact
    property string phonePrefix
    // A telephone number instead of an e-mail address.
    property bool phoneMode: false
    readonly property alias emailField: emailInput
    readonly property TextField phoneField: phoneBox.field
    signal sendRequested()
    signal edited()

    // Return in the field sends the code, as the button does.
    function sendIfReady() {
        if (sendButton.enabled)
            sendButton.clicked()
    }

    Layout.fillWidth: true
    spacing: 8

    AuthFieldLabel {
        text: Translations.t(contact.phoneMode ? "phone_number" : "email")
    }

    AuthTextField {
        id: emailInput
        objectName: "emailField"
        visible: !contact.phoneMode
        placeholderText: Translations.t("email")
        inputMethodHints: Qt.ImhEmailCharactersOnly
        onTextEdited: contact.edited()
        onAccepted: contact.sendIfReady()
    }

    PhoneInput {
        id: phoneBox
        objectName: "phoneInput"
        visible: contact.phoneMode
        prefix: contact.phonePrefix
        placeholderText: Translations.t("phone_number")
        onTextEdited: contact.edited()
    }
    Connections {
        target: phoneBox.field
        function onAccepted() { contact.sendIfReady() }
    }

    AuthButton {
        id: sendButton
        objectName: "sendCodeButton"
        Layout.topMargin: Values.isMobile() ? 8 : 10
        idleText: Translations.t("send_verification_code")
        busyText: Translations.t("sending")
        enabled: !auth.isLoading && (contact.phoneMode ? AuthValidation.validChinaPhone(phoneBox.field.text)
                                                            : emailInput.text !== "")
        onClicked: contact.sendRequested()
    }
}
