import QtQuick
import QtTest
import appclient

TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown

    Component {
        id: mainComponent
        Main {}
    }

    function test_opensWithTheDisplayName() {
        const window = createTemporaryObject(mainComponent, testCase)
        verify(window !== null, "Main loads from the module")
        compare(window.title, appInfo.name)
        verify(window.visible)
    }
}
