import QtQuick
import QtQuick.Templates as T
import appclient

// Gives the keyboard focus back to the control that held it when `popup` opened. A closing
// pop-up leaves the focus on the window itself; once it has closed, the control that opened
// it takes the focus again (with its ring when it had it), unless the focus has moved on to
// another control meanwhile or the control is gone, hidden or disabled.
QtObject {
    id: focusReturn

    property T.Popup popup: null
    // The control that held the focus as the pop-up opened.
    property Item opener: null
    property bool openerShowedRing: false

    function focusedItem() {
        const host = popup ? popup.parent : null
        return host && host.Window.window ? host.Window.window.activeFocusItem : null
    }

    function remember() {
        const item = focusedItem()
        opener = item && item.activeFocusOnTab ? item : null
        openerShowedRing = opener !== null && opener.visualFocus === true
    }

    function giveBack() {
        const item = focusedItem()
        const target = opener
        opener = null
        if (!target || !target.visible || !target.enabled || (item && item.activeFocusOnTab))
            return
        target.forceActiveFocus(openerShowedRing ? Qt.TabFocusReason : Qt.OtherFocusReason)
    }

    readonly property Connections popupWatch: Connections {
        target: focusReturn.popup
        function onAboutToShow() { focusReturn.remember() }
        function onClosed() { focusReturn.giveBack() }
    }
}
