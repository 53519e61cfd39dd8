#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QStringList>
#include <QStringView>

// Puts a JSON object together as compact text and reads it once at the end. The object is
// the one QJsonObject::insert would build from the same members (keys sorted; of equal
// keys, the last one counts), at a fraction of the cost: in Qt 6.4 each string inserted
// into a QJsonObject is copied through two short-lived containers of its own, where the
// reader writes every member straight into place. Keys are plain ASCII names needing no
// escapes.
class JsonObjectBuilder
{
public:
    JsonObjectBuilder();

    JsonObjectBuilder &addString(QLatin1StringView key, QStringView value);
    // Leaves the member out when the value is empty.
    JsonObjectBuilder &addStringIfNotEmpty(QLatin1StringView key, QStringView value);
    JsonObjectBuilder &addInteger(QLatin1StringView key, qint64 value);
    JsonObjectBuilder &addBool(QLatin1StringView key, bool value);
    JsonObjectBuilder &addStrings(QLatin1StringView key, const QStringList &values);
    JsonObjectBuilder &addObject(QLatin1StringView key, const JsonObjectBuilder &object);

    bool isEmpty() const { return m_text.size() <= 2; }
    QJsonObject object() const;

private:
    // Writes the separator and key over the closing brace; endMember() closes the text again.
    void startMember(QLatin1StringView key);
    void endMember();

    QByteArray m_text; // always a whole object: "{", the members, "}"
};
