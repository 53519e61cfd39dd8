#pragma once

#include "zezova/credentialStore.h"

#include <QString>

#include <functional>

namespace QKeychain {
class Job;
}

// The system keychain through QtKeychain (the Secret Service on Linux). Each call waits for its
// job; once the keychain fails to answer or refuses, later calls skip it for the rest of the run.
// Nothing is ever written elsewhere instead (QtKeychain's plain-text fallback stays off).
class KeychainCredentialStore : public CredentialStore
{
public:
    explicit KeychainCredentialStore(const QString &service, int timeoutMs = 5000);

    QString read(const QString &key) override;
    bool write(const QString &key, const QString &secret) override;
    bool remove(const QString &key) override;

    bool available() const { return m_available; }

private:
    // Starts the job (taking it over) and waits for it; false when the keychain did not answer
    // or refused. onSuccess sees the finished job when it found an entry or wrote one.
    bool run(QKeychain::Job *job, const char *operation, const std::function<void(QKeychain::Job &)> &onSuccess = {});

    QString m_service;
    int m_timeoutMs;
    bool m_available = true;
};
