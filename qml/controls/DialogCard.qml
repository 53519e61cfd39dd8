import QtQuick
import appclient
import QtQuick.Controls
import QtQuick.Layouts

// A modal card over the window: a title row with a close button, a divider, then the
// content given as children. Escape and a press outside close it.
Dialog {
    id: card

    // `title` (Dialog's own) heads the card; an empty title leaves the header out.
    property string closeButtonName: ""
    property string closeAccessibleName: Translations.t("close")
    property bool showCloseButton: true
    property int titleLineCount: 1
    property string titleObjectName: ""
    // What the card says, read out with its title as the dialog's description.
    property string accessibleDescription: ""
    property real preferredWidth: 340
    default property alias content: body.data
    readonly property alias headerHeight: headerRow.height
    readonly property alias body: body

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : preferredWidth + 36) - 36, preferredWidth)
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    FocusReturn { popup: card }
    // The popup's own item is the dialog a screen reader meets first: named by the title,
    // described by the body.
    readonly property AccessibleFace accessibleFace: AccessibleFace {
        target: card.contentItem ? card.contentItem.parent : null
        name: card.title
        description: card.accessibleDescription
    }

    background: CardSurface {}
    header: null
    footer: null

    contentItem: ColumnLayout {
        spacing: 0
        RowLayout {
            id: headerRow
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 12
            Layout.topMargin: 16
            Layout.bottomMargin: 14
            visible: card.title !== "" || card.showCloseButton
            spacing: 10
            StaticText {
                objectName: card.titleObjectName
                heading: true
                Layout.fillWidth: true
                text: card.title
                textFormat: Text.PlainText
                wrapMode: card.titleLineCount > 1 ? Text.WordWrap : Text.NoWrap
                maximumLineCount: card.titleLineCount
                elide: Text.ElideRight
                color: Theme.textColor
                font.pixelSize: Theme.emphasisFontSize
                font.weight: Theme.emphasisFontWeight
            }
            IconButton {
                objectName: card.closeButtonName
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                visible: card.showCloseButton
                accessibleName: card.closeAccessibleName
                onClicked: card.close()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            visible: headerRow.visible
            color: Theme.dividerColor
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
        }
    }
}
