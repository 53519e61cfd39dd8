import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// Background of the text fields and the phone number input; it follows `field`.
Rectangle {
    required property Item view
    required property Item field
    radius: 16
    color: field.enabled ? view.fieldFillColor : view.fieldDisabledFillColor
    border.width: field.activeFocus ? 2 : 1
    border.color: field.activeFocus ? view.accentColor : view.fieldBorderColor
}
