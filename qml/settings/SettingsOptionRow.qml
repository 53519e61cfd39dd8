import QtQuick
import QtQuick.Controls
import appclient
import "../controls/values.js" as Values

// One choice of a settings section: a leading tile (an icon, or a language badge), the
// title over a one-line description, and a check mark on the selected row.
ListRowButton {
    id: row

    property bool selected: false
    // The tile shows this icon, or the badge text when there is one.
    property string tileIcon: ""
    property string badgeText: ""
    property string descriptionText: ""
    property bool showsDescription: true
    // A wrapped description grows the row beyond its usual height.
    property bool wrapsDescription: false
    property int rowHeight: 64

    readonly property bool hasBadge: badgeText !== ""
    // The options of one section are one radio group.
    property var radioGroup: parent

    width: parent ? parent.width : implicitWidth
    implicitHeight: wrapsDescription ? Math.max(rowHeight, implicitContentHeight + topPadding + bottomPadding) : rowHeight
    height: implicitHeight
    topPadding: 6
    bottomPadding: 6
    sidePadding: 12
    contentSpacing: 12
    cornerRadius: Theme.menuItemRadius - 4
    iconSize: 42
    current: selected
    titleFontSize: Theme.bodyFontSize
    titleObjectName: "optionTitle"
    subtitle: showsDescription ? descriptionText : ""
    subtitleWraps: wrapsDescription
    subtitleObjectName: "optionDescription"
    showChevron: false
    trailingIconSource: selected ? "qrc:/icons/check.svg" : ""
    trailingIconObjectName: "optionCheck"

    Accessible.name: text
    Accessible.description: subtitle
    AccessibleFace {
        target: row
        role: Accessible.RadioButton
        checked: row.selected
    }
    Keys.onPressed: function (event) { event.accepted = Values.moveInRadioGroup(row, event.key) }

    Rectangle {
        objectName: "optionTile"
        anchors.centerIn: parent
        width: 42
        height: row.hasBadge ? 30 : 42
        radius: row.hasBadge ? 9 : 12
        color: row.selected ? Theme.accentColor : Theme.hoverBackgroundColor

        AppIcon {
            anchors.centerIn: parent
            width: 20
            height: 20
            visible: !row.hasBadge
            source: row.hasBadge ? "" : row.tileIcon
            tint: row.selected ? Theme.onAccentColor : Theme.iconColor
        }

        // Decorative: the language's short form in the tile, beside its full name.
        Text {
            anchors.centerIn: parent
            visible: row.hasBadge
            text: row.badgeText
            textFormat: Text.PlainText
            font.pixelSize: Theme.captionFontSize
            font.weight: Theme.emphasisFontWeight
            color: row.selected ? Theme.onAccentColor : Theme.textColor
        }
    }
}
