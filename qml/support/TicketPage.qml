import QtQuick
import Qt.labs.settings
import appclient
import "../controls/values.js" as Values

// The support page: one button that opens the support chat's hosted page in the browser,
// with the user's contact details and a short description of the client in the link so
// the agent sees who is writing. The chat service's host and this product's website id at
// that service are deployment values, read from the settings file (group "Support"); a build
// that names none says that the chat is not available and offers no button to press.
Item {
    id: ticketPage
    objectName: "ticketPage"

    property bool active: false

    readonly property string defaultChatHost: "go.crisp.chat"
    property string chatHost: defaultChatHost
    property string chatWebsiteId: ""
    // A host name, with a port where the service is not on the default one.
    readonly property bool supportChatConfigured: /^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+(:[1-9][0-9]{0,4})?$/.test(chatHost)
        && /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/.test(chatWebsiteId)
    readonly property string supportChatBaseUrl: "https://" + chatHost + "/chat/embed/?website_id=" + chatWebsiteId

    // One query value: what encodeURIComponent escapes, except "@", which the chat page
    // accepts in an e-mail address only as it is.
    function crispParam(value) {
        return encodeURIComponent(Values.textOf(value)).replace(/%40/g, "@")
    }

    function buildSupportChatUrl() {
        let url = supportChatBaseUrl
        // Account fields of an earlier run may still be held before the session is restored.
        const signedIn = auth.isLoggedIn === true
        const phone = signedIn ? Values.textOf(auth.userTelephone).trim() : ""
        let email = signedIn ? Values.textOf(auth.userEmail).trim() : ""
        if (email.indexOf("@") <= 0)
            email = ""
        if (email !== "")
            url += "&user_email=" + crispParam(email)
        if (phone !== "")
            url += "&user_phone=" + crispParam("+86" + phone)

        const items = []
        const name = Values.textOf(appInfo ? appInfo.name : "").trim()
        if (name !== "")
            items.push("Source: " + name)
        const userId = signedIn ? Values.textOf(auth.userId).trim() : ""
        if (userId !== "")
            items.push("User ID: " + userId)
        if (!signedIn)
            items.push("Status: Not logged in")
        const version = Values.textOf(appInfo ? appInfo.version : "").trim()
        if (version !== "")
            items.push("Version: " + version)
        if (items.length > 0)
            url += "&user_nickname=" + crispParam(items.join(" | "))
        return url
    }

    function openSupportChat() {
        if (!supportChatConfigured) {
            console.warn("[Support]: the support chat host or website id is not configured")
            return
        }
        LinkOpener.open(buildSupportChatUrl())
    }

    Settings {
        id: supportSettings
        category: "Support"
        fileName: (typeof appInfo !== "undefined" && appInfo) ? appInfo.settingsFilePath : ""
    }

    Component.onCompleted: {
        chatHost = Values.textOf(supportSettings.value("chatHost", defaultChatHost)).trim().toLowerCase()
        chatWebsiteId = Values.textOf(supportSettings.value("chatWebsiteId", "")).trim().toLowerCase()
    }

    Column {
        objectName: "supportContent"
        anchors.centerIn: parent
        width: Math.min(360, ticketPage.width - 32)
        spacing: 16

        StaticText {
            objectName: "supportChatTitle"
            heading: true
            width: parent.width
            text: Translations.t("support_chat_title")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: Theme.textColor
            font.pixelSize: 22
            font.weight: Theme.emphasisFontWeight
        }

        StaticText {
            objectName: "supportChatMessage"
            width: parent.width
            text: Translations.t("support_chat_message")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            lineHeight: 1.3
            color: Theme.mutedTextColor
            font.pixelSize: Theme.bodyFontSize
        }

        // Said as the page comes up: with the button disabled, it is all the page has to say.
        SpokenText {
            objectName: "supportChatUnavailableText"
            width: parent.width
            visible: !ticketPage.supportChatConfigured
            text: Translations.t("support_chat_unavailable")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: Theme.dangerColor
            font.pixelSize: Theme.bodyFontSize
        }

        FilledButton {
            id: openChatButton
            objectName: "openChatButton"
            width: parent.width
            implicitHeight: Theme.menuItemHeight
            padding: 0
            fillColor: Theme.authAccentColor
            hoverFillColor: Theme.authAccentHoverColor
            pressedFillColor: Theme.authAccentPressedColor
            labelColor: Theme.authButtonTextColor
            fontPixelSize: Theme.sectionFontSize
            text: Translations.t("support_chat_open")
            enabled: ticketPage.supportChatConfigured
            onClicked: ticketPage.openSupportChat()
        }
    }
}
