import QtQuick
import QtQuick.Layouts
import appclient

// The invite code: its panel and the button that copies it (or leads to the login page).
ColumnLayout {
    id: inviteSection
    objectName: "inviteSection"

    property string inviteCode: ""
    // The code was just copied: the button says so for a moment.
    property bool copied: false
    property int controlHeight: 48
    readonly property bool signedIn: auth.isLoggedIn
    readonly property bool codeKnown: inviteCode !== ""

    signal copyRequested()
    signal loginRequested()

    spacing: 12

    RewardSectionTitle {
        objectName: "inviteTitle"
        text: Translations.t(inviteSection.signedIn ? "my_invite_code" : "please_login")
    }

    Rectangle {
        objectName: "invitePanel"
        Layout.fillWidth: true
        Layout.preferredHeight: 88
        radius: Theme.menuItemRadius
        color: Theme.hoverBackgroundColor

        StaticText {
            objectName: "inviteCodeText"
            anchors.centerIn: parent
            width: parent.width - 32
            visible: inviteSection.signedIn
            text: inviteSection.codeKnown ? inviteSection.inviteCode : Translations.t("invite_code_missing")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.pixelSize: inviteSection.codeKnown ? 26 : Theme.bodyFontSize
            font.weight: inviteSection.codeKnown ? Theme.strongFontWeight : Theme.bodyFontWeight
            color: inviteSection.codeKnown ? Theme.textColor : Theme.mutedTextColor
        }
        StaticText {
            objectName: "inviteLoginHint"
            anchors.centerIn: parent
            width: parent.width - 32
            visible: !inviteSection.signedIn
            text: Translations.t("reward_login_hint")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.pixelSize: Theme.metaFontSize
            color: Theme.mutedTextColor
        }
    }

    RewardActionButton {
        objectName: "inviteActionButton"
        Layout.fillWidth: true
        Layout.preferredHeight: inviteSection.controlHeight
        enabled: !inviteSection.signedIn || inviteSection.codeKnown
        stateColor: inviteSection.copied ? Theme.successColor : "transparent"
        text: inviteSection.copied ? Translations.t("copied")
            : Translations.t(inviteSection.signedIn ? "share_invite_now" : "login_now")
        onClicked: {
            if (inviteSection.signedIn)
                inviteSection.copyRequested()
            else
                inviteSection.loginRequested()
        }
    }
}
