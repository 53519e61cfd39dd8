import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// A text field of an authentication form; disabled while `auth` runs a request.
TextField {
    id: textField
    required property Item view
    Layout.fillWidth: true
    implicitHeight: 54
    padding: 16
    font.pixelSize: view.bodyFontSize
    color: view.textColor
    placeholderTextColor: view.placeholderColor
    selectedTextColor: Theme.authButtonTextColor
    selectionColor: view.accentColor
    enabled: !auth.isLoading
    background: AuthFieldFrame {
        view: textField.view
        field: textField
    }
    Accessible.role: Accessible.EditableText
    Accessible.name: placeholderText
}
