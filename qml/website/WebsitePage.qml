import QtQuick
import QtQuick.Controls
import appclient
import "../controls/values.js" as Values

// The website page: the running version with the update button, and the official website
// as text and QR code with buttons to open it and to save the code. Everything shown is a
// binding over the version checker, the updater and the QR code renderer; the page hands
// downloads and installs to the update dialog through updateRequested().
Item {
    id: websitePage
    objectName: "websitePage"

    property bool active: false

    // The version check and the updater are services a build may not publish yet.
    readonly property QtObject versions: typeof versionChecker !== "undefined" && versionChecker
                                         ? versionChecker : noVersionChecker
    readonly property QtObject updater: typeof appUpdater !== "undefined" && appUpdater ? appUpdater : noUpdater
    readonly property QtObject qrRenderer: typeof qrCode !== "undefined" && qrCode ? qrCode : noQrCode

    readonly property string officialUrl: Values.textOf(versions.updateUrl).trim()
    readonly property bool hasOfficialUrl: officialUrl !== ""
    readonly property bool updateInProgress: Values.textOf(updater.state) !== "idle"
    readonly property bool canDownloadUpdate: versions.metadataFetchSucceeded === true && versions.latestCheckSucceeded === true
                                              && versions.updateAvailable === true && Values.textOf(versions.downloadUrl) !== ""
    readonly property bool updateMetadataUnavailable: versions.checked === true
        && (versions.metadataFetchSucceeded !== true || versions.latestCheckSucceeded !== true
            || (versions.updateAvailable === true && Values.textOf(versions.downloadUrl) === ""))
    readonly property bool needsMetadataRetry: versions.checked === true && (updateMetadataUnavailable || !hasOfficialUrl)
    readonly property int checkCooldown: Math.max(0, Number(versions.checkCooldownRemaining) || 0)

    // The row of the update button's table that applies now (1 to 9).
    readonly property int updateButtonRow: {
        const state = Values.textOf(updater.state)
        if (state === "downloading")
            return 1
        if (state === "installing")
            return 2
        if (state === "ready")
            return 3
        if (versions.isChecking === true)
            return 4
        if (needsMetadataRetry)
            return checkCooldown > 0 ? 5 : 6
        if (canDownloadUpdate)
            return 7
        if (versions.latestCheckSucceeded === true && checkCooldown > 0)
            return 8
        return 9
    }
    readonly property string updateButtonKey: ["", "update_view_download", "update_installing", "update_install",
                                               "update_checking", "update_check_unavailable", "update_retry_check",
                                               "update_now", "update_up_to_date", "update_check"][updateButtonRow]
    readonly property bool updateButtonEnabled: updateInProgress
        || (versions.isChecking !== true && versions.checked === true
            && ((!needsMetadataRetry && canDownloadUpdate) || checkCooldown === 0))
    readonly property bool updateButtonOpensDialog: updateInProgress || (!needsMetadataRetry && canDownloadUpdate)

    readonly property string updateHint: {
        let text = ""
        if (!updateMetadataUnavailable)
            text = Translations.t("official_site_url_pending")
        else if (versions.latestCheckSucceeded === true && versions.updateAvailable === true)
            text = Translations.t("update_unavailable")
        // The countdown ticks only while the page is on screen: a hidden page that changes its
        // text every second would still have the window drawn every second.
        if (active && checkCooldown > 0) {
            const countdown = Translations.format(Translations.t("update_retry_countdown"), checkCooldown)
            text = text === "" ? countdown : text + "\n" + countdown
        }
        return text
    }
    readonly property bool updateHintVisible: needsMetadataRetry && versions.isChecking !== true && !updateInProgress
                                              && updateHint !== ""

    signal updateRequested()

    function syncQrCode() {
        qrRenderer.text = officialUrl
    }

    function displayOfficialUrl() {
        if (!hasOfficialUrl)
            return Translations.t("official_site_url_pending")
        return officialUrl.replace(/^https?:\/\//, "").replace(/\/+$/, "")
    }

    function openOfficialSite() {
        if (hasOfficialUrl)
            LinkOpener.open(officialUrl)
    }

    function activateUpdateButton() {
        if (!updateButtonEnabled)
            return
        if (updateButtonOpensDialog)
            websitePage.updateRequested()
        else
            versions.checkForUpdates()
    }

    onOfficialUrlChanged: syncQrCode()
    Component.onCompleted: syncQrCode()

    QtObject {
        id: noVersionChecker
        readonly property bool isChecking: false
        readonly property bool checked: true
        readonly property string currentVersion: appInfo ? appInfo.version : ""
        readonly property string updateUrl: ""
        readonly property string downloadUrl: ""
        readonly property bool updateAvailable: false
        readonly property bool latestCheckSucceeded: false
        readonly property bool metadataFetchSucceeded: false
        readonly property int checkCooldownRemaining: 0
        function checkForUpdates() {}
    }
    QtObject {
        id: noUpdater
        readonly property string state: "idle"
    }
    QtObject {
        id: noQrCode
        property string text: ""
        readonly property string imageDataUrl: ""
        signal qrCodeSaved(string location)
        signal operationFailed(string error)
        function setTexts(texts) {}
        function saveQrCode() { return false }
    }

    // Saves the QR code; the save dialog's title and its replace question in the user's language.
    function saveQrCode() {
        qrRenderer.setTexts({ title: Translations.t("qr_save_dialog_title"),
                              replaceQuestion: Translations.t("qr_replace_question"),
                              replace: Translations.t("qr_replace_confirm"), cancel: Translations.t("cancel") })
        return qrRenderer.saveQrCode()
    }

    Connections {
        target: websitePage.qrRenderer
        function onQrCodeSaved(location) {
            if (websitePage.active)
                websiteFlash.showSuccess(Translations.t("qr_saved_title"), Translations.t("qr_saved_message"))
        }
        function onOperationFailed(error) {
            if (websitePage.active)
                websiteFlash.showError(Translations.t("qr_save_failed_title"), Translations.t("qr_save_failed_message"))
        }
    }

    Flickable {
        id: websiteScroll
        objectName: "websiteScroll"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: Math.max(height + 1, websiteContent.implicitHeight + 24)
        boundsBehavior: Flickable.DragOverBounds
        flickableDirection: Flickable.VerticalFlick
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: websiteContent
            objectName: "websiteContent"
            x: 8
            y: 12
            width: websiteScroll.width - 16
            spacing: 20

            Column {
                width: parent.width
                spacing: 12

                SectionHeading { text: Translations.t("app_updates") }

                Card {
                    Column {
                        id: updateContent
                        objectName: "updateContent"
                        width: parent.width
                        spacing: 12

                        StaticText {
                            objectName: "currentVersionText"
                            width: parent.width
                            text: Translations.t("current_version_label") + ": " + Values.textOf(websitePage.versions.currentVersion)
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            color: Theme.textColor
                            font.pixelSize: Theme.bodyFontSize
                        }

                        PageButton {
                            id: checkUpdateButton
                            objectName: "checkUpdateButton"
                            text: Translations.t(websitePage.updateButtonKey)
                            enabled: websitePage.updateButtonEnabled
                            onClicked: websitePage.activateUpdateButton()
                        }

                        StaticText {
                            objectName: "updateHintText"
                            width: parent.width
                            visible: websitePage.updateHintVisible
                            text: websitePage.updateHint
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            color: Theme.mutedTextColor
                            font.pixelSize: Theme.metaFontSize
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 12

                SectionHeading { text: Translations.t("official_site_title") }

                Card {
                    Column {
                        id: websiteCard
                        objectName: "websiteCard"
                        width: parent.width
                        spacing: 14

                        Rectangle {
                            objectName: "qrFrame"
                            width: Math.min(172, parent.width)
                            height: width
                            anchors.horizontalCenter: parent.horizontalCenter
                            radius: 8
                            color: "white"
                            border.width: 1
                            border.color: Theme.hairlineColor

                            Image {
                                objectName: "qrImage"
                                anchors.fill: parent
                                anchors.margins: 8
                                source: Values.textOf(websitePage.qrRenderer.imageDataUrl)
                                fillMode: Image.PreserveAspectFit
                                smooth: false
                                cache: false
                                Accessible.role: Accessible.Graphic
                                Accessible.name: Translations.t("official_site_qr_name")
                            }
                        }

                        StaticText {
                            objectName: "officialAddressText"
                            width: parent.width
                            text: Translations.format(Translations.t("official_site_address"), websitePage.displayOfficialUrl())
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                            color: Theme.textColor
                            font.pixelSize: Theme.bodyFontSize
                            font.weight: Theme.emphasisFontWeight
                        }

                        StaticText {
                            objectName: "qrSecurityText"
                            width: parent.width
                            text: Translations.t("qr_security_message")
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            lineHeight: 1.2
                            color: Theme.mutedTextColor
                            font.pixelSize: Theme.metaFontSize
                        }

                        PageButton {
                            objectName: "openWebsiteButton"
                            text: Translations.t("official_site_open")
                            enabled: websitePage.hasOfficialUrl
                            onClicked: websitePage.openOfficialSite()
                        }

                        PageButton {
                            objectName: "downloadQrButton"
                            text: Translations.t("qr_download")
                            enabled: websitePage.hasOfficialUrl && Values.textOf(websitePage.qrRenderer.imageDataUrl) !== ""
                            onClicked: websitePage.saveQrCode()
                        }
                    }
                }
            }
        }
    }

    KeepFocusVisible {
        flickable: websiteScroll
    }

    FlashMessage {
        id: websiteFlash
        objectName: "websiteFlash"
        anchors.horizontalCenter: parent.horizontalCenter
        z: 80
    }

    component SectionHeading: StaticText {
        heading: true
        width: parent ? parent.width : implicitWidth
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: Theme.textColor
        font.pixelSize: Theme.emphasisFontSize
        font.weight: Theme.emphasisFontWeight
    }

    // A surface card holding one content column, inset by 16.
    component Card: Rectangle {
        default property alias contentData: cardBody.data
        width: parent ? parent.width : implicitWidth
        height: cardBody.implicitHeight + 32
        radius: Theme.menuItemRadius
        color: Theme.surfaceColor
        border.width: 1
        border.color: Theme.hairlineColor

        Column {
            id: cardBody
            x: 16
            y: 16
            width: parent.width - 32
        }
    }

    // The page's three buttons: the sign-in views' accent, full width.
    component PageButton: FilledButton {
        width: parent ? parent.width : implicitWidth
        implicitHeight: Theme.menuItemHeight
        padding: 0
        fillColor: Theme.authAccentColor
        hoverFillColor: Theme.authAccentHoverColor
        pressedFillColor: Theme.authAccentPressedColor
        labelColor: Theme.authButtonTextColor
    }
}
