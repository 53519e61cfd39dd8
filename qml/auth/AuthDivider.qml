import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// A hairline between sections of an authentication form.
Rectangle {
    Layout.fillWidth: true
    Layout.preferredHeight: 1
    implicitHeight: 1
    color: Theme.authDividerColor
}
