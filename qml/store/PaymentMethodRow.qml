import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient
import "../controls/values.js" as Values

// One payment method of the checkout: the method's icon (or its glyph while there is no
// icon to show), its title and, when selected, a check mark.
Button {
    id: row

    property string title: ""
    property string glyph: ""
    property string iconUrl: ""
    property bool selected: false
    property color backgroundColor: "transparent"
    property real cornerRadius: Theme.menuItemRadius
    property int textSize: Theme.bodyFontSize
    // The payment methods of the checkout are one radio group.
    property var radioGroup: parent

    leftPadding: 12
    rightPadding: 16
    hoverEnabled: true
    Accessible.name: title
    AccessibleFace {
        target: row
        role: Accessible.RadioButton
        checked: row.selected
    }
    Keys.onPressed: function (event) { event.accepted = Values.moveInRadioGroup(row, event.key) }
    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()

    background: Rectangle {
        radius: row.cornerRadius
        color: row.backgroundColor
        FocusRing { control: row; cornerRadius: row.cornerRadius }
    }

    contentItem: RowLayout {
        spacing: 14

        Item {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            Layout.alignment: Qt.AlignVCenter

            Image {
                id: methodIcon
                objectName: "paymentIcon"
                anchors.fill: parent
                anchors.margins: 2
                source: row.iconUrl
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                cache: true
                sourceSize.width: 64
                sourceSize.height: 64
                visible: row.iconUrl !== "" && status === Image.Ready
            }
            // Decorative: the method's glyph, beside its title.
            Text {
                objectName: "paymentGlyph"
                anchors.centerIn: parent
                visible: !methodIcon.visible
                text: row.glyph
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Theme.emphasisFontWeight
                color: row.selected ? Theme.accentColor : Theme.mutedTextColor
            }
        }

        // The method's title: the row reads it out as its name.
        Text {
            objectName: "paymentTitle"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: row.title
            textFormat: Text.PlainText
            font.pixelSize: row.textSize
            font.weight: row.selected ? Theme.emphasisFontWeight : Theme.bodyFontWeight
            color: row.selected ? Theme.accentColor : Theme.textColor
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }

        AppIcon {
            objectName: "paymentCheck"
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Layout.alignment: Qt.AlignVCenter
            visible: row.selected
            source: "qrc:/icons/check.svg"
            tint: Theme.accentColor
        }
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
