import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// A text field of an authentication form; read-only while `auth` runs a request. Not disabled:
// a disabled field drops the keyboard focus and takes it back as the request ends, a focus out
// and in that a screen reader can take for a repeat of the move into the field, skip, and then
// read the keys typed into it (a password) as those of the field before.
TextField {
    id: textField
    Layout.fillWidth: true
    implicitHeight: 54
    padding: 16
    font.pixelSize: Theme.bodyFontSize
    color: Theme.authTextColor
    placeholderTextColor: Theme.authPlaceholderColor
    selectedTextColor: Theme.authButtonTextColor
    selectionColor: Theme.authAccentColor
    readOnly: auth.isLoading
    cursorDelegate: TextCursor {}
    background: AuthFieldFrame {
        field: textField
    }
    // The caption above the field (an AuthFieldLabel): the field is labelled by it on the bus.
    property Item accessibleLabel: null

    Accessible.role: Accessible.EditableText
    Accessible.name: placeholderText
}
