import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// Background of the text fields and the phone number input; it follows `field`.
Rectangle {
    required property Item field
    radius: 16
    color: field.enabled ? Theme.authFieldFillColor : Theme.authFieldDisabledFillColor
    border.width: field.activeFocus ? 2 : 1
    border.color: field.activeFocus ? Theme.authAccentColor : Theme.authFieldBorderColor
}
