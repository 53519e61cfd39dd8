import QtQuick
import QtQuick.Controls
import appclient

// The card of announcement rows: one 58-pixel row per entry, the outer corners rounded,
// a divider between rows and a frame over them.
Item {
    id: card

    // The announcements page: titles, row colours and the selection signal.
    property Item page: null
    property int count: 0

    implicitHeight: count * (page ? page.rowHeight : 58)

    Rectangle {
        anchors.fill: parent
        radius: card.page ? card.page.cardRadius : 14
        color: Theme.surfaceColor
    }

    Column {
        id: rows
        anchors.fill: parent

        Repeater {
            model: card.count
            delegate: Item {
                id: row
                required property int index
                readonly property var item: {
                    card.page.listRevision
                    return card.page.announcements.getPageAnnouncement(index)
                }
                readonly property bool first: index === 0
                readonly property bool last: index === card.count - 1
                readonly property int radius: card.page ? card.page.cardRadius : 14

                objectName: "announcementRow_" + index
                width: rows.width
                height: card.page ? card.page.rowHeight : 58

                // The row's fill with only its outer corners rounded: a rounded rectangle
                // with the inner corners squared off by plain ones.
                Item {
                    anchors.fill: parent
                    Rectangle {
                        anchors.fill: parent
                        radius: row.first || row.last ? row.radius : 0
                        color: card.page.rowBackground(rowButton.hovered, rowButton.down)
                    }
                    Rectangle {
                        visible: row.first && !row.last
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: row.radius
                        color: card.page.rowBackground(rowButton.hovered, rowButton.down)
                    }
                    Rectangle {
                        visible: row.last && !row.first
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        height: row.radius
                        color: card.page.rowBackground(rowButton.hovered, rowButton.down)
                    }
                }

                Rectangle {
                    objectName: "announcementDivider"
                    visible: !row.first
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    height: 1
                    color: Theme.dividerColor
                }

                Text {
                    objectName: "announcementRowTitle"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.page.announcementTitle(row.item, row.index)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.textColor
                    font.pixelSize: card.page.bodySize
                }

                // The whole row is the button; it draws nothing but the keyboard focus ring.
                AbstractButton {
                    id: rowButton
                    objectName: "announcementRowButton"
                    anchors.fill: parent
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: card.page.announcementTitle(row.item, row.index)
                    Keys.onReturnPressed: rowButton.clicked()
                    Keys.onEnterPressed: rowButton.clicked()
                    // Inset so the ring shows inside the card's clipped edge.
                    background: Item {
                        FocusRing {
                            control: rowButton
                            anchors.margins: 3
                            cornerRadius: 8
                        }
                    }
                    onClicked: card.page.announcementSelected(row.item)
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }
        }
    }

    Rectangle {
        objectName: "announcementCardFrame"
        anchors.fill: parent
        radius: card.page ? card.page.cardRadius : 14
        color: "transparent"
        border.width: 1
        border.color: Theme.dividerColor
    }
}
