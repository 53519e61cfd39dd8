import QtQuick
import appclient
import QtQuick.Controls

// The secondary action beside a FilledButton: surface fill, hairline border, body text.
// `tonal` draws it in the accent instead, filled with the accent under the pointer.
Button {
    id: control

    property bool tonal: false
    readonly property bool lit: tonal && (hovered || down)
    property color labelColor: lit ? Theme.onAccentColor : tonal ? Theme.accentColor : Theme.textColor
    property real cornerRadius: Theme.menuItemRadius
    property int fontPixelSize: Theme.bodyFontSize

    hoverEnabled: enabled
    opacity: enabled ? 1.0 : 0.55
    Accessible.role: Accessible.Button
    Accessible.name: text

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    background: Rectangle {
        radius: control.cornerRadius
        color: control.tonal ? (control.down ? Theme.accentStrongColor : control.hovered ? Theme.accentColor
                                                                          : Theme.hoverBackgroundColor)
             : control.hovered || control.down ? Theme.hoverBackgroundColor : Theme.surfaceColor
        border.width: 1
        border.color: control.lit ? Theme.accentColor : control.tonal ? Theme.dividerColor : Theme.hairlineColor
        Behavior on color { ColorAnimation { duration: 120 } }
        FocusRing { control: control; cornerRadius: control.cornerRadius }
    }

    // The button's label: the button reads it out as its name.
    contentItem: Text {
        objectName: "buttonLabel"
        text: control.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.pixelSize: control.fontPixelSize
        font.weight: Theme.emphasisFontWeight
        color: control.labelColor
        Behavior on color { enabled: control.tonal; ColorAnimation { duration: 120 } }
    }

    HoverHandler {
        enabled: control.enabled
        cursorShape: Qt.PointingHandCursor
    }
}
