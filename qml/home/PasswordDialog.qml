import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// Asks for the administrator password that TUN mode needs. It only collects the password:
// the host checks it (submitted) and reports a wrong one with rejectPassword().
Dialog {
    id: elevationDialog
    objectName: "elevationDialog"

    property string errorMessage: ""
    property bool preservePendingConnectionOnClose: false
    signal submitted(string password)

    function submit() {
        submitted(passwordField.text)
    }

    // A wrong password: says so, empties the field and gives it the focus again.
    function rejectPassword(message) {
        errorMessage = message
        passwordField.text = ""
        passwordField.forceActiveFocus()
    }

    anchors.centerIn: parent
    width: 400
    modal: true
    title: Translations.t("admin_privileges_required")

    onAboutToShow: {
        preservePendingConnectionOnClose = false
        passwordField.text = ""
        errorMessage = ""
    }
    onOpened: passwordField.forceActiveFocus()

    FocusReturn { popup: elevationDialog }

    contentItem: ColumnLayout {
        spacing: 10
        StaticText {
            Layout.fillWidth: true
            text: Translations.t("privilege_explanation")
            wrapMode: Text.Wrap
            color: Theme.textColor
            font.pixelSize: Theme.bodyFontSize
        }
        TextField {
            id: passwordField
            objectName: "passwordField"
            Layout.fillWidth: true
            placeholderText: Translations.t("enter_password")
            echoMode: TextInput.Password
            cursorDelegate: TextCursor {}
            Accessible.role: Accessible.EditableText
            // Only the masked form reaches the accessibility bus; the purpose is the description.
            Accessible.passwordEdit: true
            Accessible.description: placeholderText
            onAccepted: if (text !== "") elevationDialog.submit()
        }
        StaticText {
            objectName: "elevationErrorText"
            Layout.fillWidth: true
            visible: elevationDialog.errorMessage !== ""
            text: elevationDialog.errorMessage
            textFormat: Text.PlainText
            color: Theme.dangerColor
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 10
            OutlinedButton {
                objectName: "elevationCancelButton"
                Layout.preferredHeight: 40
                text: Translations.t("cancel")
                onClicked: elevationDialog.close()
            }
            FilledButton {
                objectName: "elevationSubmitButton"
                Layout.preferredHeight: 40
                text: Translations.t("submit")
                enabled: passwordField.text !== ""
                onClicked: elevationDialog.submit()
            }
        }
    }
}
