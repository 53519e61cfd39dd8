pragma Singleton
import QtQuick

// The shell's section numbers: the index of each page in the page stack. The menu, the
// header titles and the pages' hosts name sections by these, never by bare numbers.
QtObject {
    readonly property int home: 0
    readonly property int store: 1
    readonly property int support: 2
    readonly property int rewards: 3
    readonly property int settings: 4
    readonly property int announcements: 5
    readonly property int website: 6
    // The sign-in pages, shown over the current section.
    readonly property int login: 7
    readonly property int register: 8
    readonly property int resetPassword: 9
}
