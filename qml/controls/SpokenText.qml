import QtQuick
import appclient

// A text a user reads (StaticText) that the screen reader also says as it appears and each
// time it changes while it shows: an error, a confirmation, a notice. The focus stays where
// the user is.
StaticText {
    id: spokenText

    onVisibleChanged: if (visible) spokenNotice.announce()
    onTextChanged: if (visible) spokenNotice.announce()

    LiveNotice {
        id: spokenNotice
        objectName: spokenText.objectName !== "" ? spokenText.objectName + "Notice" : ""
        text: spokenText.text
    }
}
