import QtQuick
import appclient
import "values.js" as Values

// Scrolls `flickable` so that the control with keyboard focus inside it stays in view
// while the user moves through the page with Tab.
Item {
    id: keepFocusVisible

    property Flickable flickable: null
    property real margin: 12

    function reveal() {
        const window = keepFocusVisible.Window.window
        const item = window ? window.activeFocusItem : null
        if (!flickable || !flickable.visible || !item || !Values.isInside(item, flickable.contentItem))
            return
        const top = item.mapToItem(flickable.contentItem, 0, 0).y
        const bottom = top + item.height
        // A list view's content can start above 0 (its header): originY is where it starts.
        const minY = flickable.originY
        const maxY = Math.max(minY, minY + flickable.contentHeight - flickable.height)
        if (top - margin < flickable.contentY)
            flickable.contentY = Math.max(minY, top - margin)
        else if (bottom + margin > flickable.contentY + flickable.height)
            flickable.contentY = Math.min(maxY, bottom + margin - flickable.height)
    }

    Connections {
        target: keepFocusVisible.Window.window
        function onActiveFocusItemChanged() { keepFocusVisible.reveal() }
    }
}
