import QtQuick
import QtTest
import appclient

// Not part of ctest: renders the settings, website, announcements and support pages (and
// the log upload confirmation) in both palettes and in English and Chinese to
// $QUMO_SCREENSHOT_DIR.
TestCase {
    id: testCase
    name: "PageScreens"
    width: 480
    height: 860
    visible: true
    when: windowShown

    readonly property string screenshotDir: screenshotOutputDir

    // The client registers its built-in fonts at start-up; the test runner does not.
    FontLoader { source: Qt.resolvedUrl("../../resources/fonts/NotoSansSC-Regular.ttf") }
    FontLoader { source: Qt.resolvedUrl("../../resources/fonts/NotoSansSC-Bold.ttf") }

    Component {
        id: frameComponent
        Rectangle {
            id: frame
            property Component pageComponent
            property alias page: loader.item
            width: 480
            height: 860
            color: Theme.contentBackgroundColor
            Loader {
                id: loader
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 12
                sourceComponent: frame.pageComponent
            }
        }
    }

    Component { id: settingsComponent; SettingsPage { active: true } }
    Component { id: websiteComponent; WebsitePage { active: true } }
    Component { id: announcementComponent; AnnouncementPage { active: true } }
    Component { id: ticketComponent; TicketPage { active: true } }

    function shoot(frame, name, language) {
        frameWaiter.waitForFrame(frame, 3000)
        wait(450)
        const image = grabImage(frame)
        image.save(screenshotDir + "/pages-" + name + "-" + language + (Theme.darkMode ? "-dark" : "-light") + ".png")
    }

    function showPage(component) {
        const frame = createTemporaryObject(frameComponent, testCase, { pageComponent: component })
        verify(frame !== null)
        return frame
    }

    function test_screens_data() {
        return [
            { tag: "light en", dark: false, language: "en" }, { tag: "dark en", dark: true, language: "en" },
            { tag: "light zh", dark: false, language: "zh" }, { tag: "dark zh", dark: true, language: "zh" }
        ]
    }

    function test_screens(data) {
        const language = Translations.currentLanguage
        Theme.darkMode = data.dark
        Translations.currentLanguage = data.language
        auth.isLoggedIn = true
        appConfig.tunEnabled = false
        appConfig.noRules = false
        appConfig.lanProxy = false
        service.localProxyPort = 1080

        let frame = showPage(settingsComponent)
        shoot(frame, "settings", data.language)
        const scroll = findChild(frame.page, "settingsScroll")
        scroll.contentY = scroll.contentHeight - scroll.height
        shoot(frame, "settings-end", data.language)
        findChild(frame.page, "uploadLogsDialog").open()
        wait(300)
        shoot(frame, "settings-upload", data.language)
        findChild(frame.page, "uploadLogsDialog").close()

        versionChecker.checked = true
        versionChecker.isChecking = false
        versionChecker.metadataFetchSucceeded = true
        versionChecker.latestCheckSucceeded = true
        versionChecker.updateAvailable = true
        versionChecker.downloadUrl = "https://dl.qumo.example/qumo-setup.exe"
        versionChecker.updateUrl = "https://qumo.example/"
        versionChecker.checkCooldownRemaining = 0
        appUpdater.state = "idle"
        frame = showPage(websiteComponent)
        shoot(frame, "website", data.language)
        versionChecker.updateUrl = ""
        versionChecker.checkCooldownRemaining = 24
        shoot(frame, "website-unavailable", data.language)
        versionChecker.checkCooldownRemaining = 0

        announcement.pageAnnouncements = [
            { id: 3, title: data.language === "zh" ? "春节期间服务安排" : "Holiday service schedule", pinned: true, show: true },
            { id: 8, title: data.language === "zh" ? "新增日本与新加坡线路" : "New routes in Japan and Singapore", pinned: true, show: true },
            { id: 5, title: "", pinned: false, show: true },
            { id: 1, title: data.language === "zh" ? "客户端 1.6 版本更新说明" : "What is new in version 1.6 of the client", pinned: false, show: true }
        ]
        announcement.hasFetchedPageAnnouncements = true
        frame = showPage(announcementComponent)
        shoot(frame, "announcements", data.language)
        announcement.pageAnnouncements = []
        shoot(frame, "announcements-empty", data.language)

        frame = showPage(ticketComponent)
        shoot(frame, "support", data.language)

        Translations.currentLanguage = language
        Theme.darkMode = false
    }
}
