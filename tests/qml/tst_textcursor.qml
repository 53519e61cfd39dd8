import QtQuick
import QtQuick.Controls
import QtTest
import appclient

TestCase {
    id: testCase
    name: "TextCursor"
    width: 440
    height: 300
    visible: true
    when: windowShown

    Component { id: authTextField; AuthTextField {} }
    Component { id: authPasswordField; AuthPasswordField {} }
    Component { id: phoneInput; PhoneInput { width: 300 } }

    Component {
        id: pageComponent
        FocusScope { width: 300; height: 60; AuthTextField {} }
    }
    Component { id: cursorBlinks; SignalSpy { signalName: "blinkPhaseShownChanged" } }

    TextField { id: otherField; y: 200; width: 200 }

    function cursorOf(field) {
        for (let i = 0; i < field.children.length; ++i) {
            if (field.children[i].objectName === "textCursor")
                return field.children[i]
        }
        return null
    }

    function fieldOf(row) {
        const made = createTemporaryObject(row.component, testCase, { width: 300 })
        verify(made, row.tag)
        return row.phone ? made.field : made
    }

    // Stays shown without a break for `duration` ms.
    function verifyHeldStill(cursor, duration, message) {
        const until = Date.now() + duration
        while (Date.now() < until) {
            verify(cursor.visible, message)
            wait(25)
        }
    }

    function test_blinkHoldsStillWhenIdle_data() {
        return [
            { tag: "text field", component: authTextField, phone: false },
            { tag: "password field", component: authPasswordField, phone: false },
            { tag: "phone digits", component: phoneInput, phone: true }
        ]
    }

    function test_blinkHoldsStillWhenIdle(row) {
        const field = fieldOf(row)
        field.forceActiveFocus()
        const cursor = cursorOf(field)
        verify(cursor, "the field draws its cursor with the shared delegate")
        compare(cursor.width, field.cursorRectangle.width)
        compare(cursor.color, field.color)
        cursor.blinkIdleTimeout = 1200
        verify(cursor.visible, "shown at once on focus")
        tryCompare(cursor, "visible", false, 1000, "blinks while input is recent")
        tryCompare(cursor, "visible", true, 1000)
        wait(400)
        verifyHeldStill(cursor, 1500, "shown and still once idle")

        keyClick(Qt.Key_1)
        verify(cursor.visible, "shown at once on input")
        tryCompare(cursor, "visible", false, 1000, "blinks again after input")

        otherField.forceActiveFocus()
        verify(!cursor.visible, "no cursor without the focus")
        wait(700)
        verify(!cursor.visible, "and none coming back while unfocused")
        field.forceActiveFocus()
        verify(cursor.visible, "shown at once when the focus comes back")
        tryCompare(cursor, "visible", false, 1000, "blinking again with the focus back")
    }

    // A page that is not shown may keep the focus in its field: the field's cursor does not
    // blink there, unseen, redrawing the window.
    function test_noBlinkWhileTheFieldIsHidden() {
        const page = createTemporaryObject(pageComponent, testCase)
        const field = page.children[0]
        field.forceActiveFocus()
        const cursor = cursorOf(field)
        page.visible = false
        verify(field.activeFocus, "the hidden page keeps the focus")
        const blinks = cursorBlinks.createObject(testCase, { target: cursor })
        wait(1300)
        compare(blinks.count, 0, "no blinking while hidden")
        page.visible = true
        verify(cursor.visible, "shown at once with the page")
        tryCompare(cursor, "visible", false, 1000, "and blinking")
        blinks.destroy()
    }
}
