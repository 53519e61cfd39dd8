import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient
import "../controls/values.js" as Values

// The route picker sheet over the home page: back, the automatic route, the group tabs and the
// countries of the selected group. It shows what the page gives and reports the choices.
Rectangle {
    id: sheet
    objectName: "nodePickerPage"

    // Inputs
    property bool open: false
    // A blocking route switch runs: every click is swallowed.
    property bool inputBlocked: false
    property bool transitionInProgress: false
    property bool freeTier: false
    // The picker's subscription carries the live connection.
    property bool subscriptionActive: false
    property var groups: []
    property string currentGroup: ""
    // The selected group's countries.
    property var nodes: []
    property var labelFor: function (group) { return "" }
    property var presentationFor: function (group) { return ({}) }

    signal backRequested()
    signal automaticChosen()
    signal clusterChosen(var node)
    signal groupChosen(string section)

    // The keyboard focus moves into the sheet when it opens (to its first control, once the
    // sheet is shown and takes input: `visible` and `enabled` follow `open` in any order) and
    // back where it was when it closes.
    property Item focusBeforeOpening: null
    property bool focusOnShowing: false
    readonly property bool takesInput: open && visible && enabled
    function takeFocus() {
        focusOnShowing = false
        Values.focusFirstControl(sheet)
    }
    onTakesInputChanged: if (takesInput && focusOnShowing) takeFocus()
    onOpenChanged: {
        focusOnShowing = open
        if (open) {
            focusBeforeOpening = Window.activeFocusItem
            if (takesInput)
                takeFocus()
        } else if (focusBeforeOpening && Values.isInside(Window.activeFocusItem, sheet)) {
            // Next turn: the page under the sheet is enabled again by then.
            const target = focusBeforeOpening
            focusBeforeOpening = null
            Qt.callLater(function () { target.forceActiveFocus() })
        }
    }

    function ensureCurrentGroupVisible() {
        routeGroupTabsBar.ensureCurrentVisible()
    }

    // Back to the top of the list, with the selected tab in view.
    function resetView() {
        nodePickerList.positionViewAtBeginning()
        routeGroupTabsBar.ensureCurrentVisible()
    }

    x: sheet.open ? 0 : 0.08 * width
    opacity: sheet.open ? 1 : 0
    visible: sheet.open || opacity > 0
    enabled: sheet.open
    Keys.onEscapePressed: sheet.backRequested()
    // A dialog on the accessibility bus, named by its title: a screen reader speaks the title as
    // the focus moves in.
    Accessible.role: Accessible.Dialog
    Accessible.name: Translations.t("choose_country")
    color: Theme.contentBackgroundColor
    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
    Behavior on x { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

    // Swallows every click while a blocking route switch runs.
    MouseArea {
        objectName: "nodePickerInputShield"
        anchors.fill: parent
        z: 100
        visible: sheet.inputBlocked
        enabled: visible
        acceptedButtons: Qt.AllButtons
        preventStealing: true
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 24
        anchors.bottomMargin: 24
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 12
            IconButton {
                id: nodePickerBackButton
                objectName: "nodePickerBackButton"
                Layout.preferredWidth: 46
                Layout.preferredHeight: 46
                iconSource: "qrc:/icons/arrow-left.svg"
                iconSize: 22
                accessibleName: Translations.t("back")
                onClicked: sheet.backRequested()
            }
            StaticText {
                objectName: "nodePickerTitle"
                heading: true
                Layout.fillWidth: true
                text: Translations.t("choose_country")
                color: Theme.textColor
                font.pixelSize: 28
                font.weight: Theme.emphasisFontWeight
                elide: Text.ElideRight
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.dividerColor
        }

        Rectangle {
            id: autoRouteRow
            objectName: "autoRouteRow"
            readonly property bool isActive: service.autoRoute && sheet.subscriptionActive
            Layout.fillWidth: true
            Layout.minimumHeight: Theme.menuItemHeight
            Layout.preferredHeight: Theme.menuItemHeight
            radius: Theme.menuItemRadius
            enabled: !sheet.transitionInProgress
            opacity: enabled ? 1.0 : 0.55
            color: isActive ? Theme.activeBackgroundColor : autoRouteArea.containsMouse ? Theme.hoverBackgroundColor : "transparent"

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 14
                AppIcon {
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                    Layout.alignment: Qt.AlignVCenter
                    source: "qrc:/icons/shuffle.svg"
                    tint: Theme.accentColor
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 2
                    // The automatic route's button reads the title out as its name.
                    Text {
                        id: autoRouteTitle
                        objectName: "autoRouteTitle"
                        Layout.fillWidth: true
                        text: Translations.t(sheet.freeTier ? "auto_free_route" : "auto_route")
                        color: autoRouteRow.isActive ? Theme.accentColor : Theme.textColor
                        font.pixelSize: 15
                        font.weight: Theme.emphasisFontWeight
                        elide: Text.ElideRight
                    }
                    // The button reads the subtitle out as its description.
                    Text {
                        objectName: "autoRouteSubtitle"
                        Layout.fillWidth: true
                        text: Translations.t("auto_route_subtitle")
                        color: Theme.mutedTextColor
                        font.pixelSize: Theme.metaFontSize
                        elide: Text.ElideRight
                    }
                }
                AppIcon {
                    objectName: "autoRouteCheck"
                    visible: autoRouteRow.isActive
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                    Layout.alignment: Qt.AlignVCenter
                    source: "qrc:/icons/check.svg"
                    tint: Theme.accentColor
                }
                AppIcon {
                    visible: !autoRouteRow.isActive
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    Layout.alignment: Qt.AlignVCenter
                    source: "qrc:/icons/chevron-right.svg"
                    tint: Theme.mutedTextColor
                }
            }
            PressArea {
                id: autoRouteArea
                objectName: "autoRouteArea"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: autoRouteRow.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                Accessible.role: Accessible.RadioButton
                Accessible.name: autoRouteTitle.text
                Accessible.description: Translations.t("auto_route_subtitle")
                Accessible.checkable: true
                Accessible.checked: autoRouteRow.isActive
                // With the routes below, one group of choices.
                readonly property var radioGroup: sheet
                Keys.onPressed: function (event) { event.accepted = Values.moveInRadioGroup(autoRouteArea, event.key) }
                onActivated: sheet.automaticChosen()
            }
            FocusRing {
                control: autoRouteArea
                cornerRadius: autoRouteRow.radius
                anchors.margins: 0
            }
        }

        RouteTabStrip {
            id: routeGroupTabsBar
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            visible: sheet.groups.length > 0
            groups: sheet.groups
            currentGroup: sheet.currentGroup
            labelFor: sheet.labelFor
            presentationFor: sheet.presentationFor
            onGroupChosen: function (section) { sheet.groupChosen(section) }
        }

        ListView {
            id: nodePickerList
            objectName: "routeCountryList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            boundsBehavior: Flickable.DragOverBounds
            model: sheet.nodes

            delegate: RouteRow {
                radioGroup: sheet
                pickerSubscriptionActive: sheet.subscriptionActive
                transitionInProgress: sheet.transitionInProgress
                onChosen: function (node) { sheet.clusterChosen(node) }
            }
        }
    }
}
