import QtQuick
import appclient
import "../controls/values.js" as Values

// The base of the three authentication pages: their colour and size roles, the same Theme
// tokens that the form controls use.
Rectangle {
    readonly property bool isMobile: Values.isMobile()

    readonly property color shellColor: Theme.authShellColor
    readonly property color accentColor: Theme.authAccentColor
    readonly property color accentDarkColor: Theme.authAccentStrongColor
    readonly property color accentHoverColor: Theme.authAccentHoverColor
    readonly property color accentPressedColor: Theme.authAccentPressedColor
    readonly property color textColor: Theme.authTextColor
    readonly property color mutedTextColor: Theme.authMutedTextColor
    readonly property color fieldBorderColor: Theme.authFieldBorderColor
    readonly property color fieldFillColor: Theme.authFieldFillColor
    readonly property color fieldDisabledFillColor: Theme.authFieldDisabledFillColor
    readonly property color placeholderColor: Theme.authPlaceholderColor
    readonly property color dividerColor: Theme.authDividerColor
    readonly property color errorBackgroundColor: Theme.authErrorBackgroundColor
    readonly property color errorBorderColor: Theme.authErrorBorderColor
    readonly property color errorTextColor: Theme.authErrorTextColor
    readonly property color successBackgroundColor: Theme.authSuccessBackgroundColor
    readonly property color successBorderColor: Theme.authSuccessBorderColor
    readonly property color successTextColor: Theme.authSuccessTextColor
    readonly property color disabledButtonColor: Theme.authButtonDisabledColor
    readonly property color buttonTextColor: Theme.authButtonTextColor
    readonly property int labelFontSize: Theme.authLabelFontSize
    readonly property int bodyFontSize: Theme.bodyFontSize
    readonly property int metaFontSize: Theme.metaFontSize

    function validChinaPhone(phone) {
        return AuthValidation.validChinaPhone(phone)
    }

    color: "transparent"
}
