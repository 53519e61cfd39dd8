import QtQuick
import QtQuick.Controls
import appclient

// One row of the announcements card: the entry's one-line title, a divider above every row
// but the first, and only the card's outer corners rounded. The whole row is the button.
Item {
    id: row

    required property int index
    property string title: ""
    property int count: 0
    property int cardRadius: 14
    property int rowHeight: 58

    // The row was clicked (or Return or Enter pressed on it).
    signal selected()

    readonly property bool first: index === 0
    readonly property bool last: index === count - 1
    // The card's fill under the row, or the hover colour.
    readonly property color fill: rowButton.hovered || rowButton.down
                                  ? Theme.rowBackground(false, rowButton.hovered, rowButton.down) : Theme.surfaceColor

    objectName: "announcementRow_" + index
    height: rowHeight

    // The row's fill with only its outer corners rounded: a rounded rectangle
    // with the inner corners squared off by plain ones.
    Item {
        anchors.fill: parent
        Rectangle {
            anchors.fill: parent
            radius: row.first || row.last ? row.cardRadius : 0
            color: row.fill
        }
        Rectangle {
            visible: row.first && !row.last
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: row.cardRadius
            color: row.fill
        }
        Rectangle {
            visible: row.last && !row.first
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: row.cardRadius
            color: row.fill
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

    // The row's button reads the title out as its name.
    Text {
        objectName: "announcementRowTitle"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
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
        Accessible.name: row.title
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
        onClicked: row.selected()
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
