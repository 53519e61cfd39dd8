import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient
import "../controls/values.js" as Values

// The store's catalogue: the plans title, the tab strip of plan groups, the selected group's
// description, the availability notice, one section of option rows per plan of the selected
// tab and the short no-refund note. It shows the page's catalogue and reports the user's
// choices of a tab and of an option.
ColumnLayout {
    id: catalogView

    // The tabs (plan groups), the selected one, and the sections of its plans.
    property var groups: []
    property string selectedGroupId: ""
    property string groupDescription: ""
    property var sections: []
    // The plan and duration the checkout has chosen.
    property int selectedPlanId: 0
    property int selectedQuantity: 0
    // Tabs take no clicks while an order runs.
    property bool tabsEnabled: true
    property bool loading: false
    property bool hasPlans: false
    property bool hasRestrictedPlans: false
    property bool hasOptions: false
    property int cardRadius: 14
    property int rowHeight: 64
    readonly property alias planTabsScroll: planTabsScroll

    signal groupChosen(string groupId)
    signal optionChosen(var option)

    // Moves the tab strip sideways for a wheel turn: the first non-zero of the pixel deltas,
    // then half the angle deltas, clamped to the strip's range.
    function scrollTabsBy(pixelDelta, angleDelta) {
        const delta = pixelDelta.x !== 0 ? pixelDelta.x
                    : pixelDelta.y !== 0 ? pixelDelta.y
                    : angleDelta.x !== 0 ? angleDelta.x / 2
                    : angleDelta.y !== 0 ? angleDelta.y / 2 : 0
        const end = Math.max(0, planTabsScroll.contentWidth - planTabsScroll.width)
        planTabsScroll.contentX = Math.min(end, Math.max(0, planTabsScroll.contentX - delta))
    }

    // Keeps a tab that took the keyboard focus inside the strip's visible part.
    function revealTab(tab) {
        if (tab.x < planTabsScroll.contentX)
            planTabsScroll.contentX = tab.x
        else if (tab.x + tab.width > planTabsScroll.contentX + planTabsScroll.width)
            planTabsScroll.contentX = tab.x + tab.width - planTabsScroll.width
    }

    StaticText {
        objectName: "storePlansTitle"
        heading: true
        Layout.fillWidth: true
        Layout.leftMargin: 4
        text: Translations.t("available_plans")
        textFormat: Text.PlainText
        color: Theme.textColor
        font.pixelSize: Theme.emphasisFontSize
        font.weight: Theme.emphasisFontWeight
    }

    Flickable {
        id: planTabsScroll
        objectName: "storePlanTabs"
        Layout.fillWidth: true
        Layout.preferredHeight: 52
        visible: catalogView.groups.length > 1 && !store.hasActivePaidSubscription
        clip: true
        contentWidth: planTabsRow.implicitWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AlwaysOff }

        WheelHandler {
            objectName: "storePlanTabsWheel"
            target: null
            enabled: planTabsScroll.contentWidth > planTabsScroll.width
            onWheel: function (event) {
                catalogView.scrollTabsBy(event.pixelDelta, event.angleDelta)
                event.accepted = true
            }
        }

        Row {
            id: planTabsRow
            objectName: "planTabsRow"
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Repeater {
                model: catalogView.groups

                AbstractButton {
                    id: catalogTab
                    required property var modelData
                    readonly property bool selected: modelData.id === catalogView.selectedGroupId

                    objectName: "storePlanTab-" + modelData.id
                    implicitWidth: tabContent.implicitWidth + 32
                    height: 42
                    leftPadding: 16
                    rightPadding: 16
                    hoverEnabled: true
                    focusPolicy: Qt.TabFocus
                    enabled: catalogView.tabsEnabled
                    Accessible.name: modelData.label
                    // A control says "push button" of itself once accessibility comes on; the
                    // face makes the tabs one group of radio buttons, the shown group's checked
                    // (a screen reader speaks a radio button's checked state as the focus
                    // reaches it, never a page tab's selected one).
                    AccessibleFace {
                        target: catalogTab
                        role: Accessible.RadioButton
                        checked: catalogTab.selected
                    }
                    readonly property var radioGroup: planTabsRow
                    Keys.onPressed: function (event) { event.accepted = Values.moveInRadioGroup(catalogTab, event.key) }
                    onActiveFocusChanged: if (activeFocus) catalogView.revealTab(catalogTab)
                    onClicked: catalogView.groupChosen(modelData.id)
                    Keys.onReturnPressed: catalogTab.clicked()
                    Keys.onEnterPressed: catalogTab.clicked()

                    HoverHandler { cursorShape: catalogTab.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }

                    background: Rectangle {
                        radius: Theme.menuItemRadius
                        color: Theme.rowBackground(catalogTab.selected, catalogTab.hovered, catalogTab.pressed)
                        // Inside the clipped strip the ring lies on the tab's own edge.
                        FocusRing { control: catalogTab; cornerRadius: Theme.menuItemRadius - 3; anchors.margins: 0 }
                    }

                    contentItem: Row {
                        id: tabContent
                        spacing: 8

                        EmojiIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 22
                            height: 22
                            visible: catalogTab.modelData.emoji !== ""
                            text: catalogTab.modelData.emoji
                            color: Theme.textColor
                            font.pixelSize: 18
                        }
                        // The tab's label: the tab reads it out as its name.
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: catalogTab.modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.bodyFontSize
                            font.weight: Theme.emphasisFontWeight
                            color: Theme.presentationColor(catalogTab.modelData,
                                                           catalogTab.selected ? Theme.accentColor : Theme.textColor)
                        }
                    }
                }
            }
        }
    }

    StaticText {
        objectName: "storeGroupDescription"
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        visible: !store.hasActivePaidSubscription && text !== ""
        text: catalogView.groupDescription
        textFormat: Text.PlainText
        color: Theme.mutedTextColor
        font.pixelSize: Theme.bodyFontSize
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
    }

    StaticText {
        objectName: "storeCatalogNotice"
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        visible: !catalogView.loading && (catalogView.hasRestrictedPlans || !catalogView.hasPlans)
        text: Translations.t(!store.hasPurchaseEligibility ? "store_plan_verification_required"
                             : catalogView.hasRestrictedPlans ? "store_plan_restricted"
                             : "store_plan_unavailable")
        textFormat: Text.PlainText
        color: Theme.mutedTextColor
        font.pixelSize: Theme.metaFontSize
        wrapMode: Text.WordWrap
    }

    Repeater {
        model: catalogView.sections

        ColumnLayout {
            id: planSection
            required property var modelData
            
            objectName: "storePlanSection-" + modelData.plan.id
            Layout.fillWidth: true
            spacing: catalogView.spacing

            StaticText {
                objectName: "storePlanSectionTitle"
                heading: true
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                visible: !store.hasActivePaidSubscription
                text: planSection.modelData.label
                textFormat: Text.PlainText
                color: Theme.textColor
                font.pixelSize: Theme.emphasisFontSize
                font.weight: Theme.emphasisFontWeight
                wrapMode: Text.Wrap
            }

            Rectangle {
                objectName: "storePlanOptionsCard"
                Layout.fillWidth: true
                Layout.preferredHeight: optionRows.implicitHeight
                visible: planSection.modelData.options.length > 0
                radius: catalogView.cardRadius
                color: Theme.surfaceColor
                clip: true

                Column {
                    id: optionRows
                    width: parent.width

                    Repeater {
                        id: optionRepeater
                        model: planSection.modelData.rows

                        StorePlanOptionRow {
                            required property var modelData
                            required property int index
                            width: optionRows.width
                            height: catalogView.rowHeight
                            option: modelData.option
                            priceText: modelData.priceText
                            subLabel: modelData.subLabel
                            listPriceText: modelData.listPriceText
                            discounted: modelData.discounted
                            selected: Number(option.subscribe_id) === catalogView.selectedPlanId
                                      && option.quantity === catalogView.selectedQuantity
                            cardRadius: catalogView.cardRadius
                            firstRow: index === 0
                            lastRow: index === optionRepeater.count - 1
                            badgeLabel: option.quantity === planSection.modelData.bestValueQuantity
                                        ? Translations.t("store_best_value") : ""
                            onChosen: catalogView.optionChosen(option)
                        }
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.dividerColor
                }
            }

            StaticText {
                objectName: "storePlanCapacity"
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                visible: text !== ""
                text: planSection.modelData.capacity
                textFormat: Text.PlainText
                color: Theme.textColor
                font.pixelSize: Theme.bodyFontSize
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
        }
    }

    StaticText {
        objectName: "storeNoRefundNote"
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        visible: catalogView.hasOptions
        text: Translations.t("no_refund_short")
        textFormat: Text.PlainText
        color: Theme.mutedTextColor
        font.pixelSize: Theme.metaFontSize
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }

    Item {
        Layout.fillWidth: true
        Layout.preferredHeight: 8
    }
}
