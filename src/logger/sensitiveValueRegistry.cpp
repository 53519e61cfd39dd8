#include "logger/sensitiveValueRegistry.h"

#include "logger/sensitiveValueMatcher.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

bool isSensitiveKey(const QString &lowerKey)
{
    static const QStringList keys = {QStringLiteral("server"),      QStringLiteral("password"),
                                     QStringLiteral("uuid"),        QStringLiteral("private_key"),
                                     QStringLiteral("secret"),      QStringLiteral("token")};
    return keys.contains(lowerKey);
}

} // namespace

void SensitiveValueRegistry::add(const QString &value)
{
    if (value.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    const qsizetype before = m_values.size();
    m_values.insert(value);
    if (m_values.size() != before)
        m_matcher.reset();
}

void SensitiveValueRegistry::addFrom(const QJsonValue &value)
{
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            addFrom(element);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue member = it.value();
        if (member.isString() && isSensitiveKey(it.key().toLower()))
            add(member.toString());
        if (member.isArray() || member.isObject())
            addFrom(member);
    }
}

QStringList SensitiveValueRegistry::snapshot() const
{
    QStringList values;
    {
        std::lock_guard lock(m_mutex);
        values = QStringList(m_values.cbegin(), m_values.cend());
    }
    std::sort(values.begin(), values.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return values;
}

std::shared_ptr<const SensitiveValueMatcher> SensitiveValueRegistry::matcher() const
{
    std::lock_guard lock(m_mutex);
    if (!m_matcher)
        m_matcher = std::make_shared<const SensitiveValueMatcher>(QStringList(m_values.cbegin(), m_values.cend()));
    return m_matcher;
}

SensitiveValueRegistry &sensitiveValueRegistry()
{
    // Never destroyed: records may still be made while the process winds down.
    static SensitiveValueRegistry *registry = new SensitiveValueRegistry;
    return *registry;
}

void registerSensitiveValue(const QString &value)
{
    sensitiveValueRegistry().add(value);
}

void registerSensitiveValues(const QJsonValue &value)
{
    sensitiveValueRegistry().addFrom(value);
}
