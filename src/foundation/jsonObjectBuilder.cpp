#include "foundation/jsonObjectBuilder.h"

#include "foundation/jsonText.h"

#include <QJsonDocument>

#include <algorithm>
#include <charconv>

JsonObjectBuilder::JsonObjectBuilder()
{
    // Enough for a typical outbound, so the text is rarely moved while it grows.
    m_text.reserve(256);
    m_text.append("{}");
}

void JsonObjectBuilder::startMember(QLatin1StringView key)
{
    const bool first = isEmpty();
    const qsizetype at = m_text.size() - 1; // the closing brace, written again by endMember()
    m_text.resize(at + key.size() + (first ? 3 : 4));
    char *write = m_text.data() + at;
    if (!first)
        *write++ = ',';
    *write++ = '"';
    write = std::copy_n(key.data(), key.size(), write);
    *write++ = '"';
    *write = ':';
}

void JsonObjectBuilder::endMember()
{
    m_text.append('}');
}

JsonObjectBuilder &JsonObjectBuilder::addString(QLatin1StringView key, QStringView value)
{
    startMember(key);
    appendJsonString(m_text, value);
    endMember();
    return *this;
}

JsonObjectBuilder &JsonObjectBuilder::addStringIfNotEmpty(QLatin1StringView key, QStringView value)
{
    return value.isEmpty() ? *this : addString(key, value);
}

JsonObjectBuilder &JsonObjectBuilder::addInteger(QLatin1StringView key, qint64 value)
{
    startMember(key);
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    m_text.append(digits, written.ptr - digits);
    endMember();
    return *this;
}

JsonObjectBuilder &JsonObjectBuilder::addBool(QLatin1StringView key, bool value)
{
    startMember(key);
    m_text.append(value ? QByteArrayView("true") : QByteArrayView("false"));
    endMember();
    return *this;
}

JsonObjectBuilder &JsonObjectBuilder::addStrings(QLatin1StringView key, const QStringList &values)
{
    startMember(key);
    m_text.append('[');
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            m_text.append(',');
        appendJsonString(m_text, values.at(i));
    }
    m_text.append(']');
    endMember();
    return *this;
}

JsonObjectBuilder &JsonObjectBuilder::addObject(QLatin1StringView key, const JsonObjectBuilder &object)
{
    startMember(key);
    m_text.append(object.m_text);
    endMember();
    return *this;
}

QJsonObject JsonObjectBuilder::object() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(m_text, &error);
    Q_ASSERT(error.error == QJsonParseError::NoError);
    return document.object();
}
