import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

Button {
    id: link
    property color mutedColor: Theme.mutedTextColor

    Layout.fillWidth: true
    Layout.preferredHeight: 40
    padding: 0
    hoverEnabled: true
    enabled: !auth.isLoading
    Accessible.role: Accessible.Button
    Accessible.name: text

    Keys.onReturnPressed: link.clicked()
    Keys.onEnterPressed: link.clicked()

    HoverHandler {
        cursorShape: link.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    background: Rectangle {
        radius: 14
        color: link.pressed || link.hovered ? Theme.hoverBackgroundColor : "transparent"
        FocusRing { control: link; cornerRadius: 14; anchors.margins: 0 }
    }

    // The link's label: the link reads it out as its name.
    contentItem: Text {
        objectName: "linkLabel"
        text: link.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        color: link.enabled ? Theme.authAccentStrongColor : link.mutedColor
        font.pixelSize: Theme.authLabelFontSize
        font.weight: Theme.bodyFontWeight
    }
}
