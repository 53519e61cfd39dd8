import QtQuick
import appclient

// A text a user reads (StaticText) that the screen reader also says as it appears and each
// time it changes while it shows: an error, a confirmation, a notice. The focus stays where
// the user is.
StaticText {
    id: spokenText

    // Once it is made, with the visibility of what holds it settled.
    property bool made: false

    Component.onCompleted: {
        made = true
        if (visible)
            spokenNotice.announce()
    }
    onVisibleChanged: if (made && visible) spokenNotice.announce()
    onTextChanged: if (made && visible) spokenNotice.announce()

    LiveNotice {
        id: spokenNotice
        objectName: spokenText.objectName !== "" ? spokenText.objectName + "Notice" : ""
        text: spokenText.text
    }
}
