import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// Logo, name, version, legal links and copyright.
Popup {
    id: aboutDialog
    objectName: "aboutDialog"
    // The popup's own item is what the accessibility bus shows as the dialog: it carries the title.
    readonly property AccessibleFace accessibleFace: AccessibleFace {
        target: aboutDialog.contentItem ? aboutDialog.contentItem.parent : null
        name: aboutName.text
    }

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
    // Takes the keyboard focus, so Escape closes it and Tab walks its links.
    focus: true
    anchors.centerIn: parent
    width: 360
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    FocusReturn { popup: aboutDialog }

    background: CardSurface {}

    contentItem: Item {
        implicitHeight: aboutColumn.implicitHeight + 48

        IconButton {
            id: aboutCloseButton
            objectName: "aboutCloseButton"
            x: 12
            y: 12
            width: 36
            height: 36
            cornerRadius: 12
            accessibleName: Translations.t("close")
            onClicked: aboutDialog.close()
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
            StaticText {
                id: aboutName
                objectName: "aboutName"
                heading: true
                Layout.alignment: Qt.AlignHCenter
                text: appInfo ? appInfo.name : ""
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Theme.emphasisFontWeight
                color: Theme.textColor
            }
            StaticText {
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
                    delegate: ListRowButton {
                        id: linkRow
                        required property var modelData
                        required property int index
                        objectName: modelData.name
                        Layout.fillWidth: true
                        Layout.preferredHeight: 44
                        sidePadding: 20
                        cornerRadius: 8
                        chevronSize: 16
                        titleFontSize: Theme.bodyFontSize
                        hoverColor: Theme.hoverBackgroundColor
                        Accessible.role: Accessible.Link
                        text: Translations.t(modelData.key)
                        onClicked: {
                            const url = index === 0 ? aboutDialog.termsUrl : aboutDialog.privacyUrl
                            if (url !== "")
                                LinkOpener.open(url)
                        }
                    }
                }
            }
            StaticText {
                objectName: "aboutCopyright"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                text: Translations.format(Translations.t("copyright_template"), new Date().getFullYear(),
                                          appInfo ? appInfo.name : "")
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.mutedTextColor
            }
        }
    }
}
