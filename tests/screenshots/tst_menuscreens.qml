import QtQuick
import QtTest
import appclient

// Not part of ctest: renders the content shell with the side menu open, signed in and
// signed out, in both palettes to $QUMO_SCREENSHOT_DIR.
TestCase {
    id: testCase
    name: "MenuScreens"
    when: windowShown

    Component { id: mainComponent; Main {} }

    readonly property string screenshotDir: screenshotOutputDir

    function shoot(window, name) {
        frameWaiter.waitForFrame(window.contentItem, 3000)
        wait(400)
        const image = grabImage(window.contentItem)
        image.save(screenshotDir + "/" + name + (Theme.darkMode ? "-dark" : "-light") + ".png")
    }

    function test_menu_data() {
        return [ { tag: "light", dark: false }, { tag: "dark", dark: true } ]
    }

    function test_menu(data) {
        Theme.darkMode = data.dark
        auth.isLoggedIn = false
        auth.userEmail = ""
        versionChecker.updateRequired = false
        versionChecker.checked = true
        versionChecker.canUseApp = true
        const window = createTemporaryObject(mainComponent, testCase, { desktopAvailableContentSize: Qt.size(1280, 900) })
        versionChecker.checkFinished(false)
        tryCompare(findChild(window.contentItem, "loadingOverlay"), "active", false, 3000)
        // The shell is made once the window's first frame is on screen.
        const shell = findChild(window.contentItem, "mainContent")

        shell.showMenuPage()
        tryCompare(findChild(shell, "menuOverlay"), "x", 0, 2000)
        shoot(window, "menu-signed-out")

        auth.userEmail = "reader@example.com"
        auth.isLoggedIn = true
        shell.currentSection = 4
        shell.showMenuPage()
        tryCompare(findChild(shell, "menuOverlay"), "x", 0, 2000)
        shoot(window, "menu-signed-in")

        shell.hideMenuPage()
        tryCompare(findChild(shell, "menuOverlay"), "x", -findChild(shell, "menuOverlay").width, 2000)
        shoot(window, "shell-settings")
        auth.isLoggedIn = false
        shoot(window, "shell-login")
    }
}
