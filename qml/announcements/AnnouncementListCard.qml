import QtQuick
import QtQuick.Controls
import appclient

// The card of announcement rows: one 58-pixel row per entry, the outer corners rounded,
// a divider between rows and a frame over them.
Item {
    id: card

    // The announcement handler whose page announcements the rows show, and the page's count of
    // list changes, so rows re-read entries whose count stayed the same.
    property QtObject announcements: null
    property int listRevision: 0
    property int cardRadius: 14
    property int rowHeight: 58

    signal announcementSelected(var item)

    // A row's title: the announcement's own, else "Announcement" and its number.
    function titleOf(item, index) {
        const raw = item && item.title !== undefined && item.title !== null ? String(item.title).trim() : ""
        return raw !== "" ? raw : Translations.t("announcement") + " " + (index + 1)
    }
    property int count: 0

    implicitHeight: count * card.rowHeight

    Rectangle {
        anchors.fill: parent
        radius: card.cardRadius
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
                    card.listRevision
                    return card.announcements.getPageAnnouncement(index)
                }
                readonly property bool first: index === 0
                readonly property bool last: index === card.count - 1
                readonly property int radius: card.cardRadius

                objectName: "announcementRow_" + index
                width: rows.width
                height: card.rowHeight

                // The row's fill with only its outer corners rounded: a rounded rectangle
                // with the inner corners squared off by plain ones.
                Item {
                    anchors.fill: parent
                    Rectangle {
                        anchors.fill: parent
                        radius: row.first || row.last ? row.radius : 0
                        color: Theme.rowBackground(false, rowButton.hovered, rowButton.down)
                    }
                    Rectangle {
                        visible: row.first && !row.last
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: row.radius
                        color: Theme.rowBackground(false, rowButton.hovered, rowButton.down)
                    }
                    Rectangle {
                        visible: row.last && !row.first
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        height: row.radius
                        color: Theme.rowBackground(false, rowButton.hovered, rowButton.down)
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
                    text: card.titleOf(row.item, row.index)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.textColor
                    font.pixelSize: Theme.bodyFontSize
                }

                // The whole row is the button; it draws nothing but the keyboard focus ring.
                AbstractButton {
                    id: rowButton
                    objectName: "announcementRowButton"
                    anchors.fill: parent
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: card.titleOf(row.item, row.index)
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
                    onClicked: card.announcementSelected(row.item)
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }
        }
    }

    Rectangle {
        objectName: "announcementCardFrame"
        anchors.fill: parent
        radius: card.cardRadius
        color: "transparent"
        border.width: 1
        border.color: Theme.dividerColor
    }
}
