import QtQuick
import QtQuick.Layouts
import appclient

// Said where a link could not be handed to a browser: that no browser could be opened, the
// link itself, and a button that puts it on the clipboard.
ColumnLayout {
    id: notice

    property string link: ""
    property bool copied: false

    visible: link !== ""
    spacing: 8
    onLinkChanged: copied = false

    SpokenText {
        objectName: "linkNoBrowserText"
        Layout.fillWidth: true
        text: Translations.t("link_no_browser")
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: Theme.dangerColor
        font.pixelSize: Theme.bodyFontSize
    }

    StaticText {
        objectName: "linkCopyText"
        Layout.fillWidth: true
        text: notice.link
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 3
        elide: Text.ElideRight
        color: Theme.mutedTextColor
        font.pixelSize: Theme.metaFontSize
    }

    OutlinedButton {
        objectName: "linkCopyButton"
        Layout.fillWidth: true
        Layout.preferredHeight: 42
        text: Translations.t(notice.copied ? "link_copied" : "link_copy")
        onClicked: {
            LinkOpener.copy(notice.link)
            notice.copied = true
        }
    }
}
