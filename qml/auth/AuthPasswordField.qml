import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// The masked field with its eye; `revealed` belongs to the view, which flips it on
// revealToggled() so that one flag can serve two fields.
AuthTextField {
    id: passwordInput
    property bool revealed: false
    signal revealToggled()

    rightPadding: 48
    echoMode: revealed ? TextInput.Normal : TextInput.Password
    // On the accessibility bus the field is what the screen shows: masked, a password edit whose
    // events and text give its mask only; shown, a plain text field that reads the password as
    // the screen does (Qt's bridge sets the same flag itself as the echo mode changes). Qt names
    // no password edit, so its purpose goes in the description as well.
    Accessible.passwordEdit: !revealed
    Accessible.description: placeholderText

    AppIcon {
        objectName: "visibilityIcon"
        width: 18
        height: 18
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        source: passwordInput.revealed ? "qrc:/icons/eye.svg" : "qrc:/icons/eye-off.svg"
        tint: Theme.authPlaceholderColor
    }

    PressArea {
        id: visibilityToggle
        objectName: "visibilityToggle"
        width: 32
        height: 32
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        enabled: passwordInput.enabled && !passwordInput.readOnly
        cursorShape: Qt.PointingHandCursor
        Accessible.role: Accessible.Button
        Accessible.name: Translations.t(passwordInput.revealed ? "hide_password" : "show_password")
        onActivated: passwordInput.revealToggled()
        FocusRing {
            control: visibilityToggle
            cornerRadius: 8
            anchors.margins: 0
        }
    }
}
