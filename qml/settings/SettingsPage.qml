import QtQuick
import QtQuick.Controls
import appclient

// The settings page: language, appearance, tunnel mode, routing, LAN sharing, the log
// upload and the start-up update offer. It keeps no setting of its own: every row shows
// the owner's current value (Translations, Theme, appConfig) and writes the owner when
// clicked, so a change made anywhere else shows here at once.
Item {
    id: settingsPage
    objectName: "settingsPage"

    property bool active: false
    readonly property int optionHeight: 64
    readonly property int sectionSpacing: 24

    signal uploadLogsRequested()

    readonly property var appearanceChoices: [
        { dark: false, titleKey: "light_mode", descriptionKey: "light_mode_description", icon: "qrc:/icons/sun.svg" },
        { dark: true, titleKey: "dark_mode", descriptionKey: "dark_mode_description", icon: "qrc:/icons/moon.svg" }
    ]
    readonly property var tunnelChoices: [
        { tunEnabled: true, titleKey: "tunnel_on", descriptionKey: "tunnel_on_description", icon: "qrc:/icons/lock.svg" },
        { tunEnabled: false, titleKey: "tunnel_off", descriptionKey: "tunnel_off_description", showsPort: true,
          icon: "qrc:/icons/connect.svg" }
    ]
    readonly property var routingChoices: [
        { noRules: false, titleKey: "routing_smart", descriptionKey: "routing_smart_description", icon: "qrc:/icons/shuffle.svg" },
        { noRules: true, titleKey: "routing_global", descriptionKey: "routing_global_description", icon: "qrc:/icons/globe.svg" }
    ]
    readonly property var lanChoices: [
        { lanProxy: true, titleKey: "lan_sharing_on", descriptionKey: "lan_sharing_on_description", showsPort: true,
          icon: "qrc:/icons/globe.svg" },
        { lanProxy: false, titleKey: "lan_sharing_off", descriptionKey: "lan_sharing_off_description", icon: "qrc:/icons/pin.svg" }
    ]

    function optionBackground(isSelected, isHovered, isDown) {
        if (isSelected)
            return Theme.activeBackgroundColor
        return isHovered || isDown ? Theme.hoverBackgroundColor : "transparent"
    }

    function optionDescription(option) {
        const text = Translations.t(option.descriptionKey)
        return option.showsPort === true ? Translations.format(text, service.localProxyPort) : text
    }

    // A click on the language in force still records it as the user's choice while the
    // language only follows the system locale.
    function chooseLanguage(code) {
        if (code !== Translations.currentLanguage || !Translations.hasLanguagePreference)
            Translations.setLanguagePreference(code)
    }

    function requestLogUpload() {
        uploadLogsDialog.close()
        if (auth.isLoggedIn && !service.isUploadingLogs)
            settingsPage.uploadLogsRequested()
    }

    onActiveChanged: {
        if (!active)
            uploadLogsDialog.close()
    }

    Flickable {
        id: settingsScroll
        objectName: "settingsScroll"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: settingsContent.implicitHeight
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: settingsContent
            objectName: "settingsContent"
            width: settingsScroll.width
            spacing: settingsPage.sectionSpacing

            SettingsSection {
                objectName: "languageSection"
                title: Translations.t("language")
                subtitle: Translations.t("language_subtitle")

                Column {
                    id: languageOptions
                    objectName: "languageOptions"
                    width: parent.width
                    spacing: 4

                    Repeater {
                        model: Translations.supportedLanguages
                        delegate: SettingsOptionRow {
                            required property var modelData
                            readonly property var option: modelData
                            readonly property bool hasSubtitle: modelData.label !== modelData.nativeLabel
                            objectName: "languageOption_" + modelData.code
                            rowHeight: settingsPage.optionHeight
                            selected: Translations.currentLanguage === modelData.code
                            badgeText: modelData.badge
                            text: modelData.nativeLabel
                            descriptionText: modelData.label
                            showsDescription: hasSubtitle
                            onClicked: settingsPage.chooseLanguage(modelData.code)
                        }
                    }
                }
            }

            SettingsSection {
                objectName: "appearanceSection"
                title: Translations.t("appearance")
                subtitle: Translations.t("appearance_subtitle")

                Column {
                    id: appearanceOptions
                    objectName: "appearanceOptions"
                    width: parent.width
                    spacing: 4

                    Repeater {
                        model: settingsPage.appearanceChoices
                        delegate: SettingsOptionRow {
                            required property var modelData
                            readonly property var option: modelData
                            objectName: "settingsOption_" + modelData.titleKey
                            rowHeight: settingsPage.optionHeight
                            selected: Theme.darkMode === modelData.dark
                            tileIcon: modelData.icon
                            text: Translations.t(modelData.titleKey)
                            descriptionText: Translations.t(modelData.descriptionKey)
                            onClicked: Theme.darkMode = modelData.dark
                        }
                    }
                }
            }

            SettingsSection {
                objectName: "tunnelSection"
                title: Translations.t("tunnel")
                subtitle: Translations.t("tunnel_subtitle")

                Column {
                    id: tunnelOptions
                    objectName: "tunnelOptions"
                    width: parent.width
                    spacing: 4

                    Repeater {
                        model: settingsPage.tunnelChoices
                        delegate: SettingsOptionRow {
                            required property var modelData
                            readonly property var option: modelData
                            objectName: "settingsOption_" + modelData.titleKey
                            rowHeight: settingsPage.optionHeight
                            wrapsDescription: true
                            selected: appConfig.tunEnabled === modelData.tunEnabled
                            tileIcon: modelData.icon
                            text: Translations.t(modelData.titleKey)
                            descriptionText: settingsPage.optionDescription(modelData)
                            onClicked: appConfig.tunEnabled = modelData.tunEnabled
                        }
                    }
                }
            }

            SettingsSection {
                objectName: "routingSection"
                title: Translations.t("routing")
                subtitle: Translations.t("routing_subtitle")

                Column {
                    id: routingOptions
                    objectName: "routingOptions"
                    width: parent.width
                    spacing: 4

                    Repeater {
                        model: settingsPage.routingChoices
                        delegate: SettingsOptionRow {
                            required property var modelData
                            readonly property var option: modelData
                            objectName: "settingsOption_" + modelData.titleKey
                            rowHeight: settingsPage.optionHeight
                            selected: appConfig.noRules === modelData.noRules
                            tileIcon: modelData.icon
                            text: Translations.t(modelData.titleKey)
                            descriptionText: Translations.t(modelData.descriptionKey)
                            onClicked: appConfig.noRules = modelData.noRules
                        }
                    }
                }
            }

            SettingsSection {
                objectName: "lanSection"
                title: Translations.t("lan_sharing")
                subtitle: Translations.t("lan_sharing_subtitle")

                Column {
                    id: lanOptions
                    objectName: "lanOptions"
                    width: parent.width
                    spacing: 4

                    Repeater {
                        model: settingsPage.lanChoices
                        delegate: SettingsOptionRow {
                            required property var modelData
                            readonly property var option: modelData
                            objectName: "settingsOption_" + modelData.titleKey
                            rowHeight: settingsPage.optionHeight
                            selected: appConfig.lanProxy === modelData.lanProxy
                            tileIcon: modelData.icon
                            text: Translations.t(modelData.titleKey)
                            descriptionText: settingsPage.optionDescription(modelData)
                            onClicked: appConfig.lanProxy = modelData.lanProxy
                        }
                    }
                }
            }

            SettingsSection {
                objectName: "diagnosticsSection"
                title: Translations.t("diagnostics")
                subtitle: Translations.t("diagnostics_subtitle")

                UploadLogsRow {
                    id: uploadLogsButton
                    objectName: "uploadLogsButton"
                    rowHeight: settingsPage.optionHeight
                    signedIn: auth.isLoggedIn
                    uploading: service.isUploadingLogs
                    onClicked: uploadLogsDialog.open()
                }
            }

            SettingsSection {
                objectName: "appUpdatesSection"
                title: Translations.t("app_updates")
                titleWraps: false

                StartupUpdateRow {
                    id: startupUpdateOption
                    objectName: "startupUpdateOption"
                    rowHeight: settingsPage.optionHeight
                    value: appConfig.checkUpdatesOnStartup
                    backgroundFor: function (hovered, pressed) { return settingsPage.optionBackground(false, hovered, pressed) }
                    onToggledTo: function (checked) { appConfig.checkUpdatesOnStartup = checked }
                }
            }

            Item {
                width: parent.width
                height: 12
            }
        }
    }

    KeepFocusVisible {
        flickable: settingsScroll
    }

    UploadLogsDialog {
        id: uploadLogsDialog
        objectName: "uploadLogsDialog"
        canConfirm: auth.isLoggedIn && !service.isUploadingLogs
        onConfirmed: settingsPage.requestLogUpload()
    }
}
