import QtQuick
import QtQuick.Layouts
import appclient
import "../controls/values.js" as Values

// One country of the route picker: its flag (or a globe), its name, and a check on the live
// route, a chevron, or a lock when the plan does not include it.
Rectangle {
    id: nodePickerRow
    objectName: "nodePickerRow"
    required property var modelData
    required property int index
    readonly property var node: modelData
    readonly property string nodeName: Values.textOf(node.name)
    // The picker's subscription carries the live connection.
    property bool pickerSubscriptionActive: false
    property bool transitionInProgress: false
    // The radio group the row's choice belongs to (the picker, with its automatic row).
    property var radioGroup: null
    signal chosen(var node)

    readonly property string activeCluster: pickerSubscriptionActive
        ? Values.textOf(subscribeHandler.routeGroupForTag(service.selectedProxy).clusterKey) : ""
    readonly property string nodeFlagIcon: Values.textOf(subscribeHandler.clusterFlagIconPath(nodeName))
    readonly property bool hasNodeFlag: nodeFlagIcon !== "" && nodePickerFlagImage.available
    readonly property bool routeEnabled: node.enabled !== false
    readonly property bool isActiveNode: pickerSubscriptionActive && !service.autoRoute && activeCluster === nodeName
    readonly property string displayName: {
        const name = Values.textOf(subscribeHandler.clusterDisplayName(nodeName, Translations.currentLanguage))
        return name !== "" ? name : Translations.t("node")
    }
    width: ListView.view ? ListView.view.width : 0
    height: Theme.menuItemHeight
    radius: Theme.menuItemRadius
    enabled: !nodePickerRow.transitionInProgress
    opacity: enabled ? 1.0 : 0.55
    color: isActiveNode ? Theme.activeBackgroundColor : nodePickerMouseArea.containsMouse ? Theme.hoverBackgroundColor : "transparent"

    RowLayout {
        objectName: "nodePickerRowContent"
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 14
        opacity: nodePickerRow.routeEnabled ? 1.0 : 0.46

        Item {
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            Layout.alignment: Qt.AlignVCenter
            AppIcon {
                objectName: "nodePickerGlobe"
                anchors.fill: parent
                visible: !nodePickerRow.hasNodeFlag
                source: "qrc:/icons/globe.svg"
                tint: !nodePickerRow.routeEnabled ? Theme.iconDisabledColor
                    : nodePickerRow.isActiveNode ? Theme.accentColor : Theme.iconColor
            }
            FlagImage {
                id: nodePickerFlagImage
                objectName: "nodePickerFlagImage"
                anchors.centerIn: parent
                visible: nodePickerRow.hasNodeFlag
                source: nodePickerRow.nodeFlagIcon
            }
        }
        // The route's name: the row reads it out as its name.
        Text {
            objectName: "nodePickerName"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: nodePickerRow.displayName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 15
            font.weight: nodePickerRow.isActiveNode ? Theme.emphasisFontWeight : Theme.bodyFontWeight
            color: !nodePickerRow.routeEnabled ? Theme.subtleTextColor
                 : nodePickerRow.isActiveNode ? Theme.accentColor : Theme.textColor
        }
        AppIcon {
            objectName: "nodePickerCheck"
            visible: nodePickerRow.isActiveNode
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Layout.alignment: Qt.AlignVCenter
            source: "qrc:/icons/check.svg"
            tint: Theme.accentColor
        }
        AppIcon {
            objectName: "nodePickerTrailingIcon"
            visible: !nodePickerRow.isActiveNode
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            Layout.alignment: Qt.AlignVCenter
            source: nodePickerRow.routeEnabled ? "qrc:/icons/chevron-right.svg" : "qrc:/icons/lock.svg"
            tint: nodePickerRow.routeEnabled ? Theme.mutedTextColor : Theme.iconDisabledColor
        }
    }
    PressArea {
        id: nodePickerMouseArea
        objectName: "nodePickerMouseArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: nodePickerRow.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        Accessible.role: Accessible.RadioButton
        Accessible.name: nodePickerRow.displayName
        Accessible.checkable: true
        Accessible.checked: nodePickerRow.isActiveNode
        readonly property var radioGroup: nodePickerRow.radioGroup
        Keys.onPressed: function (event) { event.accepted = Values.moveInRadioGroup(nodePickerMouseArea, event.key) }
        onActivated: nodePickerRow.chosen(nodePickerRow.node)
        // The list makes rows as they come into view: the focused one is scrolled into it.
        onActiveFocusChanged: {
            if (activeFocus && nodePickerRow.ListView.view)
                nodePickerRow.ListView.view.positionViewAtIndex(nodePickerRow.index, ListView.Contain)
        }
    }
    FocusRing {
        control: nodePickerMouseArea
        cornerRadius: nodePickerRow.radius
        anchors.margins: 0
    }
}
