import QtQuick
import QtQuick.Controls
import QtTest
import appclient

// Every radio group of the module takes the arrow keys: Down and Right move the focus to the
// next choice, Up and Left to the previous one, round the group's ends, never out of the group
// and never choosing; Space then chooses the focused one.
TestCase {
    id: testCase
    name: "RadioGroups"
    width: 480
    height: 700
    visible: true
    when: windowShown

    // Each host: a control before the group, the group's three choices and a control after it;
    // `chooser` is the object whose `signalName` reports a choice.
    Component {
        id: settingsGroup
        Column {
            width: 400
            readonly property var choices: [one, two, three]
            readonly property var chooser: two
            readonly property string signalName: "clicked"
            OutlinedButton { text: "Before"; width: 100; height: 40 }
            Column {
                width: 400
                SettingsOptionRow { id: one; text: "One" }
                SettingsOptionRow { id: two; text: "Two" }
                SettingsOptionRow { id: three; text: "Three"; selected: true }
            }
            OutlinedButton { text: "After"; width: 100; height: 40 }
        }
    }
    Component {
        id: planGroup
        Column {
            width: 400
            readonly property var choices: [one, two, three]
            readonly property var chooser: two
            readonly property string signalName: "chosen"
            OutlinedButton { text: "Before"; width: 100; height: 40 }
            Column {
                width: 400
                StorePlanOptionRow { id: one; width: 400; height: 60; option: ({ label: "1 Month", subscribe_id: 1, quantity: 1 }); selected: true }
                StorePlanOptionRow { id: two; width: 400; height: 60; option: ({ label: "3 Months", subscribe_id: 1, quantity: 3 }) }
                StorePlanOptionRow { id: three; width: 400; height: 60; option: ({ label: "1 Year", subscribe_id: 1, quantity: 12 }) }
            }
            OutlinedButton { text: "After"; width: 100; height: 40 }
        }
    }
    Component {
        id: planTabGroup
        Column {
            width: 400
            readonly property var choices: [0, 1, 2].map(function (i) {
                return testCase.allNamed(catalog, "storePlanTab-group:" + i)[0]
            })
            readonly property var chooser: catalog
            readonly property string signalName: "groupChosen"
            OutlinedButton { text: "Before"; width: 100; height: 40 }
            StoreCatalogView {
                id: catalog
                width: 400
                groups: [0, 1, 2].map(function (i) { return { id: "group:" + i, label: "Group " + i, emoji: "", plans: [] } })
                selectedGroupId: "group:0"
            }
        }
    }
    Component {
        id: paymentGroup
        Column {
            width: 400
            readonly property var choices: [one, two, three]
            readonly property var chooser: two
            readonly property string signalName: "clicked"
            OutlinedButton { text: "Before"; width: 100; height: 40 }
            Column {
                width: 400
                PaymentMethodRow { id: one; width: 400; height: 52; title: "Balance"; selected: true }
                PaymentMethodRow { id: two; width: 400; height: 52; title: "Card" }
                PaymentMethodRow { id: three; width: 400; height: 52; title: "Wallet" }
            }
            OutlinedButton { text: "After"; width: 100; height: 40 }
        }
    }
    Component {
        id: redemptionGroup
        Column {
            width: 400
            readonly property var choices: testCase.allNamed(section, "optionButton")
            readonly property var chooser: section
            readonly property string signalName: "optionChosen"
            OutlinedButton { text: "Before"; width: 100; height: 40 }
            RewardPointsSection {
                id: section
                width: 400
                pointsText: "120.00"
                options: [{ label: "1 mo", cost: "15" }, { label: "3 mo", cost: "40" }, { label: "1 yr", cost: "150" }]
            }
        }
    }

    function allNamed(item, name) {
        const found = []
        const visit = function (node) {
            if (node.objectName === name)
                found.push(node)
            for (let i = 0; i < node.children.length; ++i)
                visit(node.children[i])
        }
        visit(item)
        return found
    }

    Component { id: spyComponent; SignalSpy {} }

    function init() {
        auth.isLoggedIn = true
    }

    function test_arrowsMoveWithinTheGroup_data() {
        return [
            { tag: "settings options", component: settingsGroup, role: Accessible.RadioButton },
            // Space on a plan's duration goes on to the purchase: a button, moved between alike.
            { tag: "store plan options", component: planGroup, role: Accessible.Button },
            // The store's plan groups, one tab each, the shown one checked.
            { tag: "store plan tabs", component: planTabGroup, role: Accessible.RadioButton },
            { tag: "payment methods", component: paymentGroup, role: Accessible.RadioButton },
            { tag: "redemption options", component: redemptionGroup, role: Accessible.RadioButton }
        ]
    }
    function test_arrowsMoveWithinTheGroup(data) {
        const host = createTemporaryObject(data.component, testCase)
        const choices = host.choices
        compare(choices.length, 3)
        for (const choice of choices)
            compare(choice.Accessible.role, data.role)
        const spy = createTemporaryObject(spyComponent, testCase, { target: host.chooser, signalName: host.signalName })
        choices[0].forceActiveFocus(Qt.TabFocusReason)
        verify(choices[0].activeFocus)
        // Down, Right, Down round the end, Up round the start, Left.
        const steps = [[Qt.Key_Down, 1], [Qt.Key_Right, 2], [Qt.Key_Down, 0], [Qt.Key_Up, 2], [Qt.Key_Left, 1]]
        for (const [key, expected] of steps) {
            keyClick(key)
            verify(choices[expected].activeFocus, "after key " + key + " the focus is on choice " + expected)
        }
        compare(spy.count, 0, "an arrow only moves the focus")
        keyClick(Qt.Key_Space)
        compare(spy.count, 1, "Space chooses the focused choice")
    }

    function test_redemptionOptionIsCheckedOnceChosen() {
        const host = createTemporaryObject(redemptionGroup, testCase)
        const choices = host.choices
        verify(choices[0].Accessible.checked)
        verify(!choices[2].Accessible.checked)
        verify(choices[2].activeFocusOnTab, "the options take Tab")
        choices[2].forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        verify(choices[2].Accessible.checked)
        verify(!choices[0].Accessible.checked)
        compare(host.chooser.chosenIndex, 2)
    }
}
