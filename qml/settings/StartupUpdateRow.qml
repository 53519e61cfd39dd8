import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// The app updates row: the whole row and its switch both toggle whether updates are
// offered at start-up. Both always show the stored value.
Button {
    id: row

    // The stored value; `toggledTo` asks the owner to store a new one.
    property bool value: false
    property int rowHeight: 64
    property var backgroundFor: function (hovered, pressed) { return "transparent" }
    readonly property alias toggleSwitch: startupUpdatesSwitch

    signal toggledTo(bool checked)

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(rowHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    hoverEnabled: true
    checkable: true
    checked: value
    text: Translations.t("check_updates_startup")

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: value

    Keys.onReturnPressed: row.toggledTo(!row.value)
    Keys.onEnterPressed: row.toggledTo(!row.value)

    onToggled: {
        const wanted = checked
        checked = Qt.binding(function () { return row.value })
        row.toggledTo(wanted)
    }

    background: Rectangle {
        radius: Theme.menuItemRadius - 4
        color: row.backgroundFor(row.hovered || startupUpdatesSwitch.hovered, row.pressed || startupUpdatesSwitch.pressed)
        Behavior on color { ColorAnimation { duration: 120 } }
        FocusRing { control: row; cornerRadius: Theme.menuItemRadius - 4 }
    }

    contentItem: RowLayout {
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 42
            Layout.preferredHeight: 42
            Layout.alignment: Qt.AlignVCenter
            radius: 12
            color: Theme.hoverBackgroundColor

            AppIcon {
                anchors.centerIn: parent
                width: 20
                height: 20
                source: "qrc:/icons/refresh-cw.svg"
                tint: Theme.iconColor
            }
        }

        // The row's label: the row reads it out as its name.
        Text {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: row.text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Theme.bodyFontSize
            font.weight: Theme.bodyFontWeight
            color: Theme.textColor
        }

        Switch {
            id: startupUpdatesSwitch
            objectName: "startupUpdatesSwitch"
            Layout.alignment: Qt.AlignVCenter
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            padding: 0
            checked: row.value
            implicitWidth: 42
            implicitHeight: 24

            // The row is the check box on the accessibility bus; its switch is no second one inside it.
            Accessible.ignored: true

            onToggled: {
                const wanted = checked
                checked = Qt.binding(function () { return row.value })
                row.toggledTo(wanted)
            }

            indicator: Rectangle {
                id: track
                objectName: "startupUpdatesTrack"
                readonly property color fill: startupUpdatesSwitch.checked ? Theme.accentColor : Theme.switchOffTrackColor
                x: startupUpdatesSwitch.leftPadding
                y: (startupUpdatesSwitch.height - height) / 2
                width: 42
                height: 24
                radius: height / 2
                color: fill
                border.width: 1
                border.color: row.visualFocus ? Theme.accentStrongColor : fill

                Rectangle {
                    objectName: "startupUpdatesKnob"
                    width: 18
                    height: 18
                    radius: 9
                    y: 3
                    x: startupUpdatesSwitch.checked ? track.width - width - 3 : 3
                    color: "white"
                    Behavior on x { NumberAnimation { duration: 120 } }
                }
            }
            contentItem: Item {}
        }
    }

    HoverHandler {
        enabled: row.enabled
        cursorShape: Qt.PointingHandCursor
    }
}
