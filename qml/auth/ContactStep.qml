import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// The three steps of the registration and reset views. `view` is that view: the steps
// read its mode, pending contact, cooldown and password rules, and report user edits
// through its clearErrors().
ColumnLayout {
    id: contact
    required property Item view
    property string phonePrefix
    readonly property alias emailField: emailInput
    readonly property TextField phoneField: phoneBox.field
    signal sendRequested()

    Layout.fillWidth: true
    spacing: 8

    AuthFieldLabel {
        view: contact.view
        text: Translations.t(contact.view.phoneMode ? "phone_number" : "email")
    }

    AuthTextField {
        id: emailInput
        objectName: "emailField"
        view: contact.view
        visible: !contact.view.phoneMode
        placeholderText: Translations.t("email")
        inputMethodHints: Qt.ImhEmailCharactersOnly
        onTextEdited: contact.view.clearErrors()
    }

    PhoneInput {
        id: phoneBox
        objectName: "phoneInput"
        view: contact.view
        visible: contact.view.phoneMode
        prefix: contact.phonePrefix
        placeholderText: Translations.t("phone_number")
        onTextEdited: contact.view.clearErrors()
    }

    AuthButton {
        objectName: "sendCodeButton"
        view: contact.view
        Layout.topMargin: contact.view.isMobile ? 8 : 10
        idleText: Translations.t("send_verification_code")
        busyText: Translations.t("sending")
        enabled: !auth.isLoading && (contact.view.phoneMode ? contact.view.validChinaPhone(phoneBox.field.text)
                                                            : emailInput.text !== "")
        onClicked: contact.sendRequested()
    }
}
