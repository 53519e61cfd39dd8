#pragma once

#include <QByteArray>
#include <QStringView>

// Appends the text as a JSON string literal, written exactly as QJsonDocument writes it: the
// two short escapes for quote and backslash, \b \f \n \r \t, \u00XX for the other control
// characters, UTF-8 for everything else and \uXXXX for an unpaired surrogate (which
// QJsonDocument reads back as the same unpaired surrogate).
void appendJsonString(QByteArray &out, QStringView text);
