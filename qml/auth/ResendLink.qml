import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// "Resend in %1s" while the cooldown runs, then "Resend Code" and clickable. The text
// is the link's label: its pointer area reads it out as its name.
Text {
    id: resend
    required property int cooldown
    readonly property bool active: cooldown === 0 && !auth.isLoading
    signal activated()

    Layout.alignment: Qt.AlignRight
    text: cooldown > 0 ? Translations.format(Translations.t("resend_in"), cooldown) : Translations.t("resend_code")
    color: active ? Theme.authAccentStrongColor : Theme.authMutedTextColor
    font.pixelSize: Theme.authLabelFontSize
    font.weight: Theme.bodyFontWeight

    PressArea {
        id: resendArea
        objectName: "resendArea"
        anchors.fill: parent
        enabled: resend.active
        cursorShape: resend.active ? Qt.PointingHandCursor : Qt.ArrowCursor
        Accessible.role: Accessible.Link
        Accessible.name: resend.text
        onActivated: resend.activated()
    }
    FocusRing {
        control: resendArea
        cornerRadius: 4
    }
}
