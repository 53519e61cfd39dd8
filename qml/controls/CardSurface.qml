import QtQuick
import appclient

// The raised card every dialog draws on.
Rectangle {
    radius: Theme.menuItemRadius
    color: Theme.elevatedSurfaceColor
    border.width: 1
    border.color: Theme.hairlineColor
}
