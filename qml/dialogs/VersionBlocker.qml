import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// Covers the window while this version may no longer be used: the versions, the download
// (or the update offer) and the way out.
Item {
    id: versionBlocker
    objectName: "versionBlocker"

    // The version checker (or the window's stand-in without one).
    required property QtObject versions
    readonly property string downloadUrl: versions.updateAvailable && versions.downloadUrl !== ""
                                          ? versions.downloadUrl : versions.updateUrl
    signal downloadRequested()
    signal exitRequested()

    // It covers the window as a dialog would, and is one on the accessibility bus.
    Accessible.role: Accessible.Dialog
    Accessible.name: Translations.t("update_required_title")
    Accessible.description: Translations.t("update_required_message")
    // The focus moves onto its first button as it covers the window, and stays inside.
    FocusReturn { overlay: versionBlocker; shown: versionBlocker.visible }

    Rectangle {
        anchors.fill: parent
        color: Theme.appBackgroundColor
    }
    MouseArea {
        anchors.fill: parent
        enabled: versionBlocker.visible
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
    }

    CardSurface {
        anchors.centerIn: parent
        width: Math.min(versionBlocker.width - 36, 340)
        height: blockerColumn.implicitHeight + 36

        ColumnLayout {
            id: blockerColumn
            anchors.fill: parent
            anchors.margins: 18
            spacing: 14

            StaticText {
                objectName: "blockerTitle"
                heading: true
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: Translations.t("update_required_title")
                color: Theme.textColor
                font.pixelSize: Theme.emphasisFontSize
                font.weight: Theme.emphasisFontWeight
            }
            StaticText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: Translations.t("update_required_message")
                color: Theme.mutedTextColor
                font.pixelSize: Theme.bodyFontSize
                lineHeight: 1.25
            }
            StaticText {
                objectName: "blockerVersions"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: Translations.t("current_version_label") + ": " + versionBlocker.versions.currentVersion
                      + (versionBlocker.versions.minimumVersion !== ""
                         ? "\n" + Translations.t("minimum_version_label") + ": " + versionBlocker.versions.minimumVersion : "")
                color: Theme.mutedTextColor
                font.pixelSize: Theme.captionFontSize
                lineHeight: 1.25
            }
            OutlinedButton {
                id: blockerDownloadButton
                objectName: "blockerDownloadButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 42
                tonal: true
                visible: versionBlocker.downloadUrl !== ""
                enabled: visible
                text: Translations.t("update_download_link")
                onClicked: versionBlocker.downloadRequested()
            }
            FilledButton {
                objectName: "blockerExitButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                text: Translations.t("ok")
                onClicked: versionBlocker.exitRequested()
            }
        }
    }
}
