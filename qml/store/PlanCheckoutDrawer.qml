import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// The bottom sheet that confirms a purchase (payment method, coupon, price breakdown) or,
// in points mode, a redemption (balance, cost, remainder). It only shows what its host
// tells it and reports the user's actions; the host decides everything else.
Drawer {
    id: checkoutDrawer
    objectName: "checkoutDrawer"
    // The popup's own item is what the accessibility bus shows as the dialog: it carries the title.
    readonly property AccessibleFace accessibleFace: AccessibleFace {
        target: checkoutDrawer.contentItem ? checkoutDrawer.contentItem.parent : null
        name: planTitle
        description: planSubtitle
    }

    property bool pointsMode: false
    property bool couponEnabled: true
    // The coupon the shown quote carries, the one an order would be sent with ("" for none).
    property string appliedCoupon: ""
    // The quote took that coupon (its reply named it or gave a discount); otherwise the drawer
    // says it was not applied.
    property bool couponTaken: false
    property string planTitle: Translations.t("purchase")
    property string planSubtitle: ""
    property int selectedPaymentIndex: -1
    property bool previewLoading: false
    property bool actionInProgress: false
    property string errorMessage: ""
    property string currencySymbol: "¥"
    property real displayedOriginalPrice: 0
    property real displayedDiscount: 0
    property real displayedAmount: 0
    property bool hasBreakdownRows: false
    property real pointsBalance: 0
    property real pointsCost: 0
    property bool canSubmit: false
    property bool interactiveEnabled: true
    property string actionText: Translations.t("purchase")
    property string processingText: Translations.t("processing")

    readonly property int rowRadius: Theme.menuItemRadius
    readonly property int rowHeight: 64
    readonly property int controlHeight: 44
    readonly property int sectionTitleSize: Theme.emphasisFontSize
    readonly property int bodySize: Theme.bodyFontSize
    readonly property int metaSize: Theme.metaFontSize

    signal paymentSelected(int index)
    signal couponApplyRequested(string coupon)
    // The user emptied the coupon field while a coupon was applied.
    signal couponCleared()
    signal errorClearRequested()
    signal submitRequested()

    function resetCoupon() {
        couponField.text = ""
    }

    function formatStoreNumber(value) {
        const n = Number(value) || 0
        const whole = Math.round(n)
        return Math.abs(n - whole) < 0.001 ? whole.toFixed(0) : n.toFixed(2)
    }

    function pointsLabel(value) {
        return formatStoreNumber(value) + " " + Translations.t("points_unit")
    }

    function priceLabel(value) {
        return currencySymbol + (Number(value) || 0).toFixed(2)
    }

    function rowBackground(isActive, isHovered, isDown) {
        return Theme.rowBackground(isActive, isHovered, isDown)
    }

    function paymentMethodAt(index) {
        return index >= 0 ? store.getPaymentMethod(index) : ({})
    }

    function paymentKey(paymentMethod) {
        const method = paymentMethod || ({})
        const platform = method.platform === undefined || method.platform === null
                ? "" : String(method.platform).toLowerCase()
        const rawName = method.name
        const name = typeof rawName === "string" ? rawName.toLowerCase()
                   : rawName === undefined || rawName === null ? ""
                   : JSON.stringify(rawName).toLowerCase()
        const contains = (text, parts) => parts.some(part => text.indexOf(part) !== -1)
        if (contains(platform, ["wechat", "wxpay", "weixin"]) || contains(name, ["wechat", "wxpay", "weixin", "微信"]))
            return "wechat"
        if (contains(platform, ["alipay"]) || contains(name, ["alipay", "支付宝"]))
            return "alipay"
        return "default"
    }

    // The two wallets go by their own brand names in each language; any other method by the
    // name the store lists for it.
    function paymentTitle(paymentMethod, index) {
        const chinese = Translations.isChineseLanguage()
        switch (paymentKey(paymentMethod)) {
        case "wechat":
            return chinese ? "微信支付" : "WeChat Pay"
        case "alipay":
            return chinese ? "支付宝" : "Alipay"
        default: {
            const names = store.paymentMethodNames || []
            const listed = index >= 0 && index < names.length ? names[index] : ""
            return listed ? String(listed) : Translations.t("payment")
        }
        }
    }

    function paymentGlyph(paymentMethod) {
        const chinese = Translations.isChineseLanguage()
        switch (paymentKey(paymentMethod)) {
        case "wechat":
            return chinese ? "微" : "W"
        case "alipay":
            return chinese ? "支" : "A"
        default:
            return "¥"
        }
    }

    edge: Qt.BottomEdge
    modal: true
    // Keyboard focus moves into the sheet, so Tab walks its controls and not the page below.
    focus: true
    width: parent ? parent.width : 0
    height: parent ? Math.min(parent.height * 0.95, checkoutColumn.implicitHeight + topPadding + bottomPadding)
                   : checkoutColumn.implicitHeight + topPadding + bottomPadding
    // All four: the style gives a bottom drawer its own top and side paddings.
    topPadding: 16
    bottomPadding: 16
    leftPadding: 16
    rightPadding: 16
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Never opened by a swipe from the edge; an open drawer may be dragged down to close.
    interactive: interactiveEnabled && opened && !checkoutScroll.dragging

    onAboutToShow: checkoutScroll.contentY = 0

    FocusReturn { popup: checkoutDrawer }

    background: Item {
        // Rounded top corners, square bottom ones.
        Rectangle {
            anchors.fill: parent
            radius: 22
            color: Theme.surfaceColor
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Math.min(parent.height, 22)
            color: Theme.surfaceColor
        }
    }

    contentItem: ColumnLayout {
        id: checkoutColumn
        objectName: "checkoutColumn"
        spacing: 14

        Rectangle {
            objectName: "drawerHandle"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 44
            Layout.preferredHeight: 5
            radius: 3
            color: Theme.dividerColor
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                StaticText {
                    objectName: "planTitleText"
                    Layout.fillWidth: true
                    text: checkoutDrawer.planTitle
                    textFormat: Text.PlainText
                    color: Theme.textColor
                    font.pixelSize: checkoutDrawer.sectionTitleSize
                    font.weight: Theme.emphasisFontWeight
                    elide: Text.ElideRight
                }
                StaticText {
                    objectName: "planSubtitleText"
                    Layout.fillWidth: true
                    text: checkoutDrawer.planSubtitle
                    textFormat: Text.PlainText
                    color: Theme.mutedTextColor
                    font.pixelSize: checkoutDrawer.bodySize
                    elide: Text.ElideRight
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.dividerColor
        }

        Flickable {
            id: checkoutScroll
            objectName: "checkoutScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            Layout.preferredHeight: checkoutContent.implicitHeight
            clip: true
            contentWidth: width
            contentHeight: checkoutContent.implicitHeight
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragOverBounds
            interactive: contentHeight > height
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            KeepFocusVisible {
                flickable: checkoutScroll
            }

            ColumnLayout {
                id: checkoutContent
                objectName: "checkoutContent"
                width: checkoutScroll.width
                spacing: 14

                StaticText {
                    objectName: "paymentHeading"
                    heading: true
                    Layout.leftMargin: 4
                    visible: !checkoutDrawer.pointsMode
                    text: Translations.t("payment")
                    textFormat: Text.PlainText
                    color: Theme.textColor
                    font.pixelSize: checkoutDrawer.sectionTitleSize
                    font.weight: Theme.emphasisFontWeight
                }

                ColumnLayout {
                    objectName: "paymentRows"
                    Layout.fillWidth: true
                    visible: !checkoutDrawer.pointsMode
                    spacing: 4

                    Repeater {
                        model: checkoutDrawer.pointsMode ? [] : store.paymentMethodNames
                        delegate: PaymentMethodRow {
                            id: paymentRow
                            required property int index
                            readonly property var method: checkoutDrawer.paymentMethodAt(index)
                            objectName: "paymentRow" + index
                            Layout.fillWidth: true
                            Layout.preferredHeight: checkoutDrawer.rowHeight
                            title: checkoutDrawer.paymentTitle(method, index)
                            glyph: checkoutDrawer.paymentGlyph(method)
                            iconUrl: method.icon_url ? String(method.icon_url) : ""
                            selected: index === checkoutDrawer.selectedPaymentIndex
                            backgroundColor: checkoutDrawer.rowBackground(selected, hovered, pressed)
                            cornerRadius: checkoutDrawer.rowRadius
                            textSize: checkoutDrawer.bodySize
                            onClicked: checkoutDrawer.paymentSelected(index)
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    visible: !checkoutDrawer.pointsMode
                    color: Theme.dividerColor
                }

                StaticText {
                    objectName: "checkoutErrorText"
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    Layout.rightMargin: 4
                    visible: checkoutDrawer.errorMessage !== ""
                    text: checkoutDrawer.errorMessage
                    textFormat: Text.PlainText
                    color: Theme.dangerColor
                    font.pixelSize: checkoutDrawer.metaSize
                    wrapMode: Text.WordWrap
                }

                RowLayout {
                    objectName: "couponRow"
                    Layout.fillWidth: true
                    visible: !checkoutDrawer.pointsMode && checkoutDrawer.couponEnabled
                    spacing: 10

                    TextField {
                        id: couponField
                        objectName: "couponField"
                        Layout.fillWidth: true
                        Layout.preferredHeight: checkoutDrawer.controlHeight
                        placeholderText: Translations.t("enter_coupon")
                        placeholderTextColor: Theme.mutedTextColor
                        color: Theme.textColor
                        font.pixelSize: checkoutDrawer.bodySize
                        selectByMouse: true
                        leftPadding: 14
                        rightPadding: 14
                        verticalAlignment: TextInput.AlignVCenter
                        cursorDelegate: TextCursor {}
                        // Not edited under a running quote or order, whose coupon it is.
                        readOnly: checkoutDrawer.previewLoading || checkoutDrawer.actionInProgress
                        Accessible.role: Accessible.EditableText
                        Accessible.name: placeholderText
                        onTextEdited: {
                            checkoutDrawer.errorClearRequested()
                            if (text.trim() === "" && checkoutDrawer.appliedCoupon !== "")
                                checkoutDrawer.couponCleared()
                        }
                        background: Rectangle {
                            radius: checkoutDrawer.rowRadius
                            color: couponField.activeFocus ? Theme.activeBackgroundColor : Theme.hoverBackgroundColor
                            border.width: couponField.activeFocus ? 1 : 0
                            border.color: Theme.accentColor
                            Behavior on color { ColorAnimation { duration: 120 } }
                        }
                    }

                    Button {
                        id: applyCouponButton
                        objectName: "applyCouponButton"
                        Layout.preferredWidth: 110
                        Layout.preferredHeight: checkoutDrawer.controlHeight
                        text: Translations.t("apply_coupon")
                        leftPadding: 4
                        rightPadding: 4
                        enabled: checkoutDrawer.canSubmit && !checkoutDrawer.previewLoading
                                 && !checkoutDrawer.actionInProgress
                        hoverEnabled: enabled
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        onClicked: checkoutDrawer.couponApplyRequested(couponField.text.trim())
                        background: Rectangle {
                            radius: checkoutDrawer.rowRadius
                            color: applyCouponButton.enabled
                                   ? checkoutDrawer.rowBackground(false, applyCouponButton.hovered, applyCouponButton.pressed)
                                   : "transparent"
                            FocusRing { control: applyCouponButton; cornerRadius: checkoutDrawer.rowRadius }
                        }
                        // The button's label: the button reads it out as its name.
                        contentItem: Text {
                            text: applyCouponButton.text
                            textFormat: Text.PlainText
                            color: applyCouponButton.enabled ? Theme.accentColor : Theme.subtleTextColor
                            font.pixelSize: checkoutDrawer.bodySize
                            font.weight: Theme.emphasisFontWeight
                            // A long translation shrinks a little rather than lose its end.
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: checkoutDrawer.metaSize
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                        HoverHandler {
                            enabled: applyCouponButton.enabled
                            cursorShape: Qt.PointingHandCursor
                        }
                    }
                }

                StaticText {
                    objectName: "appliedCouponText"
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    Layout.rightMargin: 4
                    visible: !checkoutDrawer.pointsMode && checkoutDrawer.couponEnabled
                             && checkoutDrawer.appliedCoupon !== ""
                    text: Translations.t(checkoutDrawer.couponTaken ? "coupon_applied" : "coupon_not_applied")
                          .arg(checkoutDrawer.appliedCoupon)
                    textFormat: Text.PlainText
                    color: checkoutDrawer.couponTaken ? Theme.successColor : Theme.mutedTextColor
                    font.pixelSize: checkoutDrawer.metaSize
                    wrapMode: Text.WordWrap
                }

                ColumnLayout {
                    objectName: "pointsBlock"
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    Layout.rightMargin: 4
                    visible: checkoutDrawer.pointsMode
                    spacing: 6

                    StaticText {
                        heading: true
                        text: Translations.t("reward_points")
                        textFormat: Text.PlainText
                        color: Theme.textColor
                        font.pixelSize: checkoutDrawer.sectionTitleSize
                        font.weight: Theme.emphasisFontWeight
                    }
                    CheckoutAmountRow {
                        objectName: "pointsBalanceRow"
                        Layout.fillWidth: true
                        label: Translations.t("points_balance")
                        value: checkoutDrawer.pointsLabel(checkoutDrawer.pointsBalance)
                    }
                    CheckoutAmountRow {
                        objectName: "pointsCostRow"
                        Layout.fillWidth: true
                        label: Translations.t("points_required")
                        value: "-" + checkoutDrawer.pointsLabel(checkoutDrawer.pointsCost)
                        valueColor: Theme.successColor
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        Layout.bottomMargin: 4
                        Layout.preferredHeight: 1
                        color: Theme.hairlineColor
                    }
                    CheckoutAmountRow {
                        objectName: "pointsRemainingRow"
                        Layout.fillWidth: true
                        label: Translations.t("points_remaining")
                        labelSize: checkoutDrawer.bodySize
                        value: checkoutDrawer.pointsLabel(Math.max(0, checkoutDrawer.pointsBalance - checkoutDrawer.pointsCost))
                        valueSize: checkoutDrawer.sectionTitleSize
                        valueWeight: Theme.strongFontWeight
                        busy: checkoutDrawer.previewLoading
                    }
                }

                ColumnLayout {
                    objectName: "priceBlock"
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    Layout.rightMargin: 4
                    visible: !checkoutDrawer.pointsMode
                    spacing: 4

                    CheckoutAmountRow {
                        objectName: "subtotalRow"
                        Layout.fillWidth: true
                        visible: checkoutDrawer.hasBreakdownRows
                        label: Translations.t("checkout_subtotal")
                        value: checkoutDrawer.priceLabel(checkoutDrawer.displayedOriginalPrice)
                    }
                    CheckoutAmountRow {
                        objectName: "discountRow"
                        Layout.fillWidth: true
                        visible: checkoutDrawer.displayedDiscount > 0
                        label: Translations.t("checkout_coupon_discount")
                        value: "-" + checkoutDrawer.priceLabel(checkoutDrawer.displayedDiscount)
                        valueColor: Theme.successColor
                    }
                    Rectangle {
                        objectName: "breakdownLine"
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        Layout.bottomMargin: 4
                        Layout.preferredHeight: 1
                        visible: checkoutDrawer.hasBreakdownRows
                        color: Theme.hairlineColor
                    }
                    CheckoutAmountRow {
                        objectName: "totalRow"
                        Layout.fillWidth: true
                        label: Translations.t("total")
                        labelSize: checkoutDrawer.bodySize
                        value: checkoutDrawer.priceLabel(checkoutDrawer.displayedAmount)
                        valueColor: checkoutDrawer.hasBreakdownRows ? Theme.successColor : Theme.textColor
                        valueSize: checkoutDrawer.sectionTitleSize
                        valueWeight: Theme.strongFontWeight
                        busy: checkoutDrawer.previewLoading
                    }
                }
            }
        }

        FilledButton {
            id: submitButton
            objectName: "submitButton"
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.minimumHeight: 48
            Layout.preferredHeight: 48
            text: checkoutDrawer.actionInProgress ? checkoutDrawer.processingText : checkoutDrawer.actionText
            enabled: checkoutDrawer.canSubmit && !checkoutDrawer.actionInProgress
            cornerRadius: checkoutDrawer.rowRadius
            disabledFillColor: Theme.hoverBackgroundColor
            labelColor: enabled ? Theme.onAccentColor : Theme.subtleTextColor
            fontPixelSize: checkoutDrawer.sectionTitleSize
            onClicked: checkoutDrawer.submitRequested()
        }
    }
}
