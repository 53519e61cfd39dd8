import QtQuick
import appclient

// The frame of the card of announcement rows, laid over the rows a list view makes: its
// corners rounded like the outer corners of the first and last row.
Item {
    id: card

    // The announcements page: the row height and the corner radius.
    property Item page: null
    property int count: 0

    implicitHeight: count * (page ? page.rowHeight : 58)

    Rectangle {
        objectName: "announcementCardFrame"
        anchors.fill: parent
        radius: card.page ? card.page.cardRadius : 14
        color: "transparent"
        border.width: 1
        border.color: Theme.dividerColor
    }
}
