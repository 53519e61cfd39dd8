import QtQuick
import appclient
import QtQuick.Controls
import QtQuick.Layouts

// One tappable row: an icon, a title with an optional subtitle under it, an optional value
// on the right and a chevron (or another trailing icon, such as a check mark). `framed`
// draws it as a bordered tile (the home page's route entry). Children replace nothing: they
// are laid over the icon box, for pictures other than a monochrome icon.
Button {
    id: control

    property string iconSource: ""
    property color iconTint: Theme.iconColor
    property int iconSize: 22
    property string valueText: ""
    property bool showChevron: true
    property int chevronSize: 18
    property bool framed: false
    property bool current: false
    property color titleColor: current ? Theme.accentColor : Theme.textColor
    property int titleFontSize: Theme.sectionFontSize
    property int titleWeight: current ? Theme.emphasisFontWeight : Theme.bodyFontWeight
    property color restColor: framed ? Theme.hoverBackgroundColor : "transparent"
    property color hoverColor: framed ? Theme.activeBackgroundColor : Theme.hoverBackgroundColor
    property real cornerRadius: Theme.menuItemRadius
    property int sidePadding: framed ? 16 : 14
    property string titleObjectName: ""
    property string subtitle: ""
    property bool subtitleWraps: false
    property string subtitleObjectName: ""
    // Shown in place of the chevron when set.
    property string trailingIconSource: ""
    property color trailingIconTint: Theme.accentColor
    property int trailingIconSize: 18
    property string trailingIconObjectName: ""
    property int contentSpacing: framed ? 12 : 14
    default property alias iconSlot: iconBox.data
    readonly property alias iconItem: rowIcon

    implicitHeight: Theme.menuItemHeight
    implicitWidth: rowLayout.implicitWidth + 2 * sidePadding
    leftPadding: sidePadding
    rightPadding: sidePadding
    topPadding: 0
    bottomPadding: 0
    hoverEnabled: enabled
    opacity: enabled ? 1.0 : 0.55
    Accessible.role: Accessible.Button
    Accessible.name: valueText !== "" ? text + ", " + valueText : text
    Accessible.description: subtitle

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    background: Rectangle {
        radius: control.cornerRadius
        color: control.current ? Theme.activeBackgroundColor
             : control.hovered || control.down ? control.hoverColor : control.restColor
        border.width: control.framed ? 1 : 0
        border.color: Theme.hairlineColor
        Behavior on color { ColorAnimation { duration: 120 } }
        FocusRing { control: control; cornerRadius: control.cornerRadius }
    }

    contentItem: RowLayout {
        id: rowLayout
        spacing: control.contentSpacing
        Item {
            id: iconBox
            Layout.preferredWidth: control.iconSize
            Layout.preferredHeight: control.iconSize
            Layout.alignment: Qt.AlignVCenter
            visible: control.iconSource !== "" || children.length > 1
            AppIcon {
                id: rowIcon
                anchors.fill: parent
                visible: control.iconSource !== ""
                source: control.iconSource
                tint: control.iconTint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            // The row reads the title out as its name.
            Text {
                objectName: control.titleObjectName
                Layout.fillWidth: true
                text: control.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: control.titleColor
                font.pixelSize: control.titleFontSize
                font.weight: control.titleWeight
            }
            // The row reads the subtitle out as its description.
            Text {
                objectName: control.subtitleObjectName
                Layout.fillWidth: true
                visible: control.subtitle !== ""
                text: control.subtitle
                textFormat: Text.PlainText
                wrapMode: control.subtitleWraps ? Text.WordWrap : Text.NoWrap
                elide: control.subtitleWraps ? Text.ElideNone : Text.ElideRight
                color: Theme.mutedTextColor
                font.pixelSize: Theme.metaFontSize
            }
        }
        // The row reads the value out in its name.
        Text {
            objectName: "valueText"
            Layout.alignment: Qt.AlignVCenter
            visible: control.valueText !== ""
            text: control.valueText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.mutedTextColor
            font.pixelSize: Theme.bodyFontSize
        }
        AppIcon {
            readonly property bool custom: control.trailingIconSource !== ""
            objectName: control.trailingIconObjectName
            Layout.preferredWidth: custom ? control.trailingIconSize : control.chevronSize
            Layout.preferredHeight: custom ? control.trailingIconSize : control.chevronSize
            Layout.alignment: Qt.AlignVCenter
            visible: custom || control.showChevron
            source: custom ? control.trailingIconSource : "qrc:/icons/chevron-right.svg"
            tint: custom ? control.trailingIconTint : Theme.mutedTextColor
        }
    }

    HoverHandler {
        enabled: control.enabled
        cursorShape: Qt.PointingHandCursor
    }
}
