pragma Singleton
import QtQuick
import Qt.labs.settings

// Design tokens of the interface. darkMode persists in Qt's default settings store
// (group "Theme"), not in the INI file the backend uses.
QtObject {
    id: theme
    property bool darkMode: themeSettings.darkMode

    property Settings themeSettings: Settings {
        category: "Theme"
        property bool darkMode: false
    }

    onDarkModeChanged: themeSettings.darkMode = darkMode

    readonly property color accentColor: darkMode ? "#7cb6ff" : "#1565c0"
    readonly property color accentStrongColor: darkMode ? "#9cc8ff" : "#0d4ea0"
    readonly property color textColor: darkMode ? "#f3f7ff" : "#171717"
    // Secondary text: at least 4.5:1 on the page, cards, dialogs and selected or hovered rows.
    readonly property color mutedTextColor: darkMode ? "#90a2be" : "#626b79"
    readonly property color subtleTextColor: darkMode ? "#5d6f8d" : "#9aa6b5"
    readonly property color iconColor: darkMode ? "#f3f7ff" : "#3a4555"
    readonly property color iconDisabledColor: darkMode ? "#4f617c" : "#b2bcc8"
    readonly property color appBackgroundColor: darkMode ? "#181818" : "#eef2f8"
    readonly property color contentBackgroundColor: darkMode ? "#181818" : "#ffffff"
    readonly property color surfaceColor: darkMode ? "#222222" : "#ffffff"
    readonly property color elevatedSurfaceColor: darkMode ? "#2b2b2b" : "#ffffff"
    readonly property color dividerColor: darkMode ? "#343434" : "#d0d0d0"
    // The outline of an unselected radio or check box: at least 3:1 against every surface
    // such a mark is drawn on (cards, dialogs, rows under the pointer, the mark's own fill).
    readonly property color selectionOutlineColor: darkMode ? "#75849a" : "#7a8594"
    // The track of a switch that is off, the only thing that shows the control: the same 3:1.
    readonly property color switchOffTrackColor: selectionOutlineColor
    readonly property color hairlineColor: darkMode ? Qt.rgba(1, 1, 1, 0.18) : Qt.rgba(0, 0, 0, 0.12)
    readonly property color activeBackgroundColor: darkMode ? "#2a394d" : "#e3edf8"
    readonly property color hoverBackgroundColor: darkMode ? "#202833" : "#eef4fb"
    readonly property color authShellColor: contentBackgroundColor
    readonly property color authTextColor: darkMode ? textColor : "#162132"
    readonly property color authMutedTextColor: darkMode ? "#a3a3a3" : "#66768f"
    // Placeholders are read as text: 4.5:1 on the field's fill.
    readonly property color authPlaceholderColor: darkMode ? "#929292" : "#63758d"
    readonly property color authFieldFillColor: darkMode ? elevatedSurfaceColor : "#f7faff"
    readonly property color authFieldDisabledFillColor: darkMode ? "#1f1f1f" : "#f0f3f8"
    // A field's boundary: 3:1 against the page around it.
    readonly property color authFieldBorderColor: darkMode ? "#646464" : "#8d95a2"
    readonly property color authDividerColor: darkMode ? dividerColor : "#e5ebf4"
    // The filled button carries authButtonTextColor at 4.5:1 in every state, each state darker
    // than the one before.
    readonly property color authAccentColor: "#0f71f1"
    // Links and met rules on the page: lighter on the dark page so they keep 4.5:1.
    readonly property color authAccentStrongColor: darkMode ? "#668bff" : "#1f5fd5"
    readonly property color authAccentHoverColor: "#0062e3"
    readonly property color authAccentPressedColor: "#1a57c6"
    readonly property color authButtonDisabledColor: darkMode ? "#3a3a3a" : "#b9c7de"
    readonly property color authButtonTextColor: "#ffffff"
    // The authentication pages' field labels.
    readonly property int authLabelFontSize: 13
    readonly property color authErrorBackgroundColor: darkMode ? "#35191c" : "#fff3f2"
    readonly property color authErrorBorderColor: darkMode ? "#7a3b43" : "#f1c5c0"
    readonly property color authErrorTextColor: darkMode ? "#ffb0ad" : "#bf4b41"
    readonly property color authSuccessBackgroundColor: darkMode ? "#15301f" : "#eaf7ee"
    readonly property color authSuccessBorderColor: darkMode ? "#3b6f4d" : "#bee0c8"
    readonly property color authSuccessTextColor: darkMode ? "#9ad9af" : "#2c7a3f"
    readonly property color dangerColor: darkMode ? "#ff8a8a" : "#d23030"
    // Used as text on cards and as the fill under onAccentColor: 4.5:1 both ways.
    readonly property color successColor: darkMode ? "#5fd3a0" : "#00866d"
    // Text and icons drawn on an accent fill. A binding written straight on this property
    // reads as black from the compiled singleton under Qt 6.4, so it is an alias.
    readonly property alias onAccentColor: accentFill.textColor
    property QtObject accentFill: QtObject {
        id: accentFill
        readonly property color textColor: theme.darkMode ? "#0b1322" : "#ffffff"
    }

    readonly property int menuItemRadius: 14
    readonly property int menuItemHeight: 52
    readonly property int metaFontSize: 12
    readonly property int bodyFontSize: 15
    readonly property int emphasisFontSize: 16
    readonly property int sectionFontSize: 15
    readonly property int captionFontSize: 12

    readonly property int bodyFontWeight: Font.Normal
    readonly property int emphasisFontWeight: Font.Medium
    readonly property int strongFontWeight: Font.DemiBold

    // Picks the current mode's colour of a server-supplied display record, else fallback.
    function presentationColor(presentation, fallback) {
        const colors = presentation && presentation.color ? presentation.color : ({})
        const value = darkMode ? colors.dark : colors.light
        return value ? value : fallback
    }

    // The contrast ratio of two colours or colour names (WCAG 2.1), from 1:1 to 21:1.
    function contrastRatio(first, second) {
        function channel(value) {
            return value <= 0.03928 ? value / 12.92 : Math.pow((value + 0.055) / 1.055, 2.4)
        }
        function luminance(colour) {
            return 0.2126 * channel(colour.r) + 0.7152 * channel(colour.g) + 0.0722 * channel(colour.b)
        }
        // Qt.darker by 1 turns a colour's name (a presentation record holds names) into a colour.
        const a = luminance(Qt.darker(first, 1))
        const b = luminance(Qt.darker(second, 1))
        return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)
    }

    // A colour from outside (a panel's presentation record) drawn as text on `background`: kept
    // where it reaches 4.5:1 there, else `fallback`, a token that does.
    function readableTextColor(colour, background, fallback) {
        return contrastRatio(colour, background) >= 4.5 ? colour : fallback
    }

    // A list row's fill: the active one stands out, a hovered or pressed one is tinted.
    function rowBackground(isActive, isHovered, isDown) {
        return isActive ? activeBackgroundColor : (isDown || isHovered) ? hoverBackgroundColor : "transparent"
    }

    // ---- Focus ring ----
    // The ring around the control that holds keyboard focus: an outer band that stands out at
    // 3:1 at least from every page and surface, and an inner band in the page colour between
    // it and the control, which stands out from every filled button (accent, danger, the
    // sign-in views' accent) just as much. One colour could not do both in the dark palette,
    // whose light accent fill sits between the page and the text in luminance.
    readonly property color focusRingColor: darkMode ? "#f3f7ff" : "#171717"
    readonly property color focusRingGapColor: darkMode ? "#181818" : "#ffffff"
}
