import QtQuick

// A text a user reads: drawn as a plain `Text`, and on the accessibility bus as static
// text (or, with `heading`, as a heading) named by what it shows. Every readable text
// that is not already a control's own name goes through this type.
Text {
    property bool heading: false

    Accessible.role: heading ? Accessible.Heading : Accessible.StaticText
    Accessible.name: text
}
