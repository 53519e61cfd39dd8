#pragma once

#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class SensitiveValueMatcher;

// Values that must never appear in a log record (server addresses, passwords, ids,
// keys and tokens of the proxy configuration). It only grows.
class SensitiveValueRegistry
{
public:
    // Adds the value; an empty value is ignored.
    void add(const QString &value);
    // Registers the string members "server", "password", "uuid", "private_key",
    // "secret" and "token" (keys compared in lower case) found anywhere in the value.
    void addFrom(const QJsonValue &value);
    // A copy of the values, longest first.
    QStringList snapshot() const;
    // The values as one matcher, rebuilt only after the registry has grown, so a record
    // costs one pass over its text however many values there are.
    std::shared_ptr<const SensitiveValueMatcher> matcher() const;

private:
    mutable std::mutex m_mutex;
    QSet<QString> m_values;
    mutable std::shared_ptr<const SensitiveValueMatcher> m_matcher;
};

// The process-wide registry every log record is redacted against.
SensitiveValueRegistry &sensitiveValueRegistry();

void registerSensitiveValue(const QString &value);
void registerSensitiveValues(const QJsonValue &value);
