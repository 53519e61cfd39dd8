import QtQuick
import appclient
import QtQuick.Controls
import QtQuick.Layouts

// One tappable row: an icon, a title, an optional value on the right and a chevron.
// `framed` draws it as a bordered tile (the home page's route entry). Children replace
// nothing: they are laid over the icon box, for pictures other than a monochrome icon.
Button {
    id: control

    property string iconSource: ""
    property color iconTint: Theme.iconColor
    property int iconSize: 22
    property string valueText: ""
    property bool showChevron: true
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
        spacing: control.framed ? 12 : 14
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
        Text {
            objectName: control.titleObjectName
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: control.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: control.titleColor
            font.pixelSize: control.titleFontSize
            font.weight: control.titleWeight
        }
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
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Layout.alignment: Qt.AlignVCenter
            visible: control.showChevron
            source: "qrc:/icons/chevron-right.svg"
            tint: Theme.mutedTextColor
        }
    }

    HoverHandler {
        enabled: control.enabled
        cursorShape: Qt.PointingHandCursor
    }
}
