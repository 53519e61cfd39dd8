import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient
import "../controls/values.js" as Values

// The card centred on an authentication page, its scroll area and the form column, which
// begins with the spacer and the network notice; the page appends its own items to the column.
Item {
    id: frame
    property int minimumCardHeight: 560
    property string scrollName
    property string formName
    readonly property alias card: shellCard
    readonly property alias scroll: scrollArea
    readonly property alias form: formColumn
    default property alias content: formColumn.data

    readonly property int inset: Values.isMobile() ? 16 : 24

    anchors.fill: parent

    Rectangle {
        id: shellCard
        objectName: "shell"
        anchors.centerIn: parent
        width: frame.width
        height: {
            const available = frame.height - (Values.isMobile() ? 24 : 64)
            const desired = Math.max(frame.minimumCardHeight, formColumn.implicitHeight + 2 * frame.inset)
            return Math.max(0, Math.min(available, desired))
        }
        radius: Values.isMobile() ? 28 : 34
        color: Theme.authShellColor

        Flickable {
            id: scrollArea
            objectName: frame.scrollName
            anchors.fill: parent
            anchors.margins: frame.inset
            clip: true
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragOverBounds
            contentWidth: width
            contentHeight: formColumn.height

            ColumnLayout {
                id: formColumn
                objectName: frame.formName
                width: scrollArea.width
                height: Math.max(scrollArea.height, implicitHeight)
                spacing: Values.isMobile() ? 16 : 18

                Item {
                    objectName: "topSpacer"
                    Layout.fillWidth: true
                    Layout.fillHeight: Values.isMobile()
                    Layout.preferredHeight: Values.isMobile() ? 0 : 8
                }

                Rectangle {
                    objectName: "networkNoticeBox"
                    Layout.fillWidth: true
                    Layout.minimumHeight: implicitHeight
                    implicitHeight: networkNotice.implicitHeight + 24
                    radius: 16
                    color: Theme.hoverBackgroundColor

                    StaticText {
                        id: networkNotice
                        objectName: "networkNotice"
                        anchors.centerIn: parent
                        width: parent.width - 24
                        text: Translations.t("login_network_notice")
                        textFormat: Text.PlainText
                        color: Theme.authTextColor
                        font.pixelSize: Theme.authLabelFontSize
                        font.weight: Font.Normal
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }
                }
            }
        }
    }
}
