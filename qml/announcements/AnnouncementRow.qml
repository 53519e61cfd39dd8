import QtQuick
import QtQuick.Controls
import appclient

// One 58-pixel row of the announcements card: the entry's one-line title, a divider above
// every row but the first, and only the card's outer corners rounded. The whole row is the
// button that hands the entry to the page.
Item {
    id: row

    // The announcements page: titles, row colours, sizes and the selection signal.
    property Item page: null
    property int count: 0
    required property int index

    readonly property var item: {
        row.page.listRevision
        return row.page.announcements.getPageAnnouncement(index)
    }
    readonly property bool first: index === 0
    readonly property bool last: index === count - 1
    readonly property int radius: page ? page.cardRadius : 14

    objectName: "announcementRow_" + index
    height: page ? page.rowHeight : 58

    // The row's fill with only its outer corners rounded: a rounded rectangle
    // with the inner corners squared off by plain ones.
    Item {
        anchors.fill: parent
        Rectangle {
            anchors.fill: parent
            radius: row.first || row.last ? row.radius : 0
            color: row.page.rowBackground(rowButton.hovered, rowButton.down)
        }
        Rectangle {
            visible: row.first && !row.last
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: row.radius
            color: row.page.rowBackground(rowButton.hovered, rowButton.down)
        }
        Rectangle {
            visible: row.last && !row.first
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: row.radius
            color: row.page.rowBackground(rowButton.hovered, rowButton.down)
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
        text: row.page.announcementTitle(row.item, row.index)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Theme.textColor
        font.pixelSize: row.page.bodySize
    }

    // The whole row is the button; it draws nothing but the keyboard focus ring.
    AbstractButton {
        id: rowButton
        objectName: "announcementRowButton"
        anchors.fill: parent
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: row.page.announcementTitle(row.item, row.index)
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
        onClicked: row.page.announcementSelected(row.item)
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
