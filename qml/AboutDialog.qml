import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Logo, name, version, legal links and copyright.
Popup {
    id: aboutDialog
    objectName: "aboutDialog"

    function normalizedBaseUrl(url) {
        let text = url === undefined || url === null ? "" : String(url)
        while (text.endsWith("/"))
            text = text.slice(0, -1)
        return text
    }

    readonly property string legalBaseUrl: normalizedBaseUrl(typeof versionChecker !== "undefined" && versionChecker ? versionChecker.updateUrl : "")
    readonly property string termsUrl: legalBaseUrl !== "" ? legalBaseUrl + "/en/docs/terms-of-service" : ""
    readonly property string privacyUrl: legalBaseUrl !== "" ? legalBaseUrl + "/en/docs/privacy-policy" : ""

    modal: true
    anchors.centerIn: parent
    width: 360
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: Theme.elevatedSurfaceColor
        radius: 14
        border.width: 1
        border.color: Theme.hairlineColor
    }

    contentItem: Item {
        implicitHeight: aboutColumn.implicitHeight + 48

        ToolButton {
            id: aboutCloseButton
            objectName: "aboutCloseButton"
            x: 12
            y: 12
            width: 36
            height: 36
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: Translations.t("cancel")
            background: Rectangle {
                radius: 12
                color: aboutCloseButton.pressed ? Theme.activeBackgroundColor
                       : aboutCloseButton.hovered ? Theme.hoverBackgroundColor : "transparent"
                Behavior on color { ColorAnimation { duration: 120 } }
            }
            contentItem: Item {
                AppIcon {
                    anchors.centerIn: parent
                    implicitWidth: 18
                    implicitHeight: 18
                    source: "qrc:/icons/close.svg"
                }
            }
            onClicked: aboutDialog.close()
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }

        ColumnLayout {
            id: aboutColumn
            width: parent.width
            y: 24
            spacing: 18

            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 64
                Layout.preferredHeight: 64
                source: "qrc:/branding/logo.svg"
                sourceSize.width: 128
                sourceSize.height: 128
                smooth: true
            }
            Text {
                objectName: "aboutName"
                Layout.alignment: Qt.AlignHCenter
                text: appInfo ? appInfo.name : ""
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Theme.emphasisFontWeight
                color: Theme.textColor
            }
            Text {
                objectName: "aboutVersion"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: -8
                text: Translations.t("version_label") + " " + (appInfo ? appInfo.version : "")
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Theme.textColor
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 0

                Repeater {
                    model: [
                        { key: "view_terms", name: "termsRow" },
                        { key: "view_privacy", name: "privacyRow" }
                    ]
                    delegate: ItemDelegate {
                        id: linkRow
                        required property var modelData
                        required property int index
                        objectName: modelData.name
                        Layout.fillWidth: true
                        Layout.preferredHeight: 44
                        hoverEnabled: true
                        Accessible.role: Accessible.Link
                        Accessible.name: Translations.t(modelData.key)
                        background: Rectangle {
                            radius: 8
                            color: linkRow.hovered ? Theme.hoverBackgroundColor : "transparent"
                        }
                        contentItem: Item {
                            Text {
                                anchors.left: parent.left
                                anchors.leftMargin: 8
                                anchors.right: chevron.left
                                anchors.verticalCenter: parent.verticalCenter
                                text: Translations.t(linkRow.modelData.key)
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.bodyFontSize
                                color: Theme.textColor
                                elide: Text.ElideRight
                            }
                            AppIcon {
                                id: chevron
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                implicitWidth: 16
                                implicitHeight: 16
                                source: "qrc:/icons/chevron-right.svg"
                                tint: Theme.mutedTextColor
                            }
                        }
                        onClicked: {
                            const url = index === 0 ? aboutDialog.termsUrl : aboutDialog.privacyUrl
                            if (url !== "")
                                Qt.openUrlExternally(url)
                        }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                    }
                }
            }
            Text {
                objectName: "aboutCopyright"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                text: Translations.t("copyright_template")
                      .replace("%1", String(new Date().getFullYear()))
                      .replace("%2", appInfo ? appInfo.name : "")
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.mutedTextColor
            }
        }
    }
}
