/*
 * Gathers sensitive strings, singly or out of whole JSON trees, into one set and lends out a
 * matcher built from it. Additions drop the cached matcher only when the set really grew, and the
 * next matcher() call builds a new one, so a burst of additions costs a single build. The mutex
 * guards the set and the cached matcher together. The free functions at the end work on one
 * process-wide registry.
 */
#include "logger/sensitiveValueRegistry.h"

#include "logger/sensitiveValueMatcher.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVarLengthArray>

#include <algorithm>

namespace {

// Compared in lower case, without making a lower-case copy of every key.
bool isSensitiveKey(QStringView key)
{
    static const QLatin1String keys[] = {QLatin1String("server"), QLatin1String("password"),
                                         QLatin1String("uuid"),   QLatin1String("private_key"),
                                         QLatin1String("secret"), QLatin1String("token")};
    for (const QLatin1String &candidate : keys) {
        // The whole key must match, so "Server" counts and "server_name" does not; comparing sizes
        // first spares most keys the slower comparison.
        if (key.size() == candidate.size() && key.compare(candidate, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

using FoundValues = QVarLengthArray<QString, 8>;

// Declared ahead because the object and array overloads call each other.
void collectSensitiveValues(const QJsonArray &array, FoundValues &found);

void collectSensitiveValues(const QJsonObject &object, FoundValues &found)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonValue member = it.value();
        switch (member.type()) {
        case QJsonValue::String:
            // The key matters only for a string; objects and arrays are searched whatever their
            // key.
            if (isSensitiveKey(it.key()))
                found.append(member.toString());
            break;
        case QJsonValue::Object:
            collectSensitiveValues(member.toObject(), found);
            break;
        case QJsonValue::Array:
            collectSensitiveValues(member.toArray(), found);
            break;
        default:
            break;
        }
    }
}

void collectSensitiveValues(const QJsonArray &array, FoundValues &found)
{
    // Elements have no key of their own, so only nested containers are followed: [{"password":
    // "x"}] yields "x".
    for (const QJsonValue &element : array) {
        if (element.isObject())
            collectSensitiveValues(element.toObject(), found);
        else if (element.isArray())
            collectSensitiveValues(element.toArray(), found);
    }
}

} // namespace

void SensitiveValueRegistry::add(const QString &value)
{
    if (value.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    const qsizetype before = m_values.size();
    m_values.insert(value);
    // Inserting a known value leaves the size unchanged, and the matcher already built stays
    // valid.
    if (m_values.size() != before)
        m_matcher.reset();
}

void SensitiveValueRegistry::addFrom(const QJsonValue &value)
{
    // The values are gathered first, so a whole configuration costs one turn of the mutex.
    FoundValues found;
    if (value.isObject())
        collectSensitiveValues(value.toObject(), found);
    else if (value.isArray())
        collectSensitiveValues(value.toArray(), found);
    if (found.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    // One comparison serves the whole batch: three values found, two of them known, grow the set
    // by one and drop the matcher once.
    const qsizetype before = m_values.size();
    for (const QString &each : found) {
        if (!each.isEmpty())
            m_values.insert(each);
    }
    if (m_values.size() != before)
        m_matcher.reset();
}

QStringList SensitiveValueRegistry::snapshot() const
{
    QStringList values;
    {
        // The lock covers only the copy; sorting happens after it is released, so other threads
        // don't wait for it.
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
    // Built with the mutex held, so two threads never build it twice and no value slips in
    // halfway. A later addition resets only the registry's own pointer: callers still holding the
    // old matcher keep it alive.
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
