import QtQuick
import appclient

// The full-width action of a rewards section: accent fill, or a flat state colour
// (copied, refused) that stays the same under the pointer while it shows.
FilledButton {
    id: control

    // A colour that replaces the accent fill while set; "transparent" for none.
    property color stateColor: "transparent"
    readonly property bool stateShown: stateColor.a > 0

    fillColor: stateShown ? stateColor : Theme.accentColor
    hoverFillColor: stateShown ? stateColor : Theme.accentStrongColor
    pressedFillColor: hoverFillColor
    disabledFillColor: Theme.hoverBackgroundColor
    labelColor: enabled ? Theme.onAccentColor : Theme.subtleTextColor
}
