import QtQuick
import QtQuick.Layouts
import appclient

// How the invitation reward works, with a fixed example of what a friend's spend earns.
ColumnLayout {
    id: helpSection
    objectName: "helpSection"


    spacing: 10

    RewardSectionTitle {
        text: Translations.t("invite_rewards_title")
    }

    StaticText {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        text: Translations.t("invite_rewards_body")
        textFormat: Text.PlainText
        color: Theme.mutedTextColor
        font.pixelSize: Theme.bodyFontSize
        lineHeight: 1.4
        wrapMode: Text.WordWrap
    }

    Rectangle {
        objectName: "inviteExampleCard"
        Layout.fillWidth: true
        Layout.topMargin: 6
        Layout.preferredHeight: 76
        radius: Theme.menuItemRadius
        color: Theme.hoverBackgroundColor

        Row {
            anchors.centerIn: parent
            spacing: 36

            ExampleFigure {
                caption: Translations.t("invite_rewards_example_friend")
                figure: "100"
                figureColor: Theme.textColor
            }
            // Decorative: the captions of the two figures say what leads to what.
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "→"
                textFormat: Text.PlainText
                font.pixelSize: 22
                color: Theme.mutedTextColor
            }
            ExampleFigure {
                caption: Translations.t("invite_rewards_example_you")
                figure: "15"
                figureColor: Theme.accentColor
            }
        }
    }

    component ExampleFigure: Column {
        property string caption: ""
        property string figure: ""
        property color figureColor: Theme.textColor

        width: 96
        spacing: 2

        StaticText {
            width: parent.width
            text: parent.caption
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            color: Theme.mutedTextColor
            font.pixelSize: Theme.metaFontSize
        }
        StaticText {
            width: parent.width
            height: 28
            text: parent.figure
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: parent.figureColor
            font.pixelSize: 22
            font.weight: Theme.strongFontWeight
        }
    }
}
