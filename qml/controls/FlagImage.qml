import QtQuick
import appclient

// A country's flag from the bundled pictures ("qrc:/flags/<code>.png") with a hairline
// edge. `available` is false while there is no such picture, so callers can show a globe.
Image {
    id: flag

    property string countryCode: ""
    readonly property bool available: source.toString() !== "" && status !== Image.Error

    width: 22
    height: 16
    source: countryCode !== "" ? "qrc:/flags/" + countryCode.toLowerCase() + ".png" : ""
    fillMode: Image.PreserveAspectFit
    sourceSize: Qt.size(Math.max(1, width) * 4, Math.max(1, height) * 4)
    smooth: true
    Accessible.role: Accessible.Graphic
    Accessible.name: countryCode.toUpperCase()

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Theme.hairlineColor
    }
}
