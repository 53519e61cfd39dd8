#pragma once

#include <QString>

// A failure text the client reports to the user in English: the QML shows it through its error
// phrases (qml/translations/errorPhrases.js), which turn it into a text key of the three
// translation tables. Every fixed text that reaches the user that way is written through this
// macro, so that the translation tests can collect them all from the sources and check that
// each one has its phrase and its texts.
#define QUMO_REPORTED_TEXT(text) QStringLiteral(text)
