#include "zezova/keychainCredentialStore.h"

#include "logger/logger.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>

#include <qt6keychain/keychain.h>

KeychainCredentialStore::KeychainCredentialStore(const QString &service, int timeoutMs)
    : m_service(service)
    , m_timeoutMs(timeoutMs)
{
}

bool KeychainCredentialStore::run(QKeychain::Job *job, const char *operation,
                                  const std::function<void(QKeychain::Job &)> &onSuccess)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    bool finished = false;
    {
        QEventLoop loop;
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        QTimer::singleShot(m_timeoutMs, &loop, &QEventLoop::quit);
        job->start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    if (!finished) {
        // The job outlives the wait; it is released once it finishes.
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        m_available = false;
        AppDebugStream() << "[AuthHandler] Keychain did not answer (" << operation
                         << "); credentials are kept for this run only";
        return false;
    }
    const std::unique_ptr<QKeychain::Job> owned(job);
    switch (job->error()) {
    case QKeychain::NoError:
        if (onSuccess)
            onSuccess(*job);
        return true;
    case QKeychain::EntryNotFound:
        return true;
    default:
        m_available = false;
        AppDebugStream() << "[AuthHandler] Keychain unavailable (" << operation << ", error " << int(job->error())
                         << ": " << job->errorString() << "); credentials are kept for this run only";
        return false;
    }
}

QString KeychainCredentialStore::read(const QString &key)
{
    if (!m_available)
        return QString();
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    QString secret;
    run(job, "read", [&secret](QKeychain::Job &done) { secret = static_cast<QKeychain::ReadPasswordJob &>(done).textData(); });
    return secret;
}

bool KeychainCredentialStore::write(const QString &key, const QString &secret)
{
    if (secret.isEmpty())
        return remove(key);
    if (!m_available)
        return false;
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(secret);
    return run(job, "write");
}

bool KeychainCredentialStore::remove(const QString &key)
{
    if (!m_available)
        return false;
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    return run(job, "remove");
}
