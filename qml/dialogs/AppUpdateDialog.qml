import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// Offers a newer version, shows the download and starts the installation through appUpdater.
Popup {
    id: updateDialog
    objectName: "updateDialog"

    property string failureKey: ""
    readonly property QtObject updater: typeof appUpdater !== "undefined" ? appUpdater : null
    readonly property QtObject versions: typeof versionChecker !== "undefined" ? versionChecker : null
    readonly property bool downloading: updateDialog.updater && updateDialog.updater.state === "downloading"
    readonly property bool installing: updateDialog.updater && updateDialog.updater.state === "installing"
    readonly property bool ready: updateDialog.updater && updateDialog.updater.state === "ready"
    readonly property bool offering: !downloading && !installing && !ready
    readonly property real progressValue: updateDialog.updater ? updateDialog.updater.progress : 0
    readonly property string titleText: Translations.t(downloading ? "update_downloading"
                                                       : ready ? "update_ready"
                                                       : installing ? "update_installing" : "update_available_title")
    // The popup's own item is what the accessibility bus shows as the dialog: it carries the title.
    readonly property AccessibleFace accessibleFace: AccessibleFace {
        target: updateDialog.contentItem ? updateDialog.contentItem.parent : null
        name: updateDialog.titleText
    }

    function showUpdate() {
        failureKey = updateDialog.updater && updateDialog.updater.errorKey ? updateDialog.updater.errorKey : ""
        open()
    }

    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 460) - 40, 420)
    modal: true
    focus: true
    padding: 24
    z: 1200
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    Connections {
        target: updateDialog.updater
        function onOperationFailed(errorKey) {
            updateDialog.failureKey = errorKey
            updateDialog.open()
        }
    }

    FocusReturn { popup: updateDialog }

    background: CardSurface {}

    // The content is made as the dialog first opens, not with the window.
    property bool contentMade: false
    onAboutToShow: contentMade = true

    contentItem: Loader {
        active: updateDialog.contentMade
        sourceComponent: contentComponent
    }

    Component {
        id: contentComponent

    ColumnLayout {
        spacing: 16

        StaticText {
            objectName: "updateTitle"
            heading: true
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            font.pixelSize: Theme.emphasisFontSize
            font.weight: Theme.strongFontWeight
            color: Theme.textColor
            text: updateDialog.titleText
        }
        StaticText {
            objectName: "updateBody"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            font.pixelSize: Theme.bodyFontSize
            lineHeight: 1.2
            color: Theme.mutedTextColor
            text: updateDialog.downloading ? Translations.t("update_download_background")
                  : updateDialog.ready ? Translations.t("update_install_started")
                  : updateDialog.installing ? Translations.t("update_installing_message")
                  : Translations.format(Translations.t("update_available_message"), updateDialog.versions ? updateDialog.versions.latestVersion : "")
        }
        StaticText {
            objectName: "updateNotice"
            Layout.fillWidth: true
            visible: updateDialog.offering
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            font.pixelSize: Theme.metaFontSize
            color: Theme.mutedTextColor
            text: Translations.t("update_install_notice")
        }
        SteppedProgressBar {
            id: updateProgress
            objectName: "updateProgress"
            Layout.fillWidth: true
            visible: updateDialog.downloading || updateDialog.installing
            from: 0
            to: 1
            value: Math.max(0, updateDialog.progressValue)
            indeterminate: updateDialog.installing || updateDialog.progressValue < 0
            palette.dark: Theme.accentColor
            palette.midlight: Theme.dividerColor
        }
        StaticText {
            objectName: "updatePercentage"
            Layout.fillWidth: true
            visible: updateDialog.downloading && updateDialog.progressValue >= 0
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            font.pixelSize: Theme.metaFontSize
            color: Theme.mutedTextColor
            text: Math.round(Math.max(0, updateDialog.progressValue) * 100) + "%"
        }
        StaticText {
            objectName: "updateFailure"
            Layout.fillWidth: true
            visible: updateDialog.failureKey !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            font.pixelSize: Theme.bodyFontSize
            color: Theme.dangerColor
            text: updateDialog.failureKey !== "" ? Translations.t(updateDialog.failureKey) : ""
        }
        StaticText {
            objectName: "updateUnavailable"
            Layout.fillWidth: true
            visible: updateDialog.offering && (!updateDialog.versions || updateDialog.versions.downloadUrl === "")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            font.pixelSize: Theme.bodyFontSize
            color: Theme.mutedTextColor
            text: Translations.t("update_unavailable")
        }

        DialogButtons {
            Layout.fillWidth: true
            cancelObjectName: "laterButton"
            confirmObjectName: "proceedButton"
            cancelText: Translations.t(updateDialog.offering ? "update_later" : "update_hide")
            confirmText: Translations.t(updateDialog.downloading ? "cancel"
                                        : updateDialog.ready ? "update_install" : "update_download")
            confirmVisible: !updateDialog.installing
            confirmEnabled: updateDialog.downloading || updateDialog.ready
                            || (updateDialog.versions && !updateDialog.versions.isChecking && updateDialog.versions.metadataFetchSucceeded
                                && updateDialog.versions.updateAvailable && updateDialog.versions.downloadUrl !== "")
            onCancelled: updateDialog.close()
            onConfirmed: {
                updateDialog.failureKey = ""
                if (updateDialog.downloading) {
                    updateDialog.updater.cancelDownload()
                    updateDialog.close()
                } else if (updateDialog.ready) {
                    updateDialog.updater.installUpdate()
                } else {
                    updateDialog.updater.downloadUpdate()
                }
            }
        }
    }
}
}
