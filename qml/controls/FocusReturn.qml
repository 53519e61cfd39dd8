import QtQuick
import QtQuick.Templates as T
import appclient
import "values.js" as Values

// The keyboard focus of a pop-up (`popup`) or of an item that covers the window while
// `shown` (`overlay`), in and out. As it opens the focus moves to its first control, or to an
// overlay itself when it has none (a pop-up's own item takes the keys without telling the
// accessibility bus, so a screen reader would stay on the control below); one that puts the
// focus on a control of its own choice keeps it, and an overlay keeps the focus inside while
// it is shown. A closing pop-up leaves the focus on the window itself; once it has closed,
// the control that opened it takes the focus again (with its ring when it had it), or, when
// that is gone, hidden or disabled, the window's first control, unless the focus has moved on
// to another control meanwhile.
QtObject {
    id: focusReturn

    property T.Popup popup: null
    property Item overlay: null
    property bool shown: false
    // The control that held the focus as the pop-up opened.
    property Item opener: null
    property bool openerShowedRing: false

    // What holds the controls: the pop-up's own item, or the overlay.
    readonly property Item box: popup ? (popup.contentItem ? popup.contentItem.parent : null) : overlay
    readonly property var window: {
        const host = popup ? popup.parent : overlay
        return host ? host.Window.window : null
    }

    function focusedItem() {
        return window ? window.activeFocusItem : null
    }

    function remember() {
        const item = focusedItem()
        opener = item && item.activeFocusOnTab && !Values.isInside(item, box) ? item : null
        openerShowedRing = opener !== null && opener.visualFocus === true
    }

    function takeIn() {
        const open = popup ? popup.opened : shown
        if (!box || !open || (popup && !popup.activeFocus))
            return
        const item = focusedItem()
        if (item && item !== box && item.activeFocusOnTab && Values.isInside(item, box))
            return
        // A pop-up shown over an overlay (the window's notice over the version blocker) keeps
        // the focus it took.
        if (!popup && item && Values.isInside(item, overlay.T.Overlay.overlay))
            return
        if (!Values.focusFirstControl(box) && !popup)
            box.forceActiveFocus(Qt.OtherFocusReason)
    }

    function giveBack() {
        const item = focusedItem()
        const target = opener
        opener = null
        if (item && item.activeFocusOnTab && item.visible && item.enabled && !Values.isInside(item, box))
            return
        if (target && target.visible && target.enabled) {
            target.forceActiveFocus(openerShowedRing ? Qt.TabFocusReason : Qt.OtherFocusReason)
            return
        }
        const first = window ? window.contentItem.nextItemInFocusChain(true) : null
        if (first && first.activeFocusOnTab && !Values.isInside(first, box))
            first.forceActiveFocus(Qt.OtherFocusReason)
    }

    function followOverlay() {
        if (popup || !overlay)
            return
        if (shown) {
            remember()
            Qt.callLater(takeIn)
        } else {
            Qt.callLater(giveBack)
        }
    }
    onShownChanged: followOverlay()
    // An overlay may be shown from the start (the version blocker).
    Component.onCompleted: if (shown) followOverlay()

    readonly property Connections popupWatch: Connections {
        target: focusReturn.popup
        function onAboutToShow() { focusReturn.remember() }
        // Next turn: a pop-up's own onOpened may move the focus to the control it chooses.
        function onOpened() { Qt.callLater(focusReturn.takeIn) }
        function onClosed() { focusReturn.giveBack() }
    }

    // What is under a shown overlay never keeps the focus (a drawer closing under it gives
    // the focus back below).
    readonly property Connections overlayWatch: Connections {
        target: focusReturn.overlay && focusReturn.shown ? focusReturn.window : null
        function onActiveFocusItemChanged() {
            const item = focusReturn.focusedItem()
            if (!item || !Values.isInside(item, focusReturn.box))
                Qt.callLater(focusReturn.takeIn)
        }
    }
}
