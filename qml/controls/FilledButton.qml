import QtQuick
import appclient
import QtQuick.Controls
import QtQuick.Layouts

// The accent-filled action button. `busy` shows a spinner before the label; `destructive`
// fills it with the danger colour. The fill colours can be replaced for a view with its own
// accent (the sign-in views).
Button {
    id: control

    property bool busy: false
    property bool destructive: false
    property color fillColor: destructive ? Theme.dangerColor : Theme.accentColor
    property color hoverFillColor: destructive ? Qt.darker(Theme.dangerColor, 1.1) : Theme.accentStrongColor
    property color pressedFillColor: hoverFillColor
    property color disabledFillColor: Theme.authButtonDisabledColor
    property color labelColor: Theme.onAccentColor
    property real cornerRadius: Theme.menuItemRadius
    property int fontPixelSize: Theme.bodyFontSize
    property bool animateColor: true

    hoverEnabled: enabled
    Accessible.role: Accessible.Button
    Accessible.name: text

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    background: Rectangle {
        radius: control.cornerRadius
        color: !control.enabled ? control.disabledFillColor
             : control.down ? control.pressedFillColor
             : control.hovered ? control.hoverFillColor
             : control.fillColor
        Behavior on color { enabled: control.animateColor; ColorAnimation { duration: 120 } }
        FocusRing { control: control; cornerRadius: control.cornerRadius }
    }

    contentItem: RowLayout {
        spacing: 10

        BusyIndicator {
            objectName: "busyIndicator"
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Layout.alignment: Qt.AlignVCenter
            visible: control.busy
            running: control.busy && control.visible
            // The Basic style insets its drawing by 6 px and draws in palette.dark, which
            // would leave a 6 px speck that vanishes on the disabled fill.
            padding: 0
            palette.dark: control.labelColor
        }

        // The button's label: the button reads it out as its name.
        Text {
            objectName: "buttonLabel"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: control.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: control.labelColor
            font.pixelSize: control.fontPixelSize
            font.weight: Theme.emphasisFontWeight
        }
    }

    HoverHandler {
        enabled: control.enabled
        cursorShape: Qt.PointingHandCursor
    }
}
