import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// The caption above a field of an authentication form.
StaticText {
    required property Item view
    Layout.fillWidth: true
    color: view.textColor
    font.pixelSize: view.labelFontSize
    font.weight: Theme.bodyFontWeight
    horizontalAlignment: Text.AlignLeft
    wrapMode: Text.NoWrap
}
