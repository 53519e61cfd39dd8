import QtQuick

// The content shell hosted by the root window.
Item {
    id: mainContent

    // False while something (the store's payment overlay) must not be covered by a pop-up.
    property bool canShowStartupAnnouncement: true

    signal showMessage(string title, string text)
    signal announcementSelected(var item)
    signal updateRequested()

    Rectangle {
        anchors.fill: parent
        color: Theme.contentBackgroundColor
    }
}
