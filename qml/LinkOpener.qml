pragma Singleton
import QtQuick

// Hands links to the system's browser. Only web links (http or https) leave the client;
// anything else is refused, whoever supplied it. Tests replace `handler` to see what
// would have been opened.
QtObject {
    id: linkOpener

    // Takes a link that passed the scheme check; returns whether something took it.
    property var handler: function (url) { return Qt.openUrlExternally(url) }

    function isWebLink(url) {
        const text = url === undefined || url === null ? "" : String(url)
        return /^https?:\/\/[^\s\/?#]+/i.test(text) && !/\s/.test(text)
    }

    function open(url) {
        if (!isWebLink(url)) {
            console.warn("[Links]: refused a link that is not http or https")
            return false
        }
        return handler(String(url)) === true
    }
}
