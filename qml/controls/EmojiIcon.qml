import QtQuick
import appclient

// One emoji glyph centred on its visible ink rather than on the font's line box.
Item {
    id: emojiIcon

    property alias text: glyph.text
    property alias font: glyph.font
    property alias color: glyph.color
    readonly property int textFormat: Text.PlainText

    implicitWidth: glyph.font.pixelSize + 4
    implicitHeight: glyph.font.pixelSize + 4

    TextMetrics {
        id: glyphMetrics
        font: glyph.font
        text: glyph.text
        renderType: glyph.renderType
    }

    // Decorative: the emoji stands beside the text that names what it shows.
    Text {
        id: glyph
        objectName: "glyph"
        textFormat: Text.PlainText
        renderType: Text.NativeRendering
        font.pixelSize: 16
        // Drawn by the platform's rasteriser, with the platform's hinting (the application
        // font turns hinting off for the distance-field text).
        font.hintingPreference: Font.PreferDefaultHinting
        x: (emojiIcon.width - glyphMetrics.tightBoundingRect.width) / 2 - glyphMetrics.tightBoundingRect.x
        y: (emojiIcon.height - glyphMetrics.tightBoundingRect.height) / 2 - glyphMetrics.tightBoundingRect.y
           - glyph.baselineOffset + 1
    }
}
