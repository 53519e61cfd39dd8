#include "logger/sensitiveValueRegistry.h"

#include "logger/sensitiveValueMatcher.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

// Compared in lower case, without making a lower-case copy of every key.
bool isSensitiveKey(QStringView key)
{
    static const QLatin1String keys[] = {QLatin1String("server"), QLatin1String("password"),
                                         QLatin1String("uuid"),   QLatin1String("private_key"),
                                         QLatin1String("secret"), QLatin1String("token")};
    for (const QLatin1String &candidate : keys) {
        if (key.size() == candidate.size() && key.compare(candidate, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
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
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonValue member = it.value();
        if (member.isString()) {
            if (isSensitiveKey(it.key()))
                add(member.toString());
        } else if (member.isArray() || member.isObject()) {
            addFrom(member);
        }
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
