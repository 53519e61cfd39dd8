import QtQuick
import QtTest
import appclient

// Not part of ctest: renders the shell's screens in both palettes to $QUMO_SCREENSHOT_DIR.
TestCase {
    id: testCase
    name: "ShellScreens"
    when: windowShown

    Component { id: mainComponent; Main {} }

    function shoot(window, name) {
        frameWaiter.waitForFrame(window.contentItem, 3000)
        wait(400)
        const image = grabImage(window.contentItem)
        image.save(screenshotDir + "/" + name + (Theme.darkMode ? "-dark" : "-light") + ".png")
    }

    readonly property string screenshotDir: screenshotOutputDir

    function test_screens_data() {
        return [ { tag: "light", dark: false }, { tag: "dark", dark: true } ]
    }

    function test_screens(data) {
        Theme.darkMode = data.dark
        versionChecker.checked = false
        versionChecker.canUseApp = false
        versionChecker.updateRequired = false
        const window = createTemporaryObject(mainComponent, testCase, { desktopAvailableContentSize: Qt.size(1280, 900) })
        shoot(window, "startup")

        versionChecker.minimumVersion = "2.0.0"
        versionChecker.updateUrl = "https://qumo.example/"
        versionChecker.updateRequired = true
        versionChecker.checked = true
        versionChecker.checkFinished(false)
        wait(900)
        shoot(window, "version-blocker")

        versionChecker.updateRequired = false
        versionChecker.canUseApp = true
        const about = createTemporaryObject(Qt.createComponent("qrc:/appclient/dialogs/AboutDialog.qml"), window.contentItem)
        about.open()
        shoot(window, "about")
        about.close()

        versionChecker.latestVersion = "1.7.0"
        versionChecker.updateAvailable = true
        versionChecker.metadataFetchSucceeded = true
        versionChecker.downloadUrl = "https://qumo.example/download/qumo-1.7.0.exe"
        const update = findChild(window.contentItem, "appUpdateDialog")
        update.showUpdate()
        shoot(window, "update-offer")
        appUpdater.state = "downloading"
        appUpdater.progress = 0.426
        shoot(window, "update-downloading")
        appUpdater.state = "idle"
        update.close()

        // The close choice, as a close of the window asks it, then with the keyboard on its box.
        trayHandler.available = true
        trayHandler.exitRequested = false
        trayHandler.closeBehavior = "ask"
        // The keyboard focus is the focused window's: the test's own window holds it until now.
        window.requestActivate()
        tryCompare(window, "active", true)
        window.close()
        shoot(window, "close-choice")
        findChild(window.contentItem, "rememberCloseChoice").forceActiveFocus(Qt.TabFocusReason)
        shoot(window, "close-choice-focus")
        window.dismissCloseChoiceOverlay()
    }
}
