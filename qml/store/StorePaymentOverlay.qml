import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// Covers the window from the submission of an order until the user goes back to the store:
// a circle with a busy indicator or the outcome icon, the state's title and message, the
// order number while the payment runs, and the state's way back. The state is the page's
// (StorePaymentFlow); the overlay shows it and reports the user's way back.
Rectangle {
    id: paymentOverlay

    property bool open: false
    property string paymentState: "idle"
    property string orderNo: ""
    property string title: ""
    property string message: ""
    readonly property bool terminal: paymentState === "success" || paymentState === "failed"
                                     || paymentState === "timeout"

    // "Back to the store" while the payment runs, and the button that closes an outcome.
    signal returnRequested()
    signal dismissed()

    anchors.fill: parent
    z: 110
    visible: open
    color: Theme.contentBackgroundColor

    // A dialog on the accessibility bus, named by the state's title and described by its
    // message. It takes the keyboard focus as it opens, and the button of the state takes it
    // as it appears; while the state has none the overlay holds it itself.
    Accessible.role: Accessible.Dialog
    Accessible.name: title
    Accessible.description: message
    activeFocusOnTab: visible
    FocusReturn { overlay: paymentOverlay; shown: paymentOverlay.visible }
    onPaymentStateChanged: if (visible) Qt.callLater(focusButton)

    // The outcome replaces the title under the focused button: said by a notice.
    LiveNotice {
        objectName: "paymentOutcomeNotice"
        text: paymentOverlay.visible && paymentOverlay.terminal ? paymentOverlay.title : ""
        description: paymentOverlay.message
        followText: true
    }

    function focusButton() {
        if (paymentOkButton.visible)
            paymentOkButton.forceActiveFocus()
        else if (paymentReturnButton.visible)
            paymentReturnButton.forceActiveFocus()
        else if (visible)
            paymentOverlay.forceActiveFocus()
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onWheel: function (wheel) { wheel.accepted = true }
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
                color: paymentOverlay.paymentState === "success" ? Theme.successColor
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
                source: paymentOverlay.paymentState === "success" ? "qrc:/icons/check.svg" : "qrc:/icons/close.svg"
                tint: Theme.darkMode ? "#0b1322" : "white"
            }
        }

        StaticText {
            heading: true
            id: paymentTitle
            objectName: "paymentOverlayTitle"
            Layout.fillWidth: true
            text: paymentOverlay.title
            textFormat: Text.PlainText
            color: Theme.textColor
            font.pixelSize: 22
            font.weight: Theme.emphasisFontWeight
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        StaticText {
            objectName: "paymentOverlayMessage"
            Layout.fillWidth: true
            text: paymentOverlay.message
            textFormat: Text.PlainText
            color: Theme.mutedTextColor
            font.pixelSize: Theme.bodyFontSize
            lineHeight: 1.3
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        StaticText {
            objectName: "paymentOrderNumber"
            Layout.fillWidth: true
            visible: paymentOverlay.orderNo !== "" && !paymentOverlay.terminal
            text: paymentOverlay.orderNo
            textFormat: Text.PlainText
            color: Theme.mutedTextColor
            font.pixelSize: Theme.metaFontSize
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
        }

        OutlinedButton {
            id: paymentReturnButton
            objectName: "paymentReturnButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 46
            visible: paymentOverlay.paymentState === "waiting"
            text: Translations.t("payment_return_to_store")
            onClicked: paymentOverlay.returnRequested()
        }

        FilledButton {
            id: paymentOkButton
            objectName: "paymentOkButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 46
            visible: paymentOverlay.terminal
            text: Translations.t("ok")
            onClicked: paymentOverlay.dismissed()
        }
    }
}
