import QtQuick
import QtQuick.Controls
import QtTest
import appclient
import "../../qml/controls/values.js" as Values

// The two focus helpers every part shares: whether an item lies inside another, and the move
// of the keyboard focus to the first control inside a box that has just come up.
TestCase {
    id: testCase
    name: "FocusHelpers"
    width: 400
    height: 400
    visible: true
    when: windowShown

    // A control before the box, the box (a hidden and a disabled control first, then two that
    // take the focus) and a control after it; and an empty box between them.
    Component {
        id: hostComponent
        Column {
            property alias before: before
            property alias box: box
            property alias hidden: hidden
            property alias first: first
            property alias inner: inner
            property alias emptyBox: emptyBox
            property alias after: after
            width: 300
            OutlinedButton { id: before; text: "Before"; width: 100; height: 40 }
            Column {
                id: box
                width: 300
                OutlinedButton { id: hidden; text: "Hidden"; visible: false; width: 100; height: 40 }
                OutlinedButton { text: "Disabled"; enabled: false; width: 100; height: 40 }
                Item {
                    width: 300
                    height: 40
                    OutlinedButton { id: first; text: "First"; width: 100; height: 40 }
                }
                OutlinedButton { id: inner; text: "Second"; width: 100; height: 40 }
            }
            Column {
                id: emptyBox
                width: 300
                Text { text: "Nothing to focus" }
            }
            OutlinedButton { id: after; text: "After"; width: 100; height: 40 }
        }
    }

    Component {
        id: popupComponent
        Popup {
            property alias button: button
            contentItem: Column { OutlinedButton { id: button; text: "In the pop-up" } }
        }
    }

    function test_isInside_data() {
        return [
            { tag: "the item itself", item: "box", ancestor: "box", inside: true },
            { tag: "a child", item: "inner", ancestor: "box", inside: true },
            { tag: "a grandchild", item: "first", ancestor: "box", inside: true },
            { tag: "the parent is not inside its child", item: "box", ancestor: "inner", inside: false },
            { tag: "a sibling", item: "before", ancestor: "box", inside: false },
            { tag: "no item", item: "", ancestor: "box", inside: false },
            { tag: "no ancestor", item: "inner", ancestor: "", inside: false },
        ]
    }
    function test_isInside(data) {
        const host = createTemporaryObject(hostComponent, testCase)
        const pick = name => name === "" ? null : host[name]
        compare(Values.isInside(pick(data.item), pick(data.ancestor)), data.inside)
    }

    // A pop-up's controls lie inside its own item, which sits in the window's overlay, not
    // under the item that declares the pop-up.
    function test_isInsideAPopupItem() {
        const popup = createTemporaryObject(popupComponent, testCase)
        popup.open()
        tryCompare(popup, "opened", true)
        verify(Values.isInside(popup.button, popup.contentItem.parent))
        verify(!Values.isInside(popup.button, testCase))
    }

    // The first control that can take the focus, past hidden and disabled ones and into a
    // control's wrapper; a box with none leaves the focus where it was instead of handing it
    // to the next control of the window.
    function test_focusFirstControl() {
        const host = createTemporaryObject(hostComponent, testCase)
        host.before.forceActiveFocus()
        verify(Values.focusFirstControl(host.box))
        verify(host.first.activeFocus, "the first shown and enabled control")
        compare(testCase.Window.activeFocusItem, host.first)

        host.hidden.visible = true
        verify(Values.focusFirstControl(host.box, Qt.TabFocusReason))
        verify(host.hidden.activeFocus, "shown now, it comes first")
        compare(host.hidden.focusReason, Qt.TabFocusReason)

        host.before.forceActiveFocus()
        verify(!Values.focusFirstControl(host.emptyBox))
        verify(host.before.activeFocus, "nothing inside: the focus stays")
        verify(!host.after.activeFocus)
        verify(!Values.focusFirstControl(null))
    }
}
