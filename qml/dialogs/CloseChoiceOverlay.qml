import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// Asked when the window is closed and no choice is remembered: to the tray or exit, and
// whether to remember it. Tab walks the close button, the two options, the box and OK; the
// arrows move between the options; Escape asks to dismiss it, as the close button does.
Popup {
    id: closeChoiceOverlay
    objectName: "closeChoiceOverlay"

    // "tray" or "exit": the option shown as chosen.
    property string selectedBehavior: "tray"
    property alias rememberChoice: rememberCloseChoice.checked
    signal behaviorChosen(string behavior)
    signal dismissRequested()
    signal applyRequested()
    // The popup's own item is what the accessibility bus shows as the dialog: it carries the title.
    readonly property AccessibleFace accessibleFace: AccessibleFace {
        target: closeChoiceOverlay.contentItem ? closeChoiceOverlay.contentItem.parent : null
        name: closeTitle.text
    }

    x: 0
    y: 0
    z: 100000
    focus: true
    modal: true
    padding: 0
    closePolicy: Popup.NoAutoClose

    FocusReturn { popup: closeChoiceOverlay }

    background: Rectangle {
        color: Theme.appBackgroundColor
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
        }
    }

    contentItem: Item {
        // Holds the focus while no control has it, so Escape works from the moment it opens.
        focus: true
        Keys.onEscapePressed: closeChoiceOverlay.dismissRequested()

        CardSurface {
            anchors.centerIn: parent
            width: Math.min(closeChoiceOverlay.width - 36, 344)
            height: closeColumn.implicitHeight + 36

            ColumnLayout {
                id: closeColumn
                anchors.fill: parent
                anchors.margins: 18
                spacing: 14

                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(36, closeTitle.implicitHeight)
                    StaticText {
                        heading: true
                        id: closeTitle
                        anchors.centerIn: parent
                        width: parent.width - 80
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        text: Translations.t("close_behavior")
                        color: Theme.textColor
                        font.pixelSize: Theme.emphasisFontSize
                        font.weight: Theme.emphasisFontWeight
                    }
                    IconButton {
                        objectName: "closeChoiceDismissButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 36
                        height: 36
                        accessibleName: Translations.t("close")
                        onClicked: closeChoiceOverlay.dismissRequested()
                    }
                }
                CloseOption {
                    id: minimizeToTrayOption
                    objectName: "minimizeToTrayOption"
                    text: Translations.t("minimize_to_tray")
                    selected: closeChoiceOverlay.selectedBehavior === "tray"
                    other: exitAppOption
                    onClicked: closeChoiceOverlay.behaviorChosen("tray")
                }
                CloseOption {
                    id: exitAppOption
                    objectName: "exitAppOption"
                    text: Translations.t("exit_application")
                    selected: closeChoiceOverlay.selectedBehavior === "exit"
                    other: minimizeToTrayOption
                    onClicked: closeChoiceOverlay.behaviorChosen("exit")
                }
                CheckBox {
                    id: rememberCloseChoice
                    objectName: "rememberCloseChoice"
                    Layout.fillWidth: true
                    Layout.topMargin: 2
                    checked: false
                    text: Translations.t("remember_close_choice")
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: text
                    Keys.onReturnPressed: rememberCloseChoice.toggleFromKeyboard()
                    Keys.onEnterPressed: rememberCloseChoice.toggleFromKeyboard()
                    function toggleFromKeyboard() {
                        toggle()
                        toggled()
                        clicked()
                    }
                    indicator: Rectangle {
                        x: 18
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        radius: 5
                        color: rememberCloseChoice.checked ? Theme.accentColor : Theme.contentBackgroundColor
                        border.width: 1
                        border.color: rememberCloseChoice.checked ? Theme.accentColor : Theme.selectionOutlineColor
                        FocusRing { control: rememberCloseChoice; cornerRadius: 5 }
                        AppIcon {
                            anchors.centerIn: parent
                            implicitWidth: 14
                            implicitHeight: 14
                            visible: rememberCloseChoice.checked
                            source: "qrc:/icons/check.svg"
                            tint: Theme.onAccentColor
                        }
                    }
                    // The check box's label: the check box reads it out as its name.
                    contentItem: Text {
                        leftPadding: 18 + 20 + 22 - rememberCloseChoice.leftPadding
                        text: rememberCloseChoice.text
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.mutedTextColor
                        font.pixelSize: Theme.bodyFontSize
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
                FilledButton {
                    id: closeChoiceOkButton
                    objectName: "closeChoiceOkButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    text: Translations.t("ok")
                    onClicked: closeChoiceOverlay.applyRequested()
                }
            }
        }
    }

    // One of the two choices, drawn as a radio button.
    component CloseOption: ItemDelegate {
        id: option
        property bool selected: false
        // The option the arrow keys move to.
        property Item other: null
        Layout.fillWidth: true
        Layout.preferredHeight: 44
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        KeyNavigation.up: other
        KeyNavigation.down: other
        KeyNavigation.left: other
        KeyNavigation.right: other
        Keys.onReturnPressed: option.clicked()
        Keys.onEnterPressed: option.clicked()
        Accessible.name: text
        AccessibleFace {
            target: option
            role: Accessible.RadioButton
            checked: option.selected
        }
        background: Rectangle {
            radius: Theme.menuItemRadius
            color: option.hovered || option.pressed ? Theme.hoverBackgroundColor : "transparent"
            Behavior on color { ColorAnimation { duration: 120 } }
            FocusRing { control: option; cornerRadius: Theme.menuItemRadius; anchors.margins: 0 }
        }
        contentItem: Item {
            Rectangle {
                id: ring
                objectName: "closeOptionMark"
                x: 12 - option.leftPadding
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                radius: 10
                color: Theme.contentBackgroundColor
                border.width: 2
                border.color: option.selected ? Theme.accentColor : Theme.selectionOutlineColor
                Rectangle {
                    anchors.centerIn: parent
                    width: 10
                    height: 10
                    radius: 5
                    color: Theme.accentColor
                    visible: option.selected
                }
            }
            // The option's label: the option reads it out as its name.
            Text {
                anchors.left: ring.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: option.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.bodyFontSize
                font.weight: option.selected ? Theme.emphasisFontWeight : Theme.bodyFontWeight
                color: option.selected ? Theme.accentColor : Theme.textColor
            }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
