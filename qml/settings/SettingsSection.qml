import QtQuick
import appclient

// One block of the settings page: a title, an optional subtitle and a card that holds
// the section's rows.
Column {
    id: section

    property string title: ""
    property string subtitle: ""
    property bool titleWraps: true
    default property alias cardContent: cardBody.data

    width: parent ? parent.width : implicitWidth
    spacing: 12

    Column {
        width: parent.width
        spacing: 4

        StaticText {
            objectName: section.objectName + "Title"
            heading: true
            width: parent.width
            text: section.title
            textFormat: Text.PlainText
            wrapMode: section.titleWraps ? Text.WordWrap : Text.NoWrap
            elide: section.titleWraps ? Text.ElideNone : Text.ElideRight
            color: Theme.textColor
            font.pixelSize: Theme.emphasisFontSize
            font.weight: Theme.emphasisFontWeight
        }

        StaticText {
            objectName: section.objectName + "Subtitle"
            width: parent.width
            visible: section.subtitle !== ""
            text: section.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.mutedTextColor
            font.pixelSize: Theme.metaFontSize
        }
    }

    Rectangle {
        width: parent.width
        implicitHeight: cardBody.implicitHeight + 16
        height: implicitHeight
        radius: Theme.menuItemRadius
        color: Theme.surfaceColor
        border.width: 1
        border.color: Theme.hairlineColor

        Column {
            id: cardBody
            x: 8
            y: 8
            width: parent.width - 16
        }
    }
}
