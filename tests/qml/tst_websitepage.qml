import QtQuick
import QtTest
import appclient

// The website page against the fake version checker and updater and the real QR code
// renderer: the update button's table, the hint line, the official address as shown,
// encoded and opened, and saving the QR code.
TestCase {
    id: testCase
    name: "WebsitePage"
    width: 480
    height: 900
    visible: true
    when: windowShown

    Component {
        id: pageComponent
        WebsitePage {
            width: 460
            height: 860
            active: true
            property int updateRequests: 0
            onUpdateRequested: updateRequests += 1
        }
    }

    property var opened: []
    property var originalHandler: null
    readonly property string saveFolder: appInfo.settingsFilePath.replace(/[^\/]*$/, "")

    function initTestCase() {
        originalHandler = LinkOpener.handler
        LinkOpener.handler = function (url) { testCase.opened.push(url); return true }
    }

    function cleanupTestCase() {
        LinkOpener.handler = originalHandler
    }

    function init() {
        opened = []
        appUpdater.state = "idle"
        checker({})
        qrSaveChooser.answer = ""
        qrSaveChooser.calls = 0
        qrSaveChooser.replaceAnswer = false
        qrSaveChooser.questions = 0
        Translations.currentLanguage = "en"
    }

    // A finished check with a newer downloadable version and a known address, changed by `fields`.
    function checker(fields) {
        const state = Object.assign({ isChecking: false, checked: true, metadataFetchSucceeded: true,
                                      latestCheckSucceeded: true, updateAvailable: true,
                                      downloadUrl: "https://dl.example/qumo-setup.exe",
                                      updateUrl: "https://qumo.example/", checkCooldownRemaining: 0 }, fields)
        for (const name in state)
            versionChecker[name] = state[name]
        versionChecker.updateCheckCalls = 0
    }

    function createPage(properties) {
        const page = createTemporaryObject(pageComponent, testCase, properties || {})
        verify(page !== null, "WebsitePage loads")
        frameWaiter.waitForFrame(page)
        return page
    }

    function find(parent, name) {
        const item = findChild(parent, name)
        verify(item !== null, name + " exists")
        return item
    }

    function reveal(page, item) {
        const scroll = find(page, "websiteScroll")
        const top = item.mapToItem(scroll.contentItem, 0, 0).y
        scroll.contentY = Math.max(0, Math.min(top - 20, scroll.contentHeight - scroll.height))
        frameWaiter.waitForFrame(page)
    }

    // Update button

    function test_updateButton_data() {
        return [
            { tag: "1 downloading, even while checking", updater: "downloading", fields: { isChecking: true },
              row: 1, key: "update_view_download", enabled: true, click: "dialog" },
            { tag: "2 installing", updater: "installing", fields: {}, row: 2, key: "update_installing", enabled: true, click: "dialog" },
            { tag: "3 ready", updater: "ready", fields: { checkCooldownRemaining: 30 }, row: 3, key: "update_install",
              enabled: true, click: "dialog" },
            { tag: "4 checking", updater: "idle", fields: { isChecking: true }, row: 4, key: "update_checking", enabled: false, click: "none" },
            { tag: "5 metadata failed, cool-down", updater: "idle", fields: { metadataFetchSucceeded: false, checkCooldownRemaining: 42 },
              row: 5, key: "update_check_unavailable", enabled: false, click: "none" },
            { tag: "6 metadata failed, cool-down over", updater: "idle", fields: { metadataFetchSucceeded: false },
              row: 6, key: "update_retry_check", enabled: true, click: "check" },
            { tag: "6 downloadable but no address", updater: "idle", fields: { updateUrl: "  " },
              row: 6, key: "update_retry_check", enabled: true, click: "check" },
            { tag: "5 no download link, cool-down", updater: "idle", fields: { downloadUrl: "", checkCooldownRemaining: 9 },
              row: 5, key: "update_check_unavailable", enabled: false, click: "none" },
            { tag: "7 downloadable, during the cool-down", updater: "idle", fields: { checkCooldownRemaining: 50 },
              row: 7, key: "update_now", enabled: true, click: "dialog" },
            { tag: "8 up to date, cool-down", updater: "idle", fields: { updateAvailable: false, checkCooldownRemaining: 12 },
              row: 8, key: "update_up_to_date", enabled: false, click: "none" },
            { tag: "9 up to date, cool-down over", updater: "idle", fields: { updateAvailable: false },
              row: 9, key: "update_check", enabled: true, click: "check" },
            { tag: "9 before the first check", updater: "idle", fields: { checked: false, updateAvailable: false,
              metadataFetchSucceeded: false, latestCheckSucceeded: false }, row: 9, key: "update_check", enabled: false, click: "none" }
        ]
    }

    function test_updateButton(data) {
        appUpdater.state = data.updater
        checker(data.fields)
        const page = createPage()
        const button = find(page, "checkUpdateButton")
        compare(page.updateButtonRow, data.row)
        compare(button.text, Translations.t(data.key))
        compare(button.enabled, data.enabled)
        mouseClick(button)
        compare(page.updateRequests, data.click === "dialog" ? 1 : 0)
        compare(versionChecker.updateCheckCalls, data.click === "check" ? 1 : 0)
    }

    function test_checkRunsThroughItsRows() {
        checker({ updateAvailable: false })
        const page = createPage()
        const button = find(page, "checkUpdateButton")
        mouseClick(button)
        compare(versionChecker.updateCheckCalls, 1)
        versionChecker.isChecking = true
        compare(button.text, "Checking For Updates…")
        verify(!button.enabled)
        versionChecker.isChecking = false
        versionChecker.checkCooldownRemaining = 3
        compare(button.text, "Already Up To Date")
        verify(!button.enabled)
        versionChecker.checkCooldownRemaining = 0
        compare(button.text, "Check For Updates")
        verify(button.enabled)
    }

    // Hint line

    function test_hintLine_data() {
        return [
            { tag: "address missing", fields: { updateUrl: "" }, text: "Website link unavailable" },
            { tag: "address missing, cool-down", fields: { updateUrl: "", checkCooldownRemaining: 5 },
              text: "Website link unavailable\nTry again in 5 seconds." },
            { tag: "no download link, cool-down", fields: { downloadUrl: "", checkCooldownRemaining: 17 },
              text: "No download is available for this device. Please try again later or visit the official website.\nTry again in 17 seconds." },
            { tag: "metadata failed, cool-down", fields: { metadataFetchSucceeded: false, latestCheckSucceeded: false,
              updateAvailable: false, checkCooldownRemaining: 8 }, text: "Try again in 8 seconds." },
            { tag: "metadata failed, cool-down over", fields: { metadataFetchSucceeded: false, latestCheckSucceeded: false,
              updateAvailable: false }, text: null },
            { tag: "all usable", fields: {}, text: null },
            { tag: "checking", fields: { updateUrl: "", isChecking: true }, text: null }
        ]
    }

    function test_hintLine(data) {
        checker(data.fields)
        const page = createPage()
        const hint = find(page, "updateHintText")
        compare(hint.visible, data.text !== null)
        if (data.text !== null)
            compare(hint.text, data.text)
    }

    function test_hintHiddenWhileTheUpdaterWorks() {
        checker({ updateUrl: "" })
        appUpdater.state = "downloading"
        const page = createPage()
        verify(!find(page, "updateHintText").visible)
    }

    // Official address and QR code

    function test_officialAddress_data() {
        return [
            { tag: "host and a slash", url: "https://qumo.example/", shown: "qumo.example" },
            { tag: "spaces around", url: "  https://qumo.example/  ", shown: "qumo.example", held: "https://qumo.example/" },
            { tag: "path and trailing slashes", url: "http://qumo.example/get//", shown: "qumo.example/get" },
            { tag: "upper-case scheme kept", url: "HTTPS://Qumo.example/", shown: "HTTPS://Qumo.example" },
            { tag: "dollar patterns in the query", url: "https://qumo.example/get?a=$&b=$$&c=$'&d=$`",
              shown: "qumo.example/get?a=$&b=$$&c=$'&d=$`" },
            { tag: "markers in the path", url: "https://qumo.example/%1/%2", shown: "qumo.example/%1/%2" }
        ]
    }

    function test_officialAddress(data) {
        checker({ updateUrl: data.url })
        const page = createPage()
        const held = data.held || data.url
        compare(page.officialUrl, held)
        compare(find(page, "officialAddressText").text, "Official Website: " + data.shown)
        compare(qrCode.text, held, "the QR code carries the address as held")
        verify(qrCode.imageDataUrl.startsWith("data:image/png;base64,"))
        const image = find(page, "qrImage")
        compare(image.Accessible.role, Accessible.Graphic)
        compare(image.Accessible.name, "QR code of the official website address",
                "the image is named as what it is, not by the heading or the address")
        verify(find(page, "downloadQrButton").enabled)
        const open = find(page, "openWebsiteButton")
        reveal(page, open)
        mouseClick(open)
        compare(opened, [held], "the whole address is opened")
    }

    function test_noAddress() {
        checker({ updateUrl: "" })
        const page = createPage()
        compare(find(page, "officialAddressText").text, "Official Website: Website link unavailable")
        compare(qrCode.imageDataUrl, "")
        verify(!find(page, "openWebsiteButton").enabled)
        verify(!find(page, "downloadQrButton").enabled)
        page.openOfficialSite()
        compare(opened, [])
        // An address that arrives later reaches the QR code.
        versionChecker.updateUrl = "https://later.example/"
        compare(qrCode.text, "https://later.example/")
        verify(find(page, "downloadQrButton").enabled)
    }

    function test_addressWithoutImage() {
        // Longer than any QR code holds: the encoding fails and the frame stays empty.
        checker({ updateUrl: "https://qumo.example/" + "x".repeat(3000) })
        const page = createPage()
        compare(qrCode.imageDataUrl, "")
        verify(find(page, "openWebsiteButton").enabled)
        verify(!find(page, "downloadQrButton").enabled)
        const flash = find(page, "websiteFlash")
        verify(!flash.active, "the failure came before the page could show it")
    }

    function test_onlyWebLinksAreOpened() {
        checker({ updateUrl: "file:///etc/passwd" })
        const page = createPage()
        ignoreWarning(/refused a link that is not http or https/)
        page.openOfficialSite()
        compare(opened, [])
        ignoreWarning(/refused a link that is not http or https/)
        versionChecker.updateUrl = "javascript:alert(1)"
        page.openOfficialSite()
        compare(opened, [])
    }

    // Saving the QR code

    function test_saveQrCode_data() {
        return [
            { tag: "saved", answer: "qumo-qr", active: true, flash: "QR code saved", message: "The QR code was saved to your device." },
            { tag: "cancelled", answer: "", active: true, flash: "" },
            { tag: "write failed", answer: "missing-folder/inner/qr.png", active: true, flash: "Unable to save QR code",
              message: "Please check storage access and try again." },
            { tag: "saved while inactive", answer: "qumo-qr-inactive", active: false, flash: "" }
        ]
    }

    function test_saveQrCode(data) {
        const page = createPage({ active: data.active })
        qrSaveChooser.answer = data.answer === "" ? "" : saveFolder + data.answer
        const button = find(page, "downloadQrButton")
        reveal(page, button)
        mouseClick(button)
        compare(qrSaveChooser.calls, 1)
        compare(qrSaveChooser.lastFilter, "PNG Images (*.png)")
        const flash = find(page, "websiteFlash")
        compare(flash.active, data.flash !== "")
        if (data.flash !== "") {
            compare(flash.title, data.flash)
            compare(flash.message, data.message)
            compare(flash.success, data.tag === "saved")
        }
    }

    // Saved over a file that is there: the dialog's title and the replace question are in the
    // client's language, the question names the file, and the file is replaced once confirmed.
    function test_replaceQuestionInTheClientsLanguage_data() {
        return [
            { tag: "English", language: "en", table: "en", name: "replace-en" },
            { tag: "Simplified Chinese", language: "zh", table: "zh", name: "replace-zh" },
            { tag: "Traditional Chinese", language: "zh-Hant", table: "zhHant", name: "replace-zh-hant" }
        ]
    }

    function test_replaceQuestionInTheClientsLanguage(data) {
        const page = createPage()
        Translations.currentLanguage = data.language
        const table = Translations[data.table]
        qrSaveChooser.answer = saveFolder + data.name
        qrSaveChooser.replaceAnswer = true
        const button = find(page, "downloadQrButton")
        reveal(page, button)
        mouseClick(button)
        compare(qrSaveChooser.questions, 0, "a new file is not asked about")
        mouseClick(button)
        compare(qrSaveChooser.calls, 2)
        compare(qrSaveChooser.lastCaption, table.qr_save_dialog_title)
        compare(qrSaveChooser.questions, 1)
        compare(qrSaveChooser.lastQuestion, [table.qr_save_dialog_title,
                                             Translations.format(table.qr_replace_question, data.name + ".png"),
                                             table.qr_replace_confirm, table.cancel])
        compare(find(page, "websiteFlash").title, table.qr_saved_title)
        Translations.currentLanguage = "en"
    }

    function test_languageRelabelsThePage() {
        checker({ updateUrl: "", checkCooldownRemaining: 4 })
        const page = createPage()
        Translations.currentLanguage = "zh"
        compare(find(page, "checkUpdateButton").text, Translations.zh.update_check_unavailable)
        compare(find(page, "updateHintText").text, Translations.zh.official_site_url_pending + "\n"
                + Translations.zh.update_retry_countdown.replace("%1", "4"))
        compare(find(page, "officialAddressText").text,
                Translations.zh.official_site_address.replace("%1", Translations.zh.official_site_url_pending))
        compare(find(page, "qrImage").Accessible.name, Translations.zh.official_site_qr_name)
        Translations.currentLanguage = "en"
    }

    function test_tabMovesThroughTheButtons() {
        const page = createPage()
        const order = ["checkUpdateButton", "openWebsiteButton", "downloadQrButton"]
        find(page, order[0]).forceActiveFocus(Qt.TabFocusReason)
        for (let index = 1; index < order.length; ++index) {
            keyClick(Qt.Key_Tab)
            const button = find(page, order[index])
            verify(button.activeFocus && button.visualFocus, order[index] + " has the visible focus")
            const scroll = find(page, "websiteScroll")
            const top = button.mapToItem(scroll, 0, 0).y
            verify(top >= 0 && top + button.height <= scroll.height, order[index] + " is in view")
        }
    }
}
