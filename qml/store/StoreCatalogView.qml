import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// The store's catalogue: the plans title, the tab strip of plan groups, the selected group's
// description, the availability notice, one section of option rows per plan of the selected
// tab and the short no-refund note. Everything it shows and does goes through `page`.
ColumnLayout {
    id: catalogView

    property Item page: null
    readonly property alias planTabsScroll: planTabsScroll

    spacing: page.sectionSpacing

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

    Text {
        objectName: "storePlansTitle"
        Layout.fillWidth: true
        Layout.leftMargin: 4
        text: Translations.t("available_plans")
        textFormat: Text.PlainText
        color: Theme.textColor
        font.pixelSize: catalogView.page.sectionTitleSize
        font.weight: Theme.emphasisFontWeight
    }

    Flickable {
        id: planTabsScroll
        objectName: "storePlanTabs"
        Layout.fillWidth: true
        Layout.preferredHeight: 52
        visible: catalogView.page.catalogGroups.length > 1 && !store.hasActivePaidSubscription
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
                model: catalogView.page.catalogGroups

                AbstractButton {
                    id: catalogTab
                    required property var modelData
                    readonly property bool selected: modelData.id === catalogView.page.selectedCatalogGroupId

                    objectName: "storePlanTab-" + modelData.id
                    implicitWidth: tabContent.implicitWidth + 32
                    height: 42
                    leftPadding: 16
                    rightPadding: 16
                    hoverEnabled: true
                    focusPolicy: Qt.TabFocus
                    enabled: !catalogView.page.purchaseInProgress && !catalogView.page.paymentOverlayOpen
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.label
                    Accessible.selected: selected
                    onActiveFocusChanged: if (activeFocus) catalogView.revealTab(catalogTab)
                    onClicked: catalogView.page.selectCatalogGroup(modelData.id)
                    Keys.onReturnPressed: catalogTab.clicked()
                    Keys.onEnterPressed: catalogTab.clicked()

                    HoverHandler { cursorShape: catalogTab.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }

                    background: Rectangle {
                        radius: catalogView.page.rowRadius
                        color: catalogView.page.rowBackground(catalogTab.selected, catalogTab.hovered, catalogTab.pressed)
                        // Inside the clipped strip the ring lies on the tab's own edge.
                        FocusRing { control: catalogTab; cornerRadius: catalogView.page.rowRadius - 3; anchors.margins: 0 }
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
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: catalogTab.modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: catalogView.page.bodySize
                            font.weight: Theme.emphasisFontWeight
                            color: Theme.presentationColor(catalogTab.modelData,
                                                           catalogTab.selected ? Theme.accentColor : Theme.textColor)
                        }
                    }
                }
            }
        }
    }

    Text {
        objectName: "storeGroupDescription"
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        visible: !store.hasActivePaidSubscription && text !== ""
        text: catalogView.page.selectedCatalogGroup.description ? catalogView.page.selectedCatalogGroup.description : ""
        textFormat: Text.PlainText
        color: Theme.mutedTextColor
        font.pixelSize: catalogView.page.bodySize
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
    }

    Text {
        objectName: "storeCatalogNotice"
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        visible: !catalogView.page.showingPageLoading
                 && (catalogView.page.catalogHasRestrictedPlans || catalogView.page.catalogPlans.length === 0)
        text: Translations.t(!store.hasPurchaseEligibility ? "store_plan_verification_required"
                             : catalogView.page.catalogHasRestrictedPlans ? "store_plan_restricted"
                             : "store_plan_unavailable")
        textFormat: Text.PlainText
        color: Theme.mutedTextColor
        font.pixelSize: catalogView.page.metaSize
        wrapMode: Text.WordWrap
    }

    Repeater {
        model: catalogView.page.catalogPlanSections

        ColumnLayout {
            id: planSection
            required property var modelData
            readonly property int bestValueQuantity: catalogView.page.bestValueQuantityFor(modelData.options)

            objectName: "storePlanSection-" + modelData.plan.id
            Layout.fillWidth: true
            spacing: catalogView.page.sectionSpacing

            Text {
                objectName: "storePlanSectionTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                visible: !store.hasActivePaidSubscription
                text: planSection.modelData.label
                textFormat: Text.PlainText
                color: Theme.textColor
                font.pixelSize: catalogView.page.sectionTitleSize
                font.weight: Theme.emphasisFontWeight
                wrapMode: Text.Wrap
            }

            Rectangle {
                objectName: "storePlanOptionsCard"
                Layout.fillWidth: true
                Layout.preferredHeight: optionRows.implicitHeight
                visible: planSection.modelData.options.length > 0
                radius: catalogView.page.cardRadius
                color: Theme.surfaceColor
                clip: true

                Column {
                    id: optionRows
                    width: parent.width

                    Repeater {
                        id: optionRepeater
                        model: planSection.modelData.options

                        StorePlanOptionRow {
                            required property var modelData
                            required property int index
                            width: optionRows.width
                            page: catalogView.page
                            option: modelData
                            firstRow: index === 0
                            lastRow: index === optionRepeater.count - 1
                            badgeLabel: modelData.quantity === planSection.bestValueQuantity
                                        ? Translations.t("store_best_value") : ""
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

            Text {
                objectName: "storePlanCapacity"
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                visible: text !== ""
                text: catalogView.page.planCapacityLabel(planSection.modelData.plan)
                textFormat: Text.PlainText
                color: Theme.textColor
                font.pixelSize: catalogView.page.bodySize
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
        }
    }

    Text {
        objectName: "storeNoRefundNote"
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        visible: catalogView.page.catalogPlanOptions.length > 0
        text: Translations.t("no_refund_short")
        textFormat: Text.PlainText
        color: Theme.mutedTextColor
        font.pixelSize: catalogView.page.metaSize
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }

    Item {
        Layout.fillWidth: true
        Layout.preferredHeight: 8
    }
}
