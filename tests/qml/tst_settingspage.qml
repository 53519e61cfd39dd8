import QtQuick
import QtTest
import Qt.labs.settings
import appclient

// The settings page against the fakes: each row writes its owner's key only when the value
// changes, the language choice is recorded once, the proxy port in the descriptions, the
// log upload with its confirmation, the start-up update switch, row heights and keyboard.
TestCase {
    id: testCase
    name: "SettingsPage"
    width: 480
    height: 900
    visible: true
    when: windowShown

    Component {
        id: pageComponent
        SettingsPage {
            width: 460
            height: 860
            active: true
            property int uploadRequests: 0
            onUploadLogsRequested: uploadRequests += 1
        }
    }

    // The INI file the backend and Translations share.
    Settings {
        id: languageFile
        fileName: appInfo.settingsFilePath
        category: "Language"
    }

    property string savedLanguage: "en"

    function initTestCase() {
        savedLanguage = Translations.currentLanguage
    }

    function init() {
        auth.isLoggedIn = true
        service.isUploadingLogs = false
        service.localProxyPort = 1080
        service.uploadCalls = 0
        Theme.darkMode = false
        Translations.setLanguagePreference("en")
    }

    function cleanup() {
        Theme.darkMode = false
        Translations.setLanguagePreference(savedLanguage)
    }

    function createPage(properties) {
        const page = createTemporaryObject(pageComponent, testCase, properties || {})
        verify(page !== null, "SettingsPage loads")
        frameWaiter.waitForFrame(page)
        return page
    }

    function find(parent, name) {
        const item = findChild(parent, name)
        verify(item !== null, name + " exists")
        return item
    }

    // Scrolls the page so the item is in view, then clicks it (at x, y when given).
    function click(page, item, x, y) {
        const scroll = find(page, "settingsScroll")
        const top = item.mapToItem(scroll.contentItem, 0, 0).y
        scroll.contentY = Math.max(0, Math.min(top - 20, scroll.contentHeight - scroll.height))
        frameWaiter.waitForFrame(page)
        if (x === undefined)
            mouseClick(item)
        else
            mouseClick(item, x, y)
    }

    function storedLanguage() {
        languageFile.sync()
        return String(languageFile.value("language", ""))
    }

    // Rows of the appConfig sections

    function test_rowWritesItsKeyOnlyOnChange_data() {
        return [
            { tag: "System Tunnel", row: "tunnel_on", owner: "tunEnabled", value: true },
            { tag: "Local Proxy", row: "tunnel_off", owner: "tunEnabled", value: false },
            { tag: "Smart Routing", row: "routing_smart", owner: "noRules", value: false },
            { tag: "No Rules", row: "routing_global", owner: "noRules", value: true },
            { tag: "Allow LAN", row: "lan_sharing_on", owner: "lanProxy", value: true },
            { tag: "Local Only", row: "lan_sharing_off", owner: "lanProxy", value: false }
        ]
    }

    function test_rowWritesItsKeyOnlyOnChange(data) {
        appConfig[data.owner] = !data.value
        const page = createPage()
        const row = find(page, "settingsOption_" + data.row)
        verify(!row.selected)
        appConfig.writes = []

        click(page, row)
        compare(appConfig[data.owner], data.value)
        compare(appConfig.writes, ["Preferences/" + data.owner + "=" + data.value])
        verify(row.selected)
        verify(find(row, "optionCheck").visible)

        // The selected row again: nothing changes, nothing is stored.
        click(page, row)
        compare(appConfig[data.owner], data.value)
        compare(appConfig.writes.length, 1)
    }

    function test_rowFollowsAChangeMadeElsewhere() {
        appConfig.noRules = true
        const page = createPage()
        verify(find(page, "settingsOption_routing_global").selected)
        appConfig.noRules = false
        verify(find(page, "settingsOption_routing_smart").selected)
        verify(!find(page, "settingsOption_routing_global").selected)
    }

    function test_appearanceRows() {
        const page = createPage()
        const dark = find(page, "settingsOption_dark_mode")
        const light = find(page, "settingsOption_light_mode")
        verify(light.selected)
        click(page, dark)
        verify(Theme.darkMode)
        verify(dark.selected && !light.selected)
        click(page, dark)
        verify(Theme.darkMode, "the selected row keeps its value")
        click(page, light)
        verify(!Theme.darkMode)
    }

    // Language

    function test_languageClickSwitchesTheTexts() {
        const page = createPage()
        const title = find(page, "languageSectionTitle")
        compare(title.text, "Language")
        click(page, find(page, "languageOption_zh"))
        compare(Translations.currentLanguage, "zh")
        compare(storedLanguage(), "zh")
        compare(title.text, Translations.zh.language)
        compare(find(find(page, "settingsOption_tunnel_off"), "optionTitle").text, Translations.zh.tunnel_off)
        verify(find(page, "languageOption_zh").selected)
    }

    function test_languageFollowingTheLocaleIsRecordedOnce() {
        // No saved choice: the locale gave Simplified Chinese.
        Translations.currentLanguage = "zh"
        Translations.languageState.chosen = false
        languageFile.setValue("language", "")
        languageFile.setValue("languagePreferenceSaved", false)
        languageFile.sync()
        const page = createPage()
        const row = find(page, "languageOption_zh")
        verify(row.selected)

        click(page, row)
        verify(Translations.hasLanguagePreference)
        compare(storedLanguage(), "zh")
        compare(String(languageFile.value("languagePreferenceSaved")), "true")

        // A marker shows whether a second click stores again.
        languageFile.setValue("language", "marker")
        languageFile.sync()
        click(page, row)
        compare(storedLanguage(), "marker", "the recorded choice is not stored again")
        compare(Translations.currentLanguage, "zh")
    }

    function test_languageRowsShowOneLine() {
        const page = createPage()
        for (const language of Translations.supportedLanguages) {
            const row = find(page, "languageOption_" + language.code)
            compare(find(row, "optionTitle").text, language.nativeLabel)
            verify(!find(row, "optionDescription").visible)
            compare(row.badgeText, language.badge)
        }
    }

    // Port and heights

    function test_descriptionsCarryTheProxyPort() {
        const page = createPage()
        const tunnel = find(find(page, "settingsOption_tunnel_off"), "optionDescription")
        const lan = find(find(page, "settingsOption_lan_sharing_on"), "optionDescription")
        compare(tunnel.text, "HTTP/SOCKS at 127.0.0.1:1080, no admin needed.")
        compare(lan.text, "Expose HTTP/SOCKS on 0.0.0.0:1080.")
        service.localProxyPort = 1093
        compare(tunnel.text, "HTTP/SOCKS at 127.0.0.1:1093, no admin needed.")
        compare(lan.text, "Expose HTTP/SOCKS on 0.0.0.0:1093.")
        compare(find(find(page, "settingsOption_lan_sharing_off"), "optionDescription").text, "Proxy stays on 127.0.0.1.")
    }

    function test_onlyTunnelRowsGrowWithTheirDescription() {
        const page = createPage({ width: 300 })
        frameWaiter.waitForFrame(page)
        verify(find(page, "settingsOption_tunnel_off").height > page.optionHeight, "a wrapped description grows the row")
        for (const name of ["light_mode", "routing_smart", "lan_sharing_on"])
            compare(find(page, "settingsOption_" + name).height, page.optionHeight)
        page.width = 460
        tryCompare(find(page, "settingsOption_tunnel_on"), "height", page.optionHeight)
    }

    // Start-up update offer

    function test_startupUpdateRowAndSwitchAgree() {
        appConfig.checkUpdatesOnStartup = true
        const page = createPage()
        const row = find(page, "startupUpdateOption")
        const toggle = find(page, "startupUpdatesSwitch")
        appConfig.writes = []
        click(page, row, 20, row.height / 2)
        verify(!appConfig.checkUpdatesOnStartup)
        verify(!row.checked && !toggle.checked)
        click(page, toggle)
        verify(appConfig.checkUpdatesOnStartup)
        verify(row.checked && toggle.checked)
        compare(appConfig.writes, ["Preferences/checkUpdatesOnStartup=false", "Preferences/checkUpdatesOnStartup=true"])
        // A change made elsewhere shows on both.
        appConfig.checkUpdatesOnStartup = false
        verify(!row.checked && !toggle.checked)
    }

    // Log upload

    function test_uploadRowState_data() {
        return [
            { tag: "signed in", signedIn: true, uploading: false, enabled: true, lock: false, busy: false, label: "Upload Logs" },
            { tag: "signed out", signedIn: false, uploading: false, enabled: false, lock: true, busy: false, label: "Upload Logs" },
            { tag: "uploading", signedIn: true, uploading: true, enabled: false, lock: false, busy: true, label: "Uploading…" }
        ]
    }

    function test_uploadRowState(data) {
        auth.isLoggedIn = data.signedIn
        service.isUploadingLogs = data.uploading
        const page = createPage()
        const row = find(page, "uploadLogsButton")
        compare(row.enabled, data.enabled)
        compare(find(row, "uploadLogsLock").visible, data.lock)
        compare(find(row, "uploadLogsBusy").visible, data.busy)
        compare(find(row, "uploadLogsIcon").visible, !data.busy)
        compare(find(row, "uploadLogsLabel").text, data.label)
        click(page, row)
        compare(find(page, "uploadLogsDialog").opened, data.enabled)
    }

    function test_uploadConfirmed() {
        const page = createPage()
        const dialog = find(page, "uploadLogsDialog")
        click(page, find(page, "uploadLogsButton"))
        tryVerify(() => dialog.opened)
        mouseClick(find(dialog.contentItem, "uploadLogsConfirmButton"))
        tryVerify(() => !dialog.visible)
        compare(page.uploadRequests, 1)
    }

    function test_uploadDialogClosesWithoutUpload_data() {
        return [
            { tag: "cancel", close: (page, dialog) => mouseClick(find(dialog.contentItem, "uploadLogsCancelButton")) },
            { tag: "escape", close: (page, dialog) => keyClick(Qt.Key_Escape) },
            { tag: "press outside", close: (page, dialog) => mouseClick(page, 10, 10) },
            { tag: "page left", close: (page, dialog) => { page.active = false } }
        ]
    }

    function test_uploadDialogClosesWithoutUpload(data) {
        const page = createPage()
        const dialog = find(page, "uploadLogsDialog")
        click(page, find(page, "uploadLogsButton"))
        tryVerify(() => dialog.opened)
        data.close(page, dialog)
        tryVerify(() => !dialog.visible)
        compare(page.uploadRequests, 0)
        page.active = true
        verify(!dialog.visible, "coming back does not reopen it")
    }

    function test_confirmDisabledOnceTheUploadIsNoLongerAllowed() {
        const page = createPage()
        const dialog = find(page, "uploadLogsDialog")
        click(page, find(page, "uploadLogsButton"))
        tryVerify(() => dialog.opened)
        const confirm = find(dialog.contentItem, "uploadLogsConfirmButton")
        auth.isLoggedIn = false
        verify(!confirm.enabled)
        auth.isLoggedIn = true
        service.isUploadingLogs = true
        verify(!confirm.enabled)
        // Cancel still works; a confirmation that still arrives closes without a request.
        verify(find(dialog.contentItem, "uploadLogsCancelButton").enabled)
        dialog.confirmed()
        tryVerify(() => !dialog.visible)
        compare(page.uploadRequests, 0)
    }

    function test_dialogWidth_data() {
        return [{ tag: "narrow", width: 400, expected: 360 }, { tag: "wide", width: 480, expected: 420 }]
    }

    function test_dialogWidth(data) {
        const page = createPage()
        const dialog = find(page, "uploadLogsDialog")
        const content = dialog.parent
        const width = testCase.width
        testCase.width = data.width
        tryCompare(content, "width", data.width)
        compare(dialog.width, data.expected)
        testCase.width = width
    }

    // Keyboard

    function test_tabReachesEveryRowInOrder() {
        const page = createPage()
        const order = ["languageOption_en", "languageOption_zh", "languageOption_zh-Hant",
                       "settingsOption_light_mode", "settingsOption_dark_mode",
                       "settingsOption_tunnel_on", "settingsOption_tunnel_off",
                       "settingsOption_routing_smart", "settingsOption_routing_global",
                       "settingsOption_lan_sharing_on", "settingsOption_lan_sharing_off",
                       "uploadLogsButton", "startupUpdateOption"]
        const scroll = find(page, "settingsScroll")
        find(page, order[0]).forceActiveFocus(Qt.TabFocusReason)
        for (let index = 1; index < order.length; ++index) {
            keyClick(Qt.Key_Tab)
            const row = find(page, order[index])
            verify(row.activeFocus, order[index] + " has focus")
            verify(row.visualFocus, order[index] + " shows its focus")
            const top = row.mapToItem(scroll, 0, 0).y
            verify(top >= 0 && top + row.height <= scroll.height, order[index] + " is scrolled into view")
        }
        // Space picks the focused choice.
        find(page, "settingsOption_routing_smart").forceActiveFocus(Qt.TabFocusReason)
        appConfig.noRules = true
        keyClick(Qt.Key_Space)
        verify(!appConfig.noRules)
    }
}
