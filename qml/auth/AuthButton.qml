import QtQuick
import QtQuick.Layouts
import appclient

// The main action of an authentication step: the accent button in the page's own colours,
// busy (spinner and busyText) while `auth` runs a request.
FilledButton {
    id: action
    property string idleText
    property string busyText

    busy: auth.isLoading
    text: busy ? busyText : idleText
    Layout.fillWidth: true
    Layout.preferredHeight: 56
    cornerRadius: 18
    fontPixelSize: 16
    animateColor: false
    fillColor: Theme.authAccentColor
    hoverFillColor: Theme.authAccentHoverColor
    pressedFillColor: Theme.authAccentPressedColor
    disabledFillColor: Theme.authButtonDisabledColor
    labelColor: Theme.authButtonTextColor
}
