import QtQuick
import QtQuick.Controls
import appclient

// Dims the window (or only its parent), spins a busy indicator and swallows pointer input.
Item {
    id: loadingOverlay

    property bool active: false
    property color backgroundColor: Theme.contentBackgroundColor
    property bool coverWindow: true
    // False keeps the layer off screen while the overlay still counts as active.
    property bool layerShown: true
    readonly property Item overlayParent: coverWindow && Window.window ? Window.window.contentItem : parent

    z: 95

    Item {
        id: overlayLayer
        objectName: "overlayLayer"
        parent: loadingOverlay.overlayParent
        anchors.fill: parent
        visible: loadingOverlay.active && loadingOverlay.layerShown
        z: loadingOverlay.z

        Rectangle {
            anchors.fill: parent
            color: loadingOverlay.backgroundColor
            opacity: Theme.darkMode ? 0.56 : 0.62
        }

        MouseArea {
            anchors.fill: parent
            enabled: overlayLayer.visible
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
            Accessible.role: Accessible.Pane
            Accessible.name: Translations.t("loading")
        }

        SteppedBusyIndicator {
            anchors.centerIn: parent
            width: 72
            height: 72
            running: overlayLayer.visible
            palette.dark: Theme.accentColor
        }
    }
}
