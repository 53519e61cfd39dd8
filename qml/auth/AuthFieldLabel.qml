import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// The caption above a field of an authentication form.
StaticText {
    Layout.fillWidth: true
    color: Theme.authTextColor
    font.pixelSize: Theme.authLabelFontSize
    font.weight: Theme.bodyFontWeight
    horizontalAlignment: Text.AlignLeft
    wrapMode: Text.NoWrap
}
