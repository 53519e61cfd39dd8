pragma Singleton
import QtQuick

// Hands links to the system's browser. Only web links (http or https) leave the client;
// anything else is refused, whoever supplied it. A web link that no browser took is reported
// through failed(), at once or when its opener fails later, and the window's notice
// (dialogs/LinkFailureNotice) offers it to copy: no caller wires anything of its own. Tests
// replace `handler` to see what would have been opened.
QtObject {
    id: linkOpener

    // The desktop's launcher ("linkLauncher") is published by the client.
    readonly property bool hasLauncher: typeof linkLauncher !== "undefined" && linkLauncher !== null

    // Takes a link that passed the scheme check; returns whether something took it.
    property var handler: function (url) { return hasLauncher ? linkLauncher.open(url) : Qt.openUrlExternally(url) }

    // A web link that could not be handed to a browser.
    signal failed(string url)

    function isWebLink(url) {
        const text = url === undefined || url === null ? "" : String(url)
        return /^https?:\/\/[^\s\/?#]+/i.test(text) && !/\s/.test(text)
    }

    function open(url) {
        if (!isWebLink(url)) {
            console.warn("[Links]: refused a link that is not http or https")
            return false
        }
        const taken = handler(String(url)) === true
        if (!taken)
            failed(String(url))
        return taken
    }

    // Puts a link on the clipboard for the user to open by hand.
    function copy(text) {
        if (hasLauncher)
            linkLauncher.copy(String(text))
        else
            console.warn("[Links]: no clipboard to copy the link to")
    }

    property Connections launcherFailures: Connections {
        target: linkOpener.hasLauncher ? linkLauncher : null
        function onFailed(url) { linkOpener.failed(url) }
    }
}
