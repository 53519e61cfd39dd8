import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// Covers the window from the submission of an order until the user goes back to the store:
// a circle with a busy indicator or the outcome icon, the state's title and message, the
// order number while the payment runs, and the state's way back.
Rectangle {
    id: paymentOverlay

    property Item page: null
    readonly property bool terminal: page.paymentState === "success" || page.paymentState === "failed"
                                     || page.paymentState === "timeout"

    anchors.fill: parent
    z: 110
    visible: page.paymentOverlayOpen
    color: Theme.contentBackgroundColor

    // The button of the state takes the keyboard focus as it appears.
    onVisibleChanged: if (visible) Qt.callLater(focusButton)
    onTerminalChanged: if (visible) Qt.callLater(focusButton)

    function focusButton() {
        if (paymentOkButton.visible)
            paymentOkButton.forceActiveFocus()
        else if (paymentReturnButton.visible)
            paymentReturnButton.forceActiveFocus()
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onWheel: function (wheel) { wheel.accepted = true }
        Accessible.role: Accessible.Pane
        Accessible.name: paymentTitle.text
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(paymentOverlay.width - 40, 320)
        spacing: 18

        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 76
            Layout.preferredHeight: 76

            Rectangle {
                objectName: "paymentStatusCircle"
                anchors.fill: parent
                radius: width / 2
                color: paymentOverlay.page.paymentState === "success" ? Theme.successColor
                     : paymentOverlay.terminal ? Theme.dangerColor : Theme.activeBackgroundColor
                opacity: paymentOverlay.terminal ? 1.0 : 0.45
            }
            BusyIndicator {
                objectName: "paymentBusyIndicator"
                anchors.centerIn: parent
                width: 54
                height: 54
                visible: paymentOverlay.visible && !paymentOverlay.terminal
                running: visible
                palette.dark: Theme.accentColor
            }
            AppIcon {
                objectName: "paymentStatusIcon"
                anchors.centerIn: parent
                width: 34
                height: 34
                visible: paymentOverlay.terminal
                source: paymentOverlay.page.paymentState === "success" ? "qrc:/icons/check.svg" : "qrc:/icons/close.svg"
                tint: Theme.darkMode ? "#0b1322" : "white"
            }
        }

        Text {
            id: paymentTitle
            objectName: "paymentOverlayTitle"
            Layout.fillWidth: true
            text: { paymentOverlay.page.paymentState; Translations.currentLanguage; return paymentOverlay.page.paymentOverlayTitle() }
            textFormat: Text.PlainText
            color: Theme.textColor
            font.pixelSize: 22
            font.weight: Theme.emphasisFontWeight
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        Text {
            objectName: "paymentOverlayMessage"
            Layout.fillWidth: true
            text: {
                paymentOverlay.page.paymentState
                paymentOverlay.page.paymentStatusDetail
                Translations.currentLanguage
                return paymentOverlay.page.paymentOverlayMessage()
            }
            textFormat: Text.PlainText
            color: Theme.mutedTextColor
            font.pixelSize: Theme.bodyFontSize
            lineHeight: 1.3
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        Text {
            objectName: "paymentOrderNumber"
            Layout.fillWidth: true
            visible: paymentOverlay.page.paymentOrderNo !== "" && !paymentOverlay.terminal
            text: paymentOverlay.page.paymentOrderNo
            textFormat: Text.PlainText
            color: Theme.subtleTextColor
            font.pixelSize: Theme.metaFontSize
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
        }

        OutlinedButton {
            id: paymentReturnButton
            objectName: "paymentReturnButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 46
            visible: paymentOverlay.page.paymentState === "waiting"
            text: Translations.t("payment_return_to_store")
            onClicked: paymentOverlay.page.returnToStoreFromPayment()
        }

        FilledButton {
            id: paymentOkButton
            objectName: "paymentOkButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 46
            visible: paymentOverlay.terminal
            text: Translations.t("ok")
            onClicked: paymentOverlay.page.resetPaymentOverlay()
        }
    }
}
