import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// One password rule with a mark that turns into a tick once the rule is met; on the
// accessibility bus the rule's text says so in words, as its description.
RowLayout {
    id: row
    property bool met: false
    property string label

    Layout.fillWidth: true
    spacing: 8

    // Decorative glyph: the rule's text beside it tells the bus whether the rule is met.
    Text {
        objectName: "requirementMark"
        Layout.alignment: Qt.AlignVCenter
        text: row.met ? "\u2713" : "\u25cb"
        color: row.met ? Theme.authAccentStrongColor : Theme.authMutedTextColor
        font.pixelSize: 13
        font.weight: Theme.emphasisFontWeight
    }

    StaticText {
        objectName: "requirementText"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        text: row.label
        Accessible.description: Translations.t(row.met ? "password_requirement_met" : "password_requirement_unmet")
        color: row.met ? Theme.authTextColor : Theme.authMutedTextColor
        font.pixelSize: Theme.metaFontSize
        font.weight: Theme.bodyFontWeight
        wrapMode: Text.WordWrap
    }
}
