import QtQuick
import QtQuick.Controls
import appclient
import "../controls/values.js" as Values

// The route picker's strip of group tabs, scrolled by drag, wheel or its two arrow buttons
// when the tabs overflow.
Item {
    id: tabStrip
    objectName: "routeGroupTabsBar"

    // Inputs: the groups in tab order, the selected group's section, and how a group is
    // labelled and presented (page functions).
    property var groups: []
    property string currentGroup: ""
    property var labelFor: function (group) { return "" }
    property var presentationFor: function (group) { return ({}) }
    signal groupChosen(string section)

    function clampTabPosition(position) {
        const scroller = routeGroupTabsScroll
        return Math.max(0, Math.min(position, Math.max(0, scroller.contentWidth - scroller.width)))
    }

    // Scrolls the selected tab into view, or to the start when no tab is selected.
    function ensureCurrentVisible() {
        const scroller = routeGroupTabsScroll
        for (let i = 0; i < routeGroupTabs.count; ++i) {
            const tab = routeGroupTabs.itemAt(i)
            if (!tab || Values.textOf(tab.record.section) !== currentGroup)
                continue
            let next = scroller.contentX
            if (tab.x < scroller.contentX)
                next = tab.x
            else if (tab.x + tab.width > scroller.contentX + scroller.width)
                next = tab.width > scroller.width ? tab.x : tab.x + tab.width - scroller.width
            scroller.contentX = clampTabPosition(next)
            return
        }
        scroller.contentX = 0
    }
    readonly property bool hasOverflow: routeGroupTabsRow.implicitWidth > width + 1
    readonly property int scrollButtonWidth: 44

    Flickable {
        id: routeGroupTabsScroll
        objectName: "routeGroupTabs"
        anchors.fill: parent
        anchors.leftMargin: tabStrip.hasOverflow ? tabStrip.scrollButtonWidth + 6 : 0
        anchors.rightMargin: tabStrip.hasOverflow ? tabStrip.scrollButtonWidth + 6 : 0
        clip: true
        contentWidth: routeGroupTabsRow.implicitWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AlwaysOff }
        onWidthChanged: Qt.callLater(tabStrip.ensureCurrentVisible)

        WheelHandler {
            objectName: "routeGroupTabsWheel"
            enabled: routeGroupTabsScroll.contentWidth > routeGroupTabsScroll.width
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: function (event) {
                const delta = event.pixelDelta.x !== 0 ? event.pixelDelta.x
                            : event.pixelDelta.y !== 0 ? event.pixelDelta.y
                            : event.angleDelta.x !== 0 ? event.angleDelta.x / 2
                            : event.angleDelta.y / 2
                routeGroupTabsScroll.contentX = tabStrip.clampTabPosition(routeGroupTabsScroll.contentX - delta)
                event.accepted = true
            }
        }

        Row {
            id: routeGroupTabsRow
            objectName: "routeGroupTabsRow"
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            onImplicitWidthChanged: Qt.callLater(tabStrip.ensureCurrentVisible)

            Repeater {
                id: routeGroupTabs
                objectName: "routeGroupTabsRepeater"
                model: tabStrip.groups
                onCountChanged: Qt.callLater(tabStrip.ensureCurrentVisible)

                delegate: Button {
                    id: routeGroupTab
                    required property var modelData
                    readonly property var record: modelData
                    readonly property string section: Values.textOf(record.section)
                    readonly property bool selected: section === tabStrip.currentGroup
                    readonly property bool accentedGroup: section !== "standard"
                    readonly property var presentation: tabStrip.presentationFor(record)
                    readonly property string emoji: Values.textOf(presentation.emoji)
                    objectName: "routeGroupTab-" + section
                    implicitWidth: tabContent.implicitWidth + 32
                    height: 42
                    leftPadding: 16
                    rightPadding: 16
                    hoverEnabled: true
                    focusPolicy: Qt.TabFocus
                    Accessible.name: tabLabel.text
                    // A Button says "push button" of itself once accessibility comes on; the
                    // face makes the tabs one group of radio buttons, the shown group's checked
                    // (a screen reader speaks a radio button's checked state as the focus
                    // reaches it, never a page tab's selected one).
                    AccessibleFace {
                        target: routeGroupTab
                        role: Accessible.RadioButton
                        checked: routeGroupTab.selected
                    }
                    readonly property var radioGroup: tabStrip
                    Keys.onPressed: function (event) { event.accepted = Values.moveInRadioGroup(routeGroupTab, event.key) }
                    Keys.onReturnPressed: routeGroupTab.clicked()
                    Keys.onEnterPressed: routeGroupTab.clicked()
                    HoverHandler { cursorShape: routeGroupTab.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
                    background: Rectangle {
                        id: tabFill
                        radius: Theme.menuItemRadius
                        color: routeGroupTab.selected ? Theme.activeBackgroundColor
                             : routeGroupTab.pressed || routeGroupTab.hovered ? Theme.hoverBackgroundColor : "transparent"
                        FocusRing { control: routeGroupTab; cornerRadius: Theme.menuItemRadius; anchors.margins: 0 }
                    }
                    contentItem: Item {
                        implicitWidth: tabContent.implicitWidth
                        implicitHeight: tabContent.implicitHeight
                        Row {
                            id: tabContent
                            anchors.centerIn: parent
                            spacing: 8
                            AppIcon {
                                visible: routeGroupTab.emoji === ""
                                width: 18
                                height: 18
                                anchors.verticalCenter: parent.verticalCenter
                                source: routeGroupTab.section === "vip" ? "qrc:/icons/crown.svg"
                                      : routeGroupTab.section === "group:res" ? "qrc:/icons/home.svg" : "qrc:/icons/globe.svg"
                                tint: Theme.presentationColor(routeGroupTab.presentation,
                                                              routeGroupTab.accentedGroup ? Theme.accentColor : Theme.mutedTextColor)
                            }
                            EmojiIcon {
                                objectName: "routeGroupTabEmoji"
                                visible: routeGroupTab.emoji !== ""
                                width: 22
                                height: 22
                                anchors.verticalCenter: parent.verticalCenter
                                text: routeGroupTab.emoji
                                color: Theme.textColor
                                font.pixelSize: 18
                            }
                            // The tab's label: the tab reads it out as its name.
                            Text {
                                id: tabLabel
                                objectName: "routeGroupTabLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                text: tabStrip.labelFor(routeGroupTab.record)
                                textFormat: Text.PlainText
                                // The panel's colour where it reads on the tab's fill (the page's
                                // where the fill is clear), else the theme's.
                                readonly property color themeColor: routeGroupTab.accentedGroup ? Theme.accentColor : Theme.textColor
                                color: Theme.readableTextColor(Theme.presentationColor(routeGroupTab.presentation, themeColor),
                                                               tabFill.color.a > 0 ? tabFill.color : Theme.contentBackgroundColor,
                                                               themeColor)
                                font.pixelSize: 15
                                font.weight: Theme.emphasisFontWeight
                            }
                        }
                    }
                    onClicked: tabStrip.groupChosen(section)
                    onVisualFocusChanged: {
                        if (visualFocus)
                            routeGroupTabsScroll.contentX = tabStrip.clampTabPosition(
                                x - Math.max(0, routeGroupTabsScroll.width - width) / 2)
                    }
                }
            }
        }
    }

    Repeater {
        model: 2
        delegate: Button {
            id: scrollButton
            required property int index
            readonly property bool forward: index === 1
            objectName: forward ? "routeGroupsNext" : "routeGroupsPrevious"
            x: forward ? tabStrip.width - width : 0
            anchors.verticalCenter: parent.verticalCenter
            width: tabStrip.scrollButtonWidth
            height: 42
            padding: 0
            flat: true
            visible: tabStrip.hasOverflow
            enabled: forward ? routeGroupTabsScroll.contentX < routeGroupTabsScroll.contentWidth - routeGroupTabsScroll.width - 1
                             : routeGroupTabsScroll.contentX > 1
            hoverEnabled: enabled
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: Translations.t(forward ? "next_groups" : "previous_groups")
            Keys.onReturnPressed: scrollButton.clicked()
            Keys.onEnterPressed: scrollButton.clicked()
            HoverHandler { cursorShape: scrollButton.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
            background: Rectangle {
                radius: Theme.menuItemRadius
                color: scrollButton.enabled && (scrollButton.pressed || scrollButton.hovered || scrollButton.visualFocus)
                       ? Theme.hoverBackgroundColor : "transparent"
                FocusRing { control: scrollButton; cornerRadius: Theme.menuItemRadius; anchors.margins: 0 }
            }
            contentItem: Item {
                AppIcon {
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    rotation: scrollButton.forward ? 0 : 180
                    source: "qrc:/icons/chevron-right.svg"
                    tint: scrollButton.enabled ? Theme.accentColor : Theme.iconDisabledColor
                }
            }
            onClicked: {
                routeGroupTabsScroll.cancelFlick()
                const step = Math.max(80, routeGroupTabsScroll.width * 0.75)
                routeGroupTabsScroll.contentX = tabStrip.clampTabPosition(
                    routeGroupTabsScroll.contentX + (forward ? step : -step))
            }
        }
    }
}
