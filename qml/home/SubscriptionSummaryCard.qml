import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient
import "../controls/values.js" as Values

// One subscription at a glance: plan badge, expiry, data used against the allowance with
// a usage bar, the share left and the days to the next reset. Without a subscription it
// is the no-plan card, which its user may make tappable. Keeps no state of its own.
Rectangle {
    id: summaryCard
    objectName: "summaryCard"

    property var subscriptionData: ({})
    // The subscription is still on its way: the card without a plan names none yet.
    property bool pending: false
    property bool isLoggedIn: false
    property bool emptyActionEnabled: false
    property bool showResetActionWithoutTraffic: false
    property bool showResetScheduleWithoutTraffic: true

    signal resetTrafficRequested()
    signal emptyActionRequested()

    // A missing key, or a value that is false, empty or 0, counts as absent.
    function field(key) {
        const data = subscriptionData
        if (!data)
            return ""
        const value = data[key]
        return value ? value : ""
    }
    function numberField(key) {
        const value = Number(field(key))
        return isFinite(value) ? value : 0
    }

    readonly property string tierKey: String(field("tier"))
    readonly property bool hasPlan: tierKey !== ""
    readonly property var presentationSource: typeof subscriptionPresentation === "undefined" ? null : subscriptionPresentation
    readonly property var planPresentation: {
        const source = presentationSource
        if (!source)
            return ({})
        void source.revision
        const catalogId = field("subscribe_id_string") !== "" ? String(field("subscribe_id_string"))
                        : field("subscribe_id") !== "" ? String(field("subscribe_id")) : ""
        const result = source.plan(String(field("name")), catalogId, tierKey, Translations.currentLanguage)
        return result ? result : ({})
    }
    readonly property string planLabel: {
        if (!hasPlan)
            return pending ? "—" : Translations.t("no_plan")
        const label = planPresentation.label
        return label ? String(label) : Translations.t("subscription_tier_" + tierKey)
    }
    readonly property string planEmoji: hasPlan && planPresentation.emoji ? String(planPresentation.emoji) : ""
    readonly property color planColor: hasPlan ? Theme.presentationColor(planPresentation, Theme.accentColor) : Theme.accentColor
    readonly property real trafficTotalBytes: Math.max(0, numberField("traffic"))
    readonly property real trafficUsedBytes: Math.max(0, numberField("download")) + Math.max(0, numberField("upload"))
    readonly property real trafficUsageRatio: trafficTotalBytes > 0 ? Math.min(1, trafficUsedBytes / trafficTotalBytes) : 0
    readonly property real trafficRemainingBytes: Math.max(0, trafficTotalBytes - trafficUsedBytes)
    readonly property bool hasTrafficUsageData: hasPlan && trafficTotalBytes > 0
    readonly property int trafficRemainingPercent: {
        let percent = Math.floor(Math.max(0, 1 - trafficUsageRatio) * 100)
        if (percent === 0 && trafficRemainingBytes > 0)
            percent = 1
        return percent
    }
    readonly property int resetDays: { void subscriptionData; return resetDaysRemaining() }
    readonly property string expiryDateTime: formatDate(field("expire_time"))
    readonly property bool canResetTraffic: isLoggedIn && subscriptionData !== null && subscriptionData !== undefined
                                            && subscriptionData.can_reset_traffic === true
    readonly property bool showTrafficRow: hasTrafficUsageData || !hasPlan || (showResetActionWithoutTraffic && canResetTraffic)
    readonly property bool showTrafficFooter: hasTrafficUsageData || !hasPlan || (showResetScheduleWithoutTraffic && resetDays >= 0)
    readonly property bool emptyActionActive: emptyActionEnabled && !hasPlan

    function padDatePart(value) {
        return value < 10 ? "0" + value : String(value)
    }

    // Always shown in the service's zone, UTC+8, whatever the computer's zone. A time past the
    // last date that can be shown reads as none ("No expiry limit" on the card).
    function formatDate(timestamp) {
        const value = Number(timestamp) || 0
        if (value <= 0 || value + 28800000 > Values.latestDateMs)
            return ""
        const shifted = new Date(value + 28800000)
        return shifted.getUTCFullYear() + "-" + padDatePart(shifted.getUTCMonth() + 1) + "-"
            + padDatePart(shifted.getUTCDate()) + " " + padDatePart(shifted.getUTCHours()) + ":"
            + padDatePart(shifted.getUTCMinutes()) + " UTC+8"
    }

    function formatTrafficBytes(bytes, zeroAsGb) {
        const value = Math.max(0, Number(bytes) || 0)
        return value === 0 && zeroAsGb === true ? "0 GB" : Values.byteSizeText(value)
    }

    function resetDaysRemaining() {
        const resetAt = numberField("reset_time")
        if (resetAt <= 0 || resetAt > Values.latestDateMs)
            return -1
        return Math.max(0, Math.ceil((resetAt - Date.now()) / 86400000))
    }

    function trafficProgressColor() {
        const ratio = trafficUsageRatio
        if (ratio < 0.6)
            return Theme.accentColor
        if (ratio < 0.82)
            return "#d97757"
        if (ratio < 0.94)
            return "#c15c4a"
        return "#a9473a"
    }

    implicitHeight: contentColumn.implicitHeight + 28
    radius: Theme.menuItemRadius
    border.width: 1
    border.color: Theme.hairlineColor
    color: emptyActionActive && (cardTap.containsMouse || cardTap.pressed) ? Theme.activeBackgroundColor : Theme.hoverBackgroundColor
    Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }

    Accessible.role: Accessible.Grouping
    Accessible.name: planLabel + " " + expiryText.text

    // Without a plan the whole card leads to the store: a pointer and keyboard control then.
    PressArea {
        id: cardTap
        objectName: "summaryCardTap"
        anchors.fill: parent
        enabled: summaryCard.emptyActionActive
        hoverEnabled: enabled
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        Accessible.role: Accessible.Button
        Accessible.name: summaryCard.Accessible.name
        Accessible.ignored: !enabled
        onActivated: summaryCard.emptyActionRequested()
    }
    FocusRing {
        control: cardTap
        cornerRadius: summaryCard.radius
    }

    ColumnLayout {
        id: contentColumn
        objectName: "summaryContent"
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        RowLayout {
            id: headerRow
            objectName: "summaryHeaderRow"
            Layout.fillWidth: true
            spacing: 12

            Rectangle {
                id: planBadge
                objectName: "subscriptionPlanBadge"
                Layout.preferredHeight: 28
                Layout.preferredWidth: Math.max(0, Math.min(badgeContent.implicitWidth + 18,
                                                            0.55 * (contentColumn.width - headerRow.spacing)))
                Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                radius: height / 2
                color: Theme.activeBackgroundColor

                RowLayout {
                    id: badgeContent
                    anchors.fill: parent
                    anchors.leftMargin: 9
                    anchors.rightMargin: 9
                    spacing: 5

                    EmojiIcon {
                        objectName: "subscriptionPlanBadgeEmoji"
                        visible: summaryCard.planEmoji !== ""
                        Layout.preferredWidth: 18
                        Layout.minimumWidth: 18
                        Layout.maximumWidth: 18
                        Layout.preferredHeight: 18
                        Layout.alignment: Qt.AlignVCenter
                        text: summaryCard.planEmoji
                        font.pixelSize: 16
                        color: Theme.textColor
                    }
                    AppIcon {
                        objectName: "subscriptionPlanBadgeFallbackIcon"
                        visible: summaryCard.hasPlan && summaryCard.tierKey !== "free" && summaryCard.planEmoji === ""
                        Layout.preferredWidth: 14
                        Layout.preferredHeight: 14
                        Layout.alignment: Qt.AlignVCenter
                        source: "qrc:/icons/crown.svg"
                        tint: summaryCard.planColor
                    }
                    StaticText {
                        objectName: "subscriptionPlanBadgeLabel"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        Layout.alignment: Qt.AlignVCenter
                        text: summaryCard.planLabel
                        textFormat: Text.PlainText
                        color: Theme.readableTextColor(summaryCard.planColor, planBadge.color, Theme.accentColor)
                        font.pixelSize: Theme.bodyFontSize
                        font.weight: Theme.emphasisFontWeight
                        elide: Text.ElideRight
                    }
                }
            }

            StaticText {
                id: expiryText
                objectName: "subscriptionExpiryText"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.alignment: Qt.AlignVCenter
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
                textFormat: Text.PlainText
                color: Theme.textColor
                font.pixelSize: Theme.bodyFontSize
                font.weight: Theme.emphasisFontWeight
                text: Translations.t("expires") + " " + (summaryCard.expiryDateTime !== "" ? summaryCard.expiryDateTime
                      : summaryCard.hasPlan ? Translations.t("subscription_no_expiry_limit") : "—")
            }
        }

        RowLayout {
            id: trafficRow
            objectName: "trafficRow"
            visible: summaryCard.showTrafficRow
            Layout.fillWidth: true
            spacing: 8

            readonly property bool showFigures: summaryCard.hasTrafficUsageData || !summaryCard.hasPlan

            StaticText {
                objectName: "trafficCaption"
                visible: trafficRow.showFigures
                text: Translations.t("traffic_usage")
                color: Theme.textColor
                font.pixelSize: Theme.metaFontSize
                font.weight: Theme.emphasisFontWeight
                elide: Text.ElideRight
                Layout.alignment: Qt.AlignVCenter
            }
            StaticText {
                objectName: "trafficFigures"
                visible: trafficRow.showFigures
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.alignment: Qt.AlignVCenter
                text: summaryCard.hasTrafficUsageData
                      ? summaryCard.formatTrafficBytes(summaryCard.trafficUsedBytes, true) + " / "
                        + summaryCard.formatTrafficBytes(summaryCard.trafficTotalBytes, true)
                      : "— / —"
                color: Theme.accentColor
                font.pixelSize: Theme.bodyFontSize
                font.weight: Theme.emphasisFontWeight
                elide: Text.ElideRight
            }
            Item {
                objectName: "trafficRowFiller"
                visible: summaryCard.hasPlan && !summaryCard.hasTrafficUsageData
                Layout.fillWidth: true
            }
            Button {
                id: resetTrafficButton
                objectName: "resetTrafficButton"
                visible: summaryCard.canResetTraffic
                hoverEnabled: visible
                leftPadding: 10
                rightPadding: 10
                Layout.preferredHeight: 38
                Layout.preferredWidth: Math.max(78, resetIcon.width + resetContent.spacing + resetLabel.implicitWidth
                                                    + leftPadding + rightPadding + 4)
                Layout.alignment: Qt.AlignVCenter
                Accessible.role: Accessible.Button
                Accessible.name: resetLabel.text
                onClicked: summaryCard.resetTrafficRequested()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                HoverHandler { cursorShape: resetTrafficButton.hovered ? Qt.PointingHandCursor : Qt.ArrowCursor }

                background: Rectangle {
                    radius: Theme.menuItemRadius
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.hairlineColor
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 1
                        radius: Math.max(0, parent.radius - 1)
                        color: Theme.activeBackgroundColor
                        opacity: resetTrafficButton.pressed ? 0.92 : resetTrafficButton.hovered ? 0.62 : 0
                        Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
                    }
                    FocusRing { control: resetTrafficButton; cornerRadius: Theme.menuItemRadius }
                }
                contentItem: Item {
                    implicitWidth: resetContent.implicitWidth
                    implicitHeight: resetContent.implicitHeight
                    Row {
                        id: resetContent
                        anchors.centerIn: parent
                        spacing: 6
                        AppIcon {
                            id: resetIcon
                            width: 16
                            height: 16
                            anchors.verticalCenter: parent.verticalCenter
                            source: "qrc:/icons/refresh-cw.svg"
                            tint: Theme.iconColor
                        }
                        // The reset button's label: its pointer area reads it out as its name.
                        Text {
                            id: resetLabel
                            anchors.verticalCenter: parent.verticalCenter
                            text: Translations.t("reset_traffic")
                            color: Theme.textColor
                            font.pixelSize: Theme.metaFontSize
                            font.weight: Theme.emphasisFontWeight
                        }
                    }
                }
            }
        }

        Rectangle {
            id: trafficTrack
            objectName: "trafficTrack"
            visible: summaryCard.hasTrafficUsageData || !summaryCard.hasPlan
            Layout.fillWidth: true
            Layout.preferredHeight: 6
            radius: 3
            clip: true
            color: Theme.darkMode ? Theme.activeBackgroundColor : "#c9d8e8"

            Rectangle {
                id: trafficFill
                objectName: "trafficFill"
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: parent.width * summaryCard.trafficUsageRatio
                visible: width > 0
                radius: parent.radius
                color: summaryCard.trafficProgressColor()
                Behavior on color { ColorAnimation { duration: 160; easing.type: Easing.OutCubic } }
            }
        }

        RowLayout {
            id: footerRow
            objectName: "trafficFooter"
            visible: summaryCard.showTrafficFooter
            Layout.fillWidth: true
            spacing: 8

            StaticText {
                objectName: "trafficRemainingText"
                visible: summaryCard.hasTrafficUsageData || !summaryCard.hasPlan
                text: Translations.format(Translations.t("traffic_remaining_percent"),
                                          summaryCard.hasTrafficUsageData ? summaryCard.trafficRemainingPercent + "%" : "—")
                color: Theme.mutedTextColor
                font.pixelSize: Theme.metaFontSize
                font.weight: Theme.emphasisFontWeight
                elide: Text.ElideRight
                Layout.alignment: Qt.AlignVCenter
            }
            Item { Layout.fillWidth: true }
            StaticText {
                objectName: "resetDaysText"
                visible: summaryCard.resetDays >= 0
                horizontalAlignment: Text.AlignRight
                text: Translations.format(Translations.t("next_reset_days_value"), summaryCard.resetDays)
                color: Theme.mutedTextColor
                font.pixelSize: Theme.metaFontSize
                font.weight: Theme.emphasisFontWeight
                elide: Text.ElideRight
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    Component.onCompleted: {
        if (presentationSource)
            presentationSource.ensureLoaded()
    }
}
