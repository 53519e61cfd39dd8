import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// The no-refund policy that the user acknowledges before the checkout opens. The policy text
// scrolls when the window is short; only Escape or the acknowledgement closes the dialog.
Dialog {
    id: noRefundDialog

    readonly property real maxDialogHeight: Math.max(180, (parent ? parent.height : 640) - 32)
    readonly property real maxPolicyTextHeight: Math.max(80, maxDialogHeight - 2 * padding
                                                         - noRefundUnderstandButton.implicitHeight - 14)

    signal confirmed()

    modal: true
    // Names the dialog for screen readers; the policy text below shows the title itself.
    title: Translations.t("no_refund_title")
    header: null
    anchors.centerIn: parent
    z: 115
    width: Math.min((parent ? parent.width : 460) - 40, 420)
    height: Math.min(implicitHeight, maxDialogHeight)
    padding: 20
    closePolicy: Popup.CloseOnEscape
    onOpened: noRefundUnderstandButton.forceActiveFocus()

    FocusReturn { popup: noRefundDialog }

    background: Rectangle {
        color: Theme.surfaceColor
        radius: 16
    }

    contentItem: ColumnLayout {
        spacing: 14

        Flickable {
            id: noRefundPolicyFlickable
            objectName: "noRefundPolicyFlickable"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 80
            Layout.preferredHeight: Math.min(policyColumn.implicitHeight, noRefundDialog.maxPolicyTextHeight)
            Layout.maximumHeight: noRefundDialog.maxPolicyTextHeight
            clip: true
            contentWidth: width
            contentHeight: policyColumn.implicitHeight
            boundsBehavior: Flickable.DragOverBounds
            boundsMovement: Flickable.FollowBoundsBehavior
            interactive: contentHeight > height
            maximumFlickVelocity: 2600
            pressDelay: 0
            flickableDirection: Flickable.VerticalFlick
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            ColumnLayout {
                id: policyColumn
                width: noRefundPolicyFlickable.width
                spacing: 14

                StaticText {
                    objectName: "noRefundTitle"
                    heading: true
                    Layout.fillWidth: true
                    text: Translations.t("no_refund_title")
                    textFormat: Text.PlainText
                    color: Theme.textColor
                    font.pixelSize: Theme.emphasisFontSize
                    font.weight: Theme.emphasisFontWeight
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
                StaticText {
                    objectName: "noRefundBody"
                    Layout.fillWidth: true
                    text: Translations.t("no_refund_body")
                    textFormat: Text.PlainText
                    color: Theme.mutedTextColor
                    font.pixelSize: Theme.bodyFontSize
                    lineHeight: 1.25
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
            }
        }

        FilledButton {
            id: noRefundUnderstandButton
            objectName: "noRefundUnderstandButton"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(44, implicitContentHeight + 18)
            text: Translations.t("no_refund_understand")
            onClicked: noRefundDialog.confirmed()
        }
    }
}
