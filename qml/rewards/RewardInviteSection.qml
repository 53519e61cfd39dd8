import QtQuick
import QtQuick.Layouts
import appclient

// The invite code: its panel and the button that copies it (or leads to the login page).
ColumnLayout {
    id: inviteSection
    objectName: "inviteSection"

    required property Item page
    readonly property bool signedIn: auth.isLoggedIn
    readonly property bool codeKnown: page.inviteCode !== ""

    spacing: 12

    RewardSectionTitle {
        objectName: "inviteTitle"
        text: Translations.t(inviteSection.signedIn ? "my_invite_code" : "please_login")
    }

    Rectangle {
        objectName: "invitePanel"
        Layout.fillWidth: true
        Layout.preferredHeight: 88
        radius: inviteSection.page.rowRadius
        color: Theme.hoverBackgroundColor

        StaticText {
            objectName: "inviteCodeText"
            anchors.centerIn: parent
            width: parent.width - 32
            visible: inviteSection.signedIn
            text: inviteSection.codeKnown ? inviteSection.page.inviteCode : Translations.t("invite_code_missing")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.pixelSize: inviteSection.codeKnown ? 26 : inviteSection.page.bodySize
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
            font.pixelSize: inviteSection.page.metaSize
            color: Theme.mutedTextColor
        }
    }

    RewardActionButton {
        objectName: "inviteActionButton"
        Layout.fillWidth: true
        Layout.preferredHeight: inviteSection.page.controlHeight
        enabled: !inviteSection.signedIn || inviteSection.codeKnown
        stateColor: inviteSection.page.inviteCopied ? Theme.successColor : "transparent"
        text: inviteSection.page.inviteCopied ? Translations.t("copied")
            : Translations.t(inviteSection.signedIn ? "share_invite_now" : "login_now")
        onClicked: {
            if (inviteSection.signedIn)
                inviteSection.page.copyInviteCode()
            else
                inviteSection.page.loginRequested()
        }
    }
}
