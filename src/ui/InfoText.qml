import QtQuick

// A text that tells something. Screen readers read it as text, in the order
// its card lays it out; hidden or empty, it is not there for them. Plain
// text: some come from outside (a device's or a file's name, a message).
Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: !visible || Accessible.name.length === 0
}
