import QtQuick
import QtTest
import appclient

TestCase {
    id: testCase
    name: "ShellDialogs"
    width: 460
    height: 800
    visible: true
    when: windowShown

    Component { id: aboutComponent; AboutDialog {} }
    Component { id: updateComponent; AppUpdateDialog {} }

    function init() {
        versionChecker.updateUrl = ""
        versionChecker.isChecking = false
        versionChecker.metadataFetchSucceeded = true
        versionChecker.updateAvailable = true
        versionChecker.latestVersion = "1.7.0"
        versionChecker.downloadUrl = "https://example.invalid/qumo-setup.exe"
        appUpdater.state = "idle"
        appUpdater.progress = 0
        appUpdater.errorKey = ""
    }

    function test_legalLinks_data() {
        return [
            { tag: "no website", url: "", terms: "", privacy: "" },
            { tag: "one slash", url: "https://qumo.example/", terms: "https://qumo.example/en/docs/terms-of-service",
              privacy: "https://qumo.example/en/docs/privacy-policy" },
            { tag: "several slashes", url: "https://qumo.example///", terms: "https://qumo.example/en/docs/terms-of-service",
              privacy: "https://qumo.example/en/docs/privacy-policy" },
        ]
    }

    function test_legalLinks(data) {
        versionChecker.updateUrl = data.url
        const about = createTemporaryObject(aboutComponent, testCase)
        compare(about.termsUrl, data.terms)
        compare(about.privacyUrl, data.privacy)
    }

    // The legal links are built from the website address in the settings; only a web address
    // leaves for the browser.
    function test_legalLinksOpenOnlyWebAddresses_data() {
        return [
            { tag: "web address", url: "https://qumo.example/",
              opened: ["https://qumo.example/en/docs/terms-of-service", "https://qumo.example/en/docs/privacy-policy"] },
            { tag: "file address", url: "file:///etc/", opened: [] },
            { tag: "script address", url: "javascript:alert(1)", opened: [] },
        ]
    }

    function test_legalLinksOpenOnlyWebAddresses(data) {
        const originalHandler = LinkOpener.handler
        const opened = []
        LinkOpener.handler = function (url) { opened.push(url); return true }
        try {
            versionChecker.updateUrl = data.url
            const about = createTemporaryObject(aboutComponent, testCase)
            about.open()
            tryCompare(about, "opened", true)
            for (const name of ["termsRow", "privacyRow"]) {
                if (data.opened.length === 0)
                    ignoreWarning(/refused a link that is not http or https/)
                mouseClick(item(about, name))
            }
            compare(opened, data.opened)
        } finally {
            LinkOpener.handler = originalHandler
        }
    }

    function test_aboutShowsNameVersionAndYear() {
        const about = createTemporaryObject(aboutComponent, testCase)
        about.open()
        tryCompare(about, "opened", true)
        compare(findChild(about.contentItem, "aboutName").text, appInfo.name)
        verify(findChild(about.contentItem, "aboutVersion").text.indexOf(appInfo.version) > 0)
        const copyright = findChild(about.contentItem, "aboutCopyright").text
        verify(copyright.indexOf(String(new Date().getFullYear())) >= 0, copyright)
        verify(copyright.indexOf("%1") < 0 && copyright.indexOf("%2") < 0)
    }

    function item(dialog, name) { return findChild(dialog.contentItem, name) }

    // The version comes from the server and is shown as it is.
    function test_offerShowsTheVersionLiterally_data() {
        return ["$&", "$$", "$'", "$`", "$1", "%1", "%2"].map(mark => ({ tag: mark, version: "2.0 " + mark }))
    }

    function test_offerShowsTheVersionLiterally(data) {
        versionChecker.latestVersion = data.version
        const dialog = createTemporaryObject(updateComponent, testCase)
        dialog.showUpdate()
        tryCompare(dialog, "opened", true)
        compare(item(dialog, "updateBody").text, Translations.t("update_available_message").split("%1").join(data.version))
    }

    function test_stateViews_data() {
        return [
            { tag: "offer", state: "idle", progress: 0, bar: false, percent: false, proceed: true, proceedText: "update_download" },
            { tag: "downloading", state: "downloading", progress: 0.426, bar: true, percent: true, proceed: true, proceedText: "cancel", percentText: "43%" },
            { tag: "downloading unknown size", state: "downloading", progress: -1, bar: true, percent: false, proceed: true, proceedText: "cancel", indeterminate: true },
            { tag: "ready", state: "ready", progress: 1, bar: false, percent: false, proceed: true, proceedText: "update_install" },
            { tag: "installing", state: "installing", progress: 1, bar: true, percent: false, proceed: false, indeterminate: true },
        ]
    }

    function test_stateViews(data) {
        appUpdater.state = data.state
        appUpdater.progress = data.progress
        const dialog = createTemporaryObject(updateComponent, testCase)
        dialog.showUpdate()
        tryCompare(dialog, "opened", true)
        compare(item(dialog, "updateProgress").visible, data.bar)
        compare(item(dialog, "updatePercentage").visible, data.percent)
        compare(item(dialog, "proceedButton").visible, data.proceed)
        if (data.proceed)
            compare(item(dialog, "proceedButton").text, Translations.t(data.proceedText))
        if (data.percentText)
            compare(item(dialog, "updatePercentage").text, data.percentText)
        if (data.bar)
            compare(item(dialog, "updateProgress").indeterminate, !!data.indeterminate)
    }

    function test_offerDisabledWhileChecking() {
        versionChecker.isChecking = true
        const dialog = createTemporaryObject(updateComponent, testCase)
        dialog.showUpdate()
        verify(!item(dialog, "proceedButton").enabled)
        versionChecker.isChecking = false
        verify(item(dialog, "proceedButton").enabled)
        versionChecker.downloadUrl = ""
        verify(!item(dialog, "proceedButton").enabled)
        verify(item(dialog, "updateUnavailable").visible)
    }

    function test_cancelStopsTheDownloadAndCloses() {
        appUpdater.state = "downloading"
        const dialog = createTemporaryObject(updateComponent, testCase)
        dialog.showUpdate()
        tryCompare(dialog, "opened", true)
        const before = appUpdater.cancelCalls
        mouseClick(item(dialog, "proceedButton"))
        compare(appUpdater.cancelCalls, before + 1)
        tryCompare(dialog, "visible", false)
    }

    function test_failureOpensTheDialogAndStaysUntilTheNextClick() {
        const dialog = createTemporaryObject(updateComponent, testCase)
        appUpdater.operationFailed("update_invalid_package")
        tryCompare(dialog, "opened", true)
        compare(item(dialog, "updateFailure").text, Translations.t("update_invalid_package"))
        dialog.close()
        tryCompare(dialog, "visible", false)
        dialog.showUpdate()
        compare(dialog.failureKey, "", "showUpdate reads the updater's key again")
        appUpdater.errorKey = "update_download_failed"
        dialog.showUpdate()
        compare(dialog.failureKey, "update_download_failed")
        const before = appUpdater.downloadCalls
        mouseClick(item(dialog, "proceedButton"))
        compare(dialog.failureKey, "")
        compare(appUpdater.downloadCalls, before + 1)
    }
}
