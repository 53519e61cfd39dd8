import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// Background of the text fields and the phone number input; it follows `field`, filled as
// unavailable while it is disabled or busy (read-only).
Rectangle {
    required property Item field
    radius: 16
    color: field.enabled && !field.readOnly ? Theme.authFieldFillColor : Theme.authFieldDisabledFillColor
    border.width: field.activeFocus ? 2 : 1
    border.color: field.activeFocus ? Theme.authAccentColor : Theme.authFieldBorderColor
}
