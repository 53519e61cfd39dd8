#include "foundation/jsonObjectBuilder.h"

#include "foundation/jsonText.h"

#include <QJsonDocument>

void JsonObjectBuilder::startMember(QLatin1StringView key)
{
    if (!isEmpty())
        m_text.append(',');
    m_text.append('"').append(key.data(), key.size()).append("\":", 2);
}

JsonObjectBuilder &JsonObjectBuilder::addString(QLatin1StringView key, QStringView value)
{
    startMember(key);
    appendJsonString(m_text, value);
    return *this;
}

JsonObjectBuilder &JsonObjectBuilder::addStringIfNotEmpty(QLatin1StringView key, QStringView value)
{
    return value.isEmpty() ? *this : addString(key, value);
}

JsonObjectBuilder &JsonObjectBuilder::addInteger(QLatin1StringView key, qint64 value)
{
    startMember(key);
    m_text.append(QByteArray::number(value));
    return *this;
}

JsonObjectBuilder &JsonObjectBuilder::addBool(QLatin1StringView key, bool value)
{
    startMember(key);
    m_text.append(value ? QByteArrayView("true") : QByteArrayView("false"));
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
    return *this;
}

JsonObjectBuilder &JsonObjectBuilder::addObject(QLatin1StringView key, const JsonObjectBuilder &object)
{
    startMember(key);
    m_text.append(object.m_text).append('}');
    return *this;
}

QJsonObject JsonObjectBuilder::object() const
{
    QByteArray text;
    text.reserve(m_text.size() + 1);
    text.append(m_text).append('}');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    Q_ASSERT(error.error == QJsonParseError::NoError);
    return document.object();
}
