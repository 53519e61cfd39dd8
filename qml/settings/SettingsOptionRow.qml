import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// One choice of a settings section: a leading tile (an icon, or a language badge), the
// title over a one-line description, and a check mark on the selected row.
Button {
    id: row

    property bool selected: false
    property color backgroundColor: "transparent"
    property url iconSource: ""
    property string badgeText: ""
    property string titleText: ""
    property string descriptionText: ""
    property bool showsDescription: true
    // A wrapped description grows the row beyond its usual height.
    property bool wrapsDescription: false
    property int rowHeight: 64

    readonly property bool hasBadge: badgeText !== ""
    
    width: parent ? parent.width : implicitWidth
    implicitHeight: wrapsDescription ? Math.max(rowHeight, implicitContentHeight + topPadding + bottomPadding) : rowHeight
    height: implicitHeight
    leftPadding: 12
    rightPadding: 12
    hoverEnabled: true

    Accessible.role: Accessible.RadioButton
    Accessible.name: titleText
    Accessible.description: showsDescription ? descriptionText : ""
    Accessible.checkable: true
    Accessible.checked: selected

    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()

    background: Rectangle {
        radius: Theme.menuItemRadius - 4
        color: row.backgroundColor
        Behavior on color { ColorAnimation { duration: 120 } }
        FocusRing { control: row; cornerRadius: Theme.menuItemRadius - 4 }
    }

    contentItem: RowLayout {
        spacing: 12

        Rectangle {
            objectName: "optionTile"
            Layout.preferredWidth: 42
            Layout.preferredHeight: row.hasBadge ? 30 : 42
            Layout.alignment: Qt.AlignVCenter
            radius: row.hasBadge ? 9 : 12
            color: row.selected ? Theme.accentColor : Theme.hoverBackgroundColor

            AppIcon {
                anchors.centerIn: parent
                width: 20
                height: 20
                visible: !row.hasBadge
                source: row.iconSource
                tint: row.selected ? Theme.onAccentColor : Theme.iconColor
            }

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

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Text {
                objectName: "optionTitle"
                Layout.fillWidth: true
                text: row.titleText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.bodyFontSize
                font.weight: row.selected ? Theme.emphasisFontWeight : Theme.bodyFontWeight
                color: row.selected ? Theme.accentColor : Theme.textColor
            }

            Text {
                objectName: "optionDescription"
                Layout.fillWidth: true
                visible: row.showsDescription
                text: row.descriptionText
                textFormat: Text.PlainText
                wrapMode: row.wrapsDescription ? Text.WordWrap : Text.NoWrap
                elide: row.wrapsDescription ? Text.ElideNone : Text.ElideRight
                font.pixelSize: Theme.metaFontSize
                color: Theme.mutedTextColor
            }
        }

        AppIcon {
            objectName: "optionCheck"
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Layout.alignment: Qt.AlignVCenter
            visible: row.selected
            source: "qrc:/icons/check.svg"
            tint: Theme.accentColor
        }
    }

    HoverHandler {
        enabled: row.enabled
        cursorShape: Qt.PointingHandCursor
    }
}
