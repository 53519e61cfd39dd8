import QtQuick
import QtQuick.Layouts
import appclient

// Said whenever a web link could not be handed to a browser, whoever opened it: that no
// browser could be opened, the link and a button that puts it on the clipboard. The window has
// one, above all that is on top (the version blocker, the window's dialogs).
DialogCard {
    id: linkFailure
    objectName: "linkFailureNotice"

    // The link last refused; a later one takes its place.
    property string link: ""

    title: Translations.t("link_not_opened_title")
    titleObjectName: "linkFailureTitle"
    closeButtonName: "linkFailureCloseButton"
    accessibleDescription: Translations.t("link_no_browser")
    // Above every other pop-up of the window.
    z: 2000

    function show(url) {
        link = url
        copyNotice.copied = false
        open()
    }

    Connections {
        target: LinkOpener
        function onFailed(url) { linkFailure.show(url) }
    }

    LinkCopyNotice {
        id: copyNotice
        objectName: "linkNotice"
        Layout.fillWidth: true
        Layout.margins: 20
        link: linkFailure.link
    }
}
