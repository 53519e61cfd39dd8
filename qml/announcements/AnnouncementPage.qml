import QtQuick
import QtQuick.Controls
import appclient

// The announcements page: the signed-in account's page announcements as one card of
// one-line rows; a click hands the announcement to the shell, which shows it in full.
// The list belongs to the announcement handler. The page loads it on the first visit for
// an account (after a short delay that lets the page appear first) and afterwards only on
// a pull to refresh.
Item {
    id: announcementPage
    objectName: "announcementPage"

    property bool active: false
    property bool pendingPageRefresh: false
    property bool manualRefreshInProgress: false
    property string errorMessage: ""
    // Raised with every list change, so rows re-read entries whose count stayed the same.
    property int listRevision: 0

    readonly property int sectionSpacing: 14
    readonly property int cardRadius: 14
    readonly property int rowHeight: 58
    readonly property int bodySize: Theme.bodyFontSize
    readonly property int metaSize: Theme.metaFontSize

    // The announcement handler is a service a build may not publish yet.
    readonly property QtObject announcements: typeof announcement !== "undefined" && announcement
                                              ? announcement : noAnnouncements
    readonly property int announcementCount: Math.max(0, Number(announcements.pageAnnouncementCount) || 0)
    readonly property bool listFetched: announcements.hasFetchedPageAnnouncements === true
    readonly property bool listLoading: announcements.isLoading === true

    readonly property bool showingPageLoading: manualRefreshInProgress
        || (pendingPageRefresh && !listFetched)
        || (listLoading && !listFetched && !manualRefreshInProgress)

    signal announcementSelected(var item)

    // A row's title: the announcement's own, else "Announcement" and its number.
    function announcementTitle(item, index) {
        const raw = item && item.title !== undefined && item.title !== null ? String(item.title).trim() : ""
        return raw !== "" ? raw : Translations.t("announcement") + " " + (index + 1)
    }

    function rowBackground(isHovered, isDown) {
        return Theme.rowBackground(false, isHovered, isDown)
    }

    function ensureAnnouncementsLoaded() {
        if (!auth.isLoggedIn) {
            pendingPageRefresh = false
            errorMessage = ""
            return
        }
        if (listFetched) {
            pendingPageRefresh = false
            errorMessage = ""
            announcements.ensurePageAnnouncements()
            return
        }
        pendingPageRefresh = true
        deferredAnnouncementRefreshTimer.restart()
    }

    function runDeferredLoad() {
        if (!active) {
            pendingPageRefresh = false
            return
        }
        // A fetch of a list not yet fetched is in flight: a second call would be refused.
        if (listLoading && !listFetched) {
            deferredAnnouncementRefreshTimer.restart()
            return
        }
        announcements.ensurePageAnnouncements()
        pendingPageRefresh = false
    }

    function manualRefreshAnnouncements() {
        if (!auth.isLoggedIn || manualRefreshInProgress)
            return
        manualRefreshInProgress = true
        pendingPageRefresh = false
        errorMessage = ""
        Qt.callLater(function () {
            if (!announcementPage.manualRefreshInProgress)
                return
            if (!announcementPage.announcements.fetchPageAnnouncements())
                announcementPage.manualRefreshInProgress = false
        })
    }

    function showAnnouncementFailure(error) {
        const key = Translations.errorKey(error)
        const message = key !== "" ? Translations.t(key) : Translations.translateError(error)
        if (key === "error_auth_expired") {
            errorMessage = ""
            announcementFlash.showError(Translations.t("error_auth_expired_title"), message)
        } else if (key === "error_timeout" || key === "error_connection") {
            errorMessage = ""
            announcementFlash.showError(Translations.t("error_connection_restart_title"),
                                        Translations.t("error_connection_restart_message"))
        } else {
            errorMessage = message
        }
    }

    onActiveChanged: {
        if (active) {
            ensureAnnouncementsLoaded()
            return
        }
        deferredAnnouncementRefreshTimer.stop()
        pendingPageRefresh = false
        manualRefreshInProgress = false
    }

    Component.onCompleted: {
        if (active)
            ensureAnnouncementsLoaded()
    }

    QtObject {
        id: noAnnouncements
        readonly property bool isLoading: false
        readonly property int pageAnnouncementCount: 0
        readonly property bool hasFetchedPageAnnouncements: false
        function getPageAnnouncement(index) { return ({}) }
        function ensurePageAnnouncements() { return false }
        function fetchPageAnnouncements() { return false }
    }

    Timer {
        id: deferredAnnouncementRefreshTimer
        objectName: "deferredAnnouncementRefreshTimer"
        interval: 280
        repeat: false
        onTriggered: announcementPage.runDeferredLoad()
    }

    Connections {
        target: auth
        function onIsLoggedInChanged() {
            if (auth.isLoggedIn)
                return
            announcementPage.pendingPageRefresh = false
            announcementPage.manualRefreshInProgress = false
            announcementPage.errorMessage = ""
        }
        function onLoginSucceeded() {
            if (announcementPage.active)
                announcementPage.ensureAnnouncementsLoaded()
        }
        function onSessionRestored() {
            if (announcementPage.active)
                announcementPage.ensureAnnouncementsLoaded()
        }
    }

    Connections {
        target: announcementPage.announcements
        ignoreUnknownSignals: true
        function onPageAnnouncementsChanged() {
            announcementPage.listRevision += 1
            announcementPage.errorMessage = ""
            announcementPage.pendingPageRefresh = false
            announcementPage.manualRefreshInProgress = false
        }
        function onOperationFailed(error) {
            if (!announcementPage.active)
                return
            announcementPage.pendingPageRefresh = false
            announcementPage.manualRefreshInProgress = false
            announcementPage.showAnnouncementFailure(error)
        }
    }

    // Rows are made only as they come into view, so the page costs the same for any list.
    ListView {
        id: announcementScroll
        objectName: "announcementScroll"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        keyNavigationEnabled: false
        // No current row: the view would keep it made wherever the list is scrolled.
        currentIndex: -1
        onCountChanged: currentIndex = -1
        model: announcementPage.announcementCount
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        header: Column {
            id: announcementContent
            objectName: "announcementContent"
            width: announcementScroll.width
            spacing: announcementPage.sectionSpacing
            bottomPadding: visibleChildren.length > 0 ? announcementPage.sectionSpacing : 0

            StaticText {
                objectName: "announcementErrorText"
                width: parent.width
                visible: announcementPage.errorMessage !== ""
                text: announcementPage.errorMessage
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.dangerColor
                font.pixelSize: announcementPage.metaSize
            }

            StaticText {
                objectName: "announcementLoadingText"
                width: parent.width
                visible: announcementPage.listLoading && announcementPage.announcementCount === 0
                         && !announcementPage.showingPageLoading
                topPadding: 32
                text: Translations.t("fetching")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                color: Theme.mutedTextColor
                font.pixelSize: announcementPage.bodySize
            }

            StaticText {
                objectName: "announcementEmptyText"
                width: parent.width
                visible: !announcementPage.listLoading && announcementPage.announcementCount === 0
                         && announcementPage.errorMessage === ""
                topPadding: 32
                text: Translations.t("no_available_announcements")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                color: Theme.mutedTextColor
                font.pixelSize: announcementPage.bodySize
            }
        }

        delegate: AnnouncementRow {
            id: row
            readonly property var entry: {
                announcementPage.listRevision
                return announcementPage.announcements.getPageAnnouncement(index)
            }
            width: announcementScroll.width
            title: announcementPage.announcementTitle(entry, index)
            count: announcementPage.announcementCount
            cardRadius: announcementPage.cardRadius
            rowHeight: announcementPage.rowHeight
            onSelected: announcementPage.announcementSelected(row.entry)
        }

        footer: Item {
            width: announcementScroll.width
            height: announcementPage.sectionSpacing + 8
        }

        // Over the rows, from the first to the last; the rows draw the card's fill.
        AnnouncementListCard {
            objectName: "announcementCard"
            // Scrolls with the rows: the view's own children stay where the view is.
            parent: announcementScroll.contentItem
            z: 2
            y: announcementScroll.headerItem ? announcementScroll.headerItem.y + announcementScroll.headerItem.height : 0
            width: announcementScroll.width
            height: implicitHeight
            visible: announcementPage.announcementCount > 0
            count: announcementPage.announcementCount
            cardRadius: announcementPage.cardRadius
            rowHeight: announcementPage.rowHeight
        }
    }

    PullToRefresh {
        id: announcementPullToRefresh
        objectName: "announcementPullToRefresh"
        targetFlickable: announcementScroll
        enabled: announcementPage.active && auth.isLoggedIn && !announcementPage.showingPageLoading
        refreshing: announcementPage.manualRefreshInProgress && announcementPage.listLoading
        onRefreshRequested: announcementPage.manualRefreshAnnouncements()
    }

    KeepFocusVisible {
        flickable: announcementScroll
    }

    PageLoadingOverlay {
        objectName: "announcementLoadingOverlay"
        active: announcementPage.showingPageLoading
    }

    FlashMessage {
        id: announcementFlash
        objectName: "announcementFlash"
        anchors.horizontalCenter: parent.horizontalCenter
        z: 80
    }
}
