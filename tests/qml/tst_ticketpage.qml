import QtQuick
import QtTest
import Qt.labs.settings
import appclient

// The support page: the chat link for signed-out and signed-in users, built from the
// deployment's host and website id in the settings file, and opened only as a web link.
TestCase {
    id: testCase
    name: "TicketPage"
    width: 480
    height: 700
    visible: true
    when: windowShown

    readonly property string websiteId: "0f1e2d3c-4b5a-6978-8a9b-acbdcedf0011"
    readonly property string base: "https://chat.example.net/chat/embed/?website_id=" + websiteId

    Component {
        id: pageComponent
        TicketPage {
            width: 460
            height: 660
            active: true
        }
    }

    Settings {
        id: supportFile
        fileName: appInfo.settingsFilePath
        category: "Support"
    }

    property var opened: []
    property var originalHandler: null

    function initTestCase() {
        originalHandler = LinkOpener.handler
        LinkOpener.handler = function (url) { testCase.opened.push(url); return true }
        supportFile.setValue("chatHost", "Chat.Example.NET")
        supportFile.setValue("chatWebsiteId", websiteId)
        supportFile.sync()
    }

    function cleanupTestCase() {
        LinkOpener.handler = originalHandler
    }

    function init() {
        opened = []
        auth.isLoggedIn = false
        auth.userEmail = ""
        auth.userTelephone = ""
        auth.userId = ""
    }

    function createPage() {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page !== null, "TicketPage loads")
        return page
    }

    function test_supportLink_data() {
        return [
            { tag: "signed out, fields of an earlier run held", signedIn: false, email: "old@example.com", phone: "1380000",
              id: "77", query: "&user_nickname=Source%3A%20Qumo%20VPN%20%7C%20Status%3A%20Not%20logged%20in%20%7C%20Version%3A%201.6.2" },
            { tag: "signed in with an e-mail", signedIn: true, email: "a.b+tag@example.com", phone: "", id: "42",
              query: "&user_email=a.b%2Btag@example.com&user_nickname=Source%3A%20Qumo%20VPN%20%7C%20User%20ID%3A%2042%20%7C%20Version%3A%201.6.2" },
            { tag: "signed in with a telephone number", signedIn: true, email: "", phone: " 123 ", id: "42",
              query: "&user_phone=%2B86123&user_nickname=Source%3A%20Qumo%20VPN%20%7C%20User%20ID%3A%2042%20%7C%20Version%3A%201.6.2" },
            { tag: "empty user id", signedIn: true, email: "u@example.com", phone: "", id: "   ",
              query: "&user_email=u@example.com&user_nickname=Source%3A%20Qumo%20VPN%20%7C%20Version%3A%201.6.2" },
            { tag: "e-mail without @", signedIn: true, email: "nobody.example.com", phone: "", id: "",
              query: "&user_nickname=Source%3A%20Qumo%20VPN%20%7C%20Version%3A%201.6.2" },
            { tag: "e-mail beginning with @", signedIn: true, email: "@example.com", phone: "", id: "",
              query: "&user_nickname=Source%3A%20Qumo%20VPN%20%7C%20Version%3A%201.6.2" },
            { tag: "reserved and non-ASCII characters", signedIn: true, email: "zhāng|x@例子.cn", phone: "", id: "id 1",
              query: "&user_email=zh%C4%81ng%7Cx@%E4%BE%8B%E5%AD%90.cn&user_nickname=Source%3A%20Qumo%20VPN%20%7C%20User%20ID%3A%20id%201%20%7C%20Version%3A%201.6.2" }
        ]
    }

    function test_supportLink(data) {
        auth.userEmail = data.email
        auth.userTelephone = data.phone
        auth.userId = data.id
        auth.isLoggedIn = data.signedIn
        const page = createPage()
        compare(page.supportChatBaseUrl, base)
        compare(page.buildSupportChatUrl(), base + data.query)
        mouseClick(findChild(page, "openChatButton"))
        compare(opened, [base + data.query])
    }

    function test_signingInBetweenClicksChangesTheLink() {
        auth.userEmail = "me@example.com"
        auth.userId = "9"
        const page = createPage()
        const button = findChild(page, "openChatButton")
        mouseClick(button)
        auth.isLoggedIn = true
        mouseClick(button)
        compare(opened.length, 2)
        verify(opened[0].indexOf("Status%3A%20Not%20logged%20in") > 0)
        verify(opened[0].indexOf("user_email") < 0)
        verify(opened[1].indexOf("&user_email=me@example.com&") > 0)
        verify(opened[1].indexOf("User%20ID%3A%209") > 0)
    }

    function test_encoding() {
        const page = createPage()
        compare(page.crispParam("a@b c+d|e:f"), "a@b%20c%2Bd%7Ce%3Af")
        compare(page.crispParam("100%40"), "100%2540", "an escaped percent never turns into @")
        compare(page.crispParam("-_.!~*'()"), "-_.!~*'()")
    }

    function useDeployment(host, id) {
        supportFile.setValue("chatHost", host)
        supportFile.setValue("chatWebsiteId", id)
        supportFile.sync()
    }

    // Without a usable host and website id the page says so and its button is disabled.
    function test_unconfiguredDeploymentOpensNothing_data() {
        return [
            { tag: "no website id", host: "chat.example.net", id: "" },
            { tag: "malformed id", host: "chat.example.net", id: "not-a-uuid" },
            { tag: "host with a path", host: "evil.example/redirect?to=", id: websiteId },
            { tag: "host with a port out of range", host: "chat.example.net:123456", id: websiteId },
            { tag: "host with an empty port", host: "chat.example.net:", id: websiteId }
        ]
    }

    function test_unconfiguredDeploymentOpensNothing(data) {
        useDeployment(data.host, data.id)
        const page = createPage()
        verify(!page.supportChatConfigured)
        const notice = findChild(page, "supportChatUnavailableText")
        verify(notice.visible)
        compare(notice.text, "The support chat is not available in this build.")
        compare(notice.Accessible.name, notice.text)
        const button = findChild(page, "openChatButton")
        verify(!button.enabled)
        mouseClick(button)
        keyClick(Qt.Key_Return)
        compare(opened, [])
        useDeployment("chat.example.net", websiteId)
    }

    function test_configuredDeploymentOffersTheChat_data() {
        return [
            { tag: "host name", host: "chat.example.net", base: base },
            { tag: "host and port", host: "127.0.0.1:8443",
              base: "https://127.0.0.1:8443/chat/embed/?website_id=" + websiteId }
        ]
    }

    function test_configuredDeploymentOffersTheChat(data) {
        useDeployment(data.host, websiteId)
        const page = createPage()
        verify(page.supportChatConfigured)
        verify(!findChild(page, "supportChatUnavailableText").visible)
        const button = findChild(page, "openChatButton")
        verify(button.enabled)
        mouseClick(button)
        compare(opened.length, 1)
        verify(opened[0].startsWith(data.base + "&user_nickname="), opened[0])
        useDeployment("chat.example.net", websiteId)
    }

    function test_texts() {
        const page = createPage()
        compare(findChild(page, "supportChatTitle").text, "Live support")
        compare(findChild(page, "supportChatMessage").text, "Chat with our support team in your browser.")
        compare(findChild(page, "openChatButton").text, "Open support chat")
        Translations.currentLanguage = "zh"
        compare(findChild(page, "openChatButton").text, Translations.zh.support_chat_open)
        Translations.currentLanguage = "en"
    }
}
