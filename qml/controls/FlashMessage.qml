import QtQuick
import QtQuick.Layouts
import appclient

// Transient success/failure banner near the top of its parent; hides itself after displayDuration.
// The screen reader says its title and message as it shows, the focus staying where it is.
Item {
    id: flashMessage

    property string title: ""
    property string message: ""
    property bool success: true
    property int displayDuration: 2800
    property bool active: false

    readonly property color successBackground: Theme.darkMode ? "#15301f" : "#eaf7ee"
    readonly property color successBorder: Theme.darkMode ? "#3b6f4d" : "#bee0c8"
    readonly property color failureBackground: Theme.darkMode ? "#351b1f" : "#fdecec"
    readonly property color failureBorder: Theme.darkMode ? "#7a3a43" : "#f1b8b8"

    function show(isSuccess, titleText, messageText) {
        success = isSuccess
        title = titleText ? titleText : ""
        message = messageText ? messageText : ""
        active = true
        hideTimer.stop()
        hideTimer.start()
        flashNotice.announce()
    }
    function showSuccess(titleText, messageText) { show(true, titleText, messageText) }
    function showError(titleText, messageText) { show(false, titleText, messageText) }

    width: parent ? Math.min(parent.width - 32, 440) : 440
    height: flashCard.implicitHeight
    opacity: active ? 1.0 : 0.0
    y: active ? 16 : -height - 12
    visible: opacity > 0.01
    enabled: false

    Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
    Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

    LiveNotice {
        id: flashNotice
        objectName: "flashNotice"
        text: flashMessage.title
        description: flashMessage.message
    }

    Timer {
        id: hideTimer
        repeat: false
        interval: flashMessage.displayDuration
        onTriggered: flashMessage.active = false
    }

    Rectangle {
        id: flashCard
        objectName: "flashCard"
        // An alert, failure or success alike; the notice above says it.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: flashMessage.title
        Accessible.description: flashMessage.message
        width: parent.width
        implicitHeight: flashContent.implicitHeight + 22
        radius: Theme.menuItemRadius
        color: flashMessage.success ? flashMessage.successBackground : flashMessage.failureBackground
        border.width: 1
        border.color: flashMessage.success ? flashMessage.successBorder : flashMessage.failureBorder

        RowLayout {
            id: flashContent
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            Rectangle {
                objectName: "flashBadge"
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 1
                radius: 12
                color: flashMessage.success ? Theme.successColor : Theme.dangerColor

                AppIcon {
                    anchors.centerIn: parent
                    implicitWidth: 14
                    implicitHeight: 14
                    source: flashMessage.success ? "qrc:/icons/check.svg" : "qrc:/icons/close.svg"
                    tint: Theme.darkMode ? "#0b1322" : "#ffffff"
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                // The banner reads the title out as its name.
                Text {
                    objectName: "flashTitle"
                    Layout.fillWidth: true
                    text: flashMessage.title
                    textFormat: Text.PlainText
                    color: Theme.textColor
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                // The banner reads the message out as its description.
                Text {
                    objectName: "flashText"
                    Layout.fillWidth: true
                    visible: flashMessage.message !== ""
                    text: flashMessage.message
                    textFormat: Text.PlainText
                    color: Theme.mutedTextColor
                    font.pixelSize: Theme.metaFontSize
                    lineHeight: 1.25
                    wrapMode: Text.WordWrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
            }
        }
    }
}
