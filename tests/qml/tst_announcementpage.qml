import QtQuick
import QtTest
import appclient

// The announcements page against the fake handler: the deferred first load once per
// account, the handler's order and untitled rows, the row card, pull to refresh and the
// failure presentation.
TestCase {
    id: testCase
    name: "AnnouncementPage"
    width: 480
    height: 900
    visible: true
    when: windowShown

    Component {
        id: pageComponent
        AnnouncementPage {
            width: 460
            height: 860
            property var selected: []
            onAnnouncementSelected: function (item) { selected.push(item) }
        }
    }

    function entry(id, title, pinned) {
        return { id: id, title: title, content: "<p>Body " + id + "</p>", show: true, pinned: pinned, popup: false,
                 created_at: 1700000000 + id, updated_at: 1700000000 + id }
    }

    // The handler's order: pinned first, the backend's order otherwise (not by id, date or title).
    readonly property var reply: [entry(7, "  ", true), entry(3, "Zebra crossing closed", true),
                                  entry(9, null, false), entry(1, "Alpha release", false)]

    function init() {
        auth.isLoggedIn = true
        announcement.isLoading = false
        announcement.pageAnnouncements = []
        announcement.hasFetchedPageAnnouncements = false
        announcement.replyAnnouncements = reply
        announcement.fetchError = undefined
        announcement.refuseFetches = false
        announcement.calls = []
        Translations.currentLanguage = "en"
    }

    // `settle` false checks the page before the event loop has run (the deferred load's
    // 280 ms have then certainly not passed, however busy the machine is).
    function createPage(properties, settle) {
        const page = createTemporaryObject(pageComponent, testCase, properties || {})
        verify(page !== null, "AnnouncementPage loads")
        if (settle !== false)
            frameWaiter.waitForFrame(page)
        return page
    }

    function find(parent, name) {
        const item = findChild(parent, name)
        verify(item !== null, name + " exists")
        return item
    }

    function rowTitles(page) {
        const titles = []
        for (let index = 0; index < page.announcementCount; ++index)
            titles.push(find(find(page, "announcementRow_" + index), "announcementRowTitle").text)
        return titles
    }

    function signOut() {
        // The handler empties its lists on every sign-in change.
        announcement.pageAnnouncements = []
        announcement.hasFetchedPageAnnouncements = false
        auth.isLoggedIn = false
    }

    // Loading

    function test_firstVisitLoadsAfterTheDelayAndOnlyOnce() {
        const page = createPage({ active: true }, false)
        const timer = find(page, "deferredAnnouncementRefreshTimer")
        compare(timer.interval, 280)
        verify(timer.running)
        verify(page.showingPageLoading, "the overlay shows at once")
        verify(find(page, "announcementLoadingOverlay").active)
        compare(announcement.calls, [], "nothing is asked before the delay")
        tryVerify(() => announcement.calls.length > 0, 2000)
        compare(announcement.calls, ["ensure:1:50", "fetch:1:50"])
        verify(!page.showingPageLoading)
        compare(rowTitles(page), ["Announcement 1", "Zebra crossing closed", "Announcement 3", "Alpha release"])

        // Another visit for the same account: no request, rows at once.
        page.active = false
        page.active = true
        verify(!page.showingPageLoading)
        compare(announcement.calls, ["ensure:1:50", "fetch:1:50", "ensure:1:50"])
        wait(350)
        compare(announcement.calls.length, 3)
    }

    function test_emptyListShowsTheEmptyLine() {
        announcement.replyAnnouncements = []
        const page = createPage({ active: true })
        tryVerify(() => announcement.hasFetchedPageAnnouncements)
        verify(find(page, "announcementEmptyText").visible)
        compare(find(page, "announcementEmptyText").text, "No announcements available")
        verify(!find(page, "announcementCard").visible)
    }

    function test_anotherAccountFetchesAgain() {
        const page = createPage({ active: true })
        tryVerify(() => announcement.hasFetchedPageAnnouncements)
        signOut()
        compare(page.pendingPageRefresh, false)
        announcement.calls = []
        auth.isLoggedIn = true
        auth.loginSucceeded()
        verify(page.pendingPageRefresh)
        tryCompare(announcement, "calls", ["ensure:1:50", "fetch:1:50"], 3000)
    }

    function test_waitsForAFetchInFlight() {
        // A first fetch that an earlier visit started is still running.
        announcement.isLoading = true
        const page = createPage({ active: true })
        wait(700)
        compare(announcement.calls, [], "a second call would be refused: the page waits")
        verify(page.pendingPageRefresh)
        verify(page.showingPageLoading)
        announcement.isLoading = false
        tryCompare(announcement, "calls", ["ensure:1:50", "fetch:1:50"], 3000)
    }

    function test_leavingDuringTheDelayCancelsTheLoad() {
        const page = createPage({ active: true }, false)
        verify(page.pendingPageRefresh)
        page.active = false
        verify(!page.pendingPageRefresh)
        wait(400)
        compare(announcement.calls, [])
        page.active = true
        verify(page.pendingPageRefresh, "coming back schedules it again")
        tryCompare(announcement, "calls", ["ensure:1:50", "fetch:1:50"], 3000)
    }

    function test_signedOutLoadsNothing() {
        auth.isLoggedIn = false
        const page = createPage({ active: true })
        verify(!page.pendingPageRefresh)
        verify(!page.showingPageLoading)
        verify(!find(page, "announcementPullToRefresh").enabled)
        page.manualRefreshAnnouncements()
        wait(350)
        compare(announcement.calls, [])
    }

    // Rows

    function test_rowsKeepTheHandlersOrderAndEntries() {
        announcement.pageAnnouncements = reply
        announcement.hasFetchedPageAnnouncements = true
        const page = createPage({ active: true })
        compare(rowTitles(page), ["Announcement 1", "Zebra crossing closed", "Announcement 3", "Alpha release"])
        const second = find(page, "announcementRow_1")
        // A busy machine can show a frame before the list has placed its rows.
        const first = find(page, "announcementRow_0")
        tryVerify(() => second.mapToItem(page, 0, 0).y >= first.mapToItem(page, 0, first.height).y)
        mouseClick(second)
        compare(page.selected.length, 1)
        compare(page.selected[0].id, 3)
        compare(page.selected[0].content, "<p>Body 3</p>", "the whole entry goes to the shell")
        // A refreshed list of the same length shows its new entries.
        announcement.pageAnnouncements = [entry(4, "New", true), entry(5, "", false), entry(6, "Old", false), entry(8, "x", false)]
        compare(rowTitles(page), ["New", "Announcement 2", "Old", "x"])
    }

    function test_untitledRowsCountFromOne_data() {
        return [
            { tag: "missing", item: { id: 1 }, index: 2, title: "Announcement 3" },
            { tag: "null", item: { id: 1, title: null }, index: 0, title: "Announcement 1" },
            { tag: "spaces", item: { id: 1, title: " \t " }, index: 4, title: "Announcement 5" },
            { tag: "trimmed", item: { id: 1, title: "  Hello  " }, index: 0, title: "Hello" },
            { tag: "no entry", item: undefined, index: 1, title: "Announcement 2" }
        ]
    }

    function test_untitledRowsCountFromOne(data) {
        const page = createPage()
        compare(page.announcementTitle(data.item, data.index), data.title)
        Translations.currentLanguage = "zh"
        if (data.title.startsWith("Announcement"))
            compare(page.announcementTitle(data.item, data.index), Translations.zh.announcement + " " + (data.index + 1))
    }

    function test_cardCorners_data() {
        return [{ tag: "one entry", count: 1 }, { tag: "three entries", count: 3 }]
    }

    function test_cardCorners(data) {
        announcement.pageAnnouncements = reply.slice(0, data.count)
        announcement.hasFetchedPageAnnouncements = true
        const page = createPage({ active: true })
        const card = find(page, "announcementCard")
        compare(card.height, data.count * page.rowHeight)
        for (let index = 0; index < data.count; ++index) {
            const row = find(page, "announcementRow_" + index)
            compare(row.height, 58)
            compare(find(row, "announcementDivider").visible, index > 0)
        }
        // The only row is both first and last: every corner rounded, no line.
        const only = find(page, "announcementRow_0")
        compare(only.first && only.last, data.count === 1)
    }

    // The frame lies over the rows wherever the list is scrolled.
    function test_cardFrameScrollsWithTheRows() {
        const list = []
        for (let id = 1; id <= 30; ++id)
            list.push(entry(id, "Entry " + id, false))
        announcement.pageAnnouncements = list
        announcement.hasFetchedPageAnnouncements = true
        const page = createPage({ active: true })
        const card = find(page, "announcementCard")
        const top = find(page, "announcementRow_0")
        compare(card.mapToItem(page, 0, 0).y, top.mapToItem(page, 0, 0).y)
        find(page, "announcementScroll").positionViewAtEnd()
        const bottom = find(page, "announcementRow_29")
        tryCompare(bottom, "visible", true)
        compare(card.mapToItem(page, 0, card.height).y, bottom.mapToItem(page, 0, bottom.height).y)
        verify(card.mapToItem(page, 0, card.height).y < page.height, "the frame's bottom edge is in view")
    }

    // Pull to refresh

    function test_manualRefresh() {
        announcement.pageAnnouncements = reply
        announcement.hasFetchedPageAnnouncements = true
        const page = createPage({ active: true })
        announcement.calls = []
        page.errorMessage = "old failure"
        page.manualRefreshAnnouncements()
        verify(page.manualRefreshInProgress)
        verify(page.showingPageLoading)
        compare(page.errorMessage, "")
        verify(!find(page, "announcementPullToRefresh").enabled, "no pulling while the overlay shows")
        compare(announcement.calls, [], "the fetch waits for the next turn")
        tryCompare(announcement, "calls", ["fetch:1:50"])
        verify(!page.manualRefreshInProgress)
    }

    function test_manualRefreshRefusedOrCancelled_data() {
        return [
            { tag: "refused", act: page => { announcement.refuseFetches = true }, calls: ["fetch:1:50"] },
            { tag: "page left before the next turn", act: page => { page.active = false }, calls: [] },
            { tag: "signed out before the next turn", act: page => signOut(), calls: [] }
        ]
    }

    function test_manualRefreshRefusedOrCancelled(data) {
        announcement.pageAnnouncements = reply
        announcement.hasFetchedPageAnnouncements = true
        const page = createPage({ active: true })
        announcement.calls = []
        page.manualRefreshAnnouncements()
        data.act(page)
        wait(50)
        compare(announcement.calls, data.calls)
        verify(!page.manualRefreshInProgress)
    }

    // Failures

    function test_failures_data() {
        return [
            { tag: "expired", error: "Authentication expired, please log in again", flash: "Sign-in required",
              message: "Your session is no longer valid. Please sign in again.", inline: "" },
            { tag: "invalid access", error: "invalid access", flash: "Sign-in required",
              message: "Your session is no longer valid. Please sign in again.", inline: "" },
            { tag: "timeout", error: "Connection timed out", flash: "Connection error",
              message: "Please restart the app and try again.", inline: "" },
            { tag: "connection", error: "Unable to connect to server", flash: "Connection error",
              message: "Please restart the app and try again.", inline: "" },
            { tag: "rate limited", error: "Too many requests", flash: "", inline: "Too many requests, please try again later" },
            { tag: "server", error: "Server error, please try again later", flash: "", inline: "Server error, please try again later" },
            { tag: "not logged in", error: "Not logged in", flash: "", inline: "Please log in to continue" },
            { tag: "fetch failed", error: "Failed to fetch announcements", flash: "", inline: "Failed to load data. Please try again." },
            { tag: "unknown text", error: "Quota exceeded (42)", flash: "", inline: "Quota exceeded (42)" },
            { tag: "empty", error: "", flash: "", inline: "Something went wrong. Please try again." }
        ]
    }

    function test_failures(data) {
        announcement.fetchError = data.error
        const page = createPage({ active: true })
        tryVerify(() => announcement.calls.length > 0, 3000)
        verify(!page.pendingPageRefresh)
        verify(!page.showingPageLoading)
        compare(page.errorMessage, data.inline)
        const error = find(page, "announcementErrorText")
        compare(error.visible, data.inline !== "")
        compare(find(page, "announcementEmptyText").visible, data.inline === "", "the empty line gives way to the text")
        const flash = find(page, "announcementFlash")
        compare(flash.active, data.flash !== "")
        if (data.flash !== "") {
            compare(flash.title, data.flash)
            compare(flash.message, data.message)
        }
    }

    function test_failureWhileInactiveChangesNothing() {
        const page = createPage({ active: false })
        announcement.operationFailed("Too many requests")
        compare(page.errorMessage, "")
        verify(!find(page, "announcementFlash").active)
    }

    function test_listChangeClearsTheFailureEvenWhenInactive() {
        announcement.fetchError = "Too many requests"
        const page = createPage({ active: true })
        tryVerify(() => page.errorMessage !== "", 3000)
        page.active = false
        compare(page.errorMessage, "Too many requests, please try again later", "leaving keeps the text")
        announcement.pageAnnouncements = reply
        compare(page.errorMessage, "")
    }

    function test_rowsStayAfterAFailedRefresh() {
        announcement.pageAnnouncements = reply
        announcement.hasFetchedPageAnnouncements = true
        const page = createPage({ active: true })
        announcement.fetchError = "Server error, please try again later"
        page.manualRefreshAnnouncements()
        tryVerify(() => page.errorMessage !== "")
        verify(find(page, "announcementCard").visible)
        compare(page.announcementCount, 4)
    }

    function test_keyboardReachesEveryRow() {
        announcement.pageAnnouncements = reply
        announcement.hasFetchedPageAnnouncements = true
        const page = createPage({ active: true })
        const first = find(find(page, "announcementRow_0"), "announcementRowButton")
        first.forceActiveFocus(Qt.TabFocusReason)
        for (let index = 1; index < reply.length; ++index) {
            keyClick(Qt.Key_Tab)
            const button = find(find(page, "announcementRow_" + index), "announcementRowButton")
            verify(button.activeFocus && button.visualFocus, "row " + index + " shows the focus")
        }
        keyClick(Qt.Key_Return)
        compare(page.selected.length, 1)
        compare(page.selected[0].id, 1)
    }
}
