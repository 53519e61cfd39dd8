#pragma once

#include "zezova/credentialStore.h"

#include <QHash>
#include <QString>

#include <memory>

// The credential store of most tests: entries in a map that several stores (one per "run") share.
class MemoryCredentialStore : public CredentialStore
{
public:
    using Entries = QHash<QString, QString>;

    explicit MemoryCredentialStore(std::shared_ptr<Entries> entries)
        : m_entries(std::move(entries))
    {
    }

    QString read(const QString &key) override { return m_entries->value(key); }
    bool write(const QString &key, const QString &secret) override
    {
        if (secret.isEmpty())
            m_entries->remove(key);
        else
            m_entries->insert(key, secret);
        return true;
    }
    bool remove(const QString &key) override
    {
        m_entries->remove(key);
        return true;
    }

private:
    std::shared_ptr<Entries> m_entries;
};
