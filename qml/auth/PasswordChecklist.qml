import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient

// The password rules as the user types; `view` is the registration or reset view.
ColumnLayout {
    id: checklist
    required property Item view

    Layout.fillWidth: true
    Layout.leftMargin: 2
    Layout.topMargin: 2
    Layout.bottomMargin: 4
    spacing: 5

    ChecklistRow {
        objectName: "requirementLength"
        view: checklist.view
        met: checklist.view.passwordLengthValid()
        label: Translations.format(Translations.t("password_requirement_length"),
                                   checklist.view.minPasswordLength, checklist.view.maxPasswordLength)
    }
    ChecklistRow {
        objectName: "requirementLetter"
        view: checklist.view
        met: checklist.view.passwordHasLetter()
        label: Translations.t("password_requirement_letter")
    }
    ChecklistRow {
        objectName: "requirementNumber"
        view: checklist.view
        met: checklist.view.passwordHasNumber()
        label: Translations.t("password_requirement_number")
    }
}
