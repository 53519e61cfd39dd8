import QtQuick
import QtQuick.Layouts
import appclient

// The home page's framed entry: icon, label and chevron (route entry, empty state).
// `areaName` names its pointer area; children are laid over the icon box (a flag).
Rectangle {
    id: roundedButton
    property string areaName: ""
    property string iconSource: ""
    property string label: ""
    property alias iconItem: buttonIcon
    property alias area: buttonArea
    default property alias iconSlot: iconBox.data
    readonly property bool hovered: buttonArea.containsMouse
    signal clicked()

    implicitWidth: buttonRow.implicitWidth + 32
    radius: Theme.menuItemRadius
    border.width: 1
    border.color: Theme.hairlineColor
    color: hovered ? Theme.activeBackgroundColor : Theme.hoverBackgroundColor
    opacity: enabled ? 1.0 : 0.55

    RowLayout {
        id: buttonRow
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12
        Item {
            id: iconBox
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            Layout.alignment: Qt.AlignVCenter
            AppIcon {
                id: buttonIcon
                anchors.fill: parent
                visible: roundedButton.iconSource !== ""
                source: roundedButton.iconSource
                tint: Theme.accentColor
            }
        }
        // The label: the button's pointer area reads it out as its name.
        Text {
            objectName: roundedButton.objectName + "Label"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: roundedButton.label
            textFormat: Text.PlainText
            color: Theme.textColor
            font.pixelSize: 16
            font.weight: Theme.emphasisFontWeight
            elide: Text.ElideRight
        }
        AppIcon {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Layout.alignment: Qt.AlignVCenter
            source: "qrc:/icons/chevron-right.svg"
            tint: Theme.mutedTextColor
        }
    }
    PressArea {
        id: buttonArea
        objectName: roundedButton.areaName
        anchors.fill: parent
        hoverEnabled: true
        enabled: roundedButton.enabled
        cursorShape: roundedButton.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        Accessible.role: Accessible.Button
        Accessible.name: roundedButton.label
        onActivated: roundedButton.clicked()
    }
    FocusRing {
        objectName: roundedButton.objectName + "FocusRing"
        control: buttonArea
        cornerRadius: roundedButton.radius
    }
}
