import QtQuick
import QtQuick.Layouts
import appclient

// One announcement: its title (two lines at most) and its body as plain text, scrolled when
// it is taller than four fifths of the window.
DialogCard {
    id: announcementDialog
    objectName: "announcementDialog"
    property string bodyText: ""
    readonly property real maximumHeight: (parent ? parent.height : 0) * 0.8

    preferredWidth: 360
    height: Math.min(maximumHeight, implicitHeight)
    titleObjectName: "announcementTitle"
    titleLineCount: 2
    closeButtonName: "announcementCloseButton"
    accessibleDescription: bodyText

    Flickable {
        id: announcementScroll
        objectName: "announcementScroll"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(Math.max(96, announcementDialog.maximumHeight - announcementDialog.headerHeight - 16 - 14 - 1),
                                         contentHeight)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        contentWidth: width
        contentHeight: announcementText.height + 52

        StaticText {
            id: announcementText
            objectName: "announcementText"
            x: 20
            y: 18
            width: announcementScroll.width - 40
            text: announcementDialog.bodyText
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.mutedTextColor
            font.pixelSize: Theme.bodyFontSize
            lineHeight: 1.25
        }
    }
}
