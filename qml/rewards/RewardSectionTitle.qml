import QtQuick
import QtQuick.Layouts
import appclient

// The heading of one section of the rewards page.
StaticText {
    heading: true
    Layout.fillWidth: true
    Layout.leftMargin: 4
    textFormat: Text.PlainText
    color: Theme.textColor
    font.pixelSize: Theme.emphasisFontSize
    font.weight: Theme.emphasisFontWeight
    elide: Text.ElideRight
}
