import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// A text field of an authentication form; disabled while `auth` runs a request.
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
    enabled: !auth.isLoading
    cursorDelegate: TextCursor {}
    background: AuthFieldFrame {
        field: textField
    }
    // The caption above the field (an AuthFieldLabel): the field is labelled by it on the bus.
    property Item accessibleLabel: null

    Accessible.role: Accessible.EditableText
    Accessible.name: placeholderText
}
