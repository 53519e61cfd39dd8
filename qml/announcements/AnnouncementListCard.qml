import QtQuick
import appclient

// The frame of the card of announcement rows, laid over the rows a list view makes: its
// corners rounded like the outer corners of the first and last row.
Item {
    id: card

    property int count: 0
    property int cardRadius: 14
    property int rowHeight: 58

    implicitHeight: count * card.rowHeight

    Rectangle {
        objectName: "announcementCardFrame"
        anchors.fill: parent
        radius: card.cardRadius
        color: "transparent"
        border.width: 1
        border.color: Theme.dividerColor
    }
}
