import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// The password rules as the user types, each marked once the password meets it.
ColumnLayout {
    id: checklist
    property bool lengthValid: false
    property bool hasLetter: false
    property bool hasNumber: false
    property int minPasswordLength: 0
    property int maxPasswordLength: 0
    // The rules in one line, as the password field reads them out.
    readonly property string rulesText: [lengthRule.label, letterRule.label, numberRule.label].join(". ")

    Layout.fillWidth: true
    Layout.leftMargin: 2
    Layout.topMargin: 2
    Layout.bottomMargin: 4
    spacing: 5

    ChecklistRow {
        id: lengthRule
        objectName: "requirementLength"
        met: checklist.lengthValid
        label: Translations.format(Translations.t("password_requirement_length"),
                                   checklist.minPasswordLength, checklist.maxPasswordLength)
    }
    ChecklistRow {
        id: letterRule
        objectName: "requirementLetter"
        met: checklist.hasLetter
        label: Translations.t("password_requirement_letter")
    }
    ChecklistRow {
        id: numberRule
        objectName: "requirementNumber"
        met: checklist.hasNumber
        label: Translations.t("password_requirement_number")
    }
}
