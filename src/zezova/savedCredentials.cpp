#include "zezova/savedCredentials.h"

#include "foundation/appSettings.h"
#include "logger/logger.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {

const QString kAuthGroup = QStringLiteral("Auth");

QString accountKey(const QString &loginType, const QString &email, const QString &telephone)
{
    return loginType == QLatin1String("mobile") ? QStringLiteral("mobile:") + telephone
                                                : QStringLiteral("email:") + email;
}

QString tokenKey(const QString &account)
{
    return account + QStringLiteral("/token");
}

QString passwordKey(const QString &account)
{
    return account + QStringLiteral("/password");
}

// The account named by the group "Auth" of settings (already opened); empty when none is stored.
QString storedAccount(QSettings &settings)
{
    settings.beginGroup(kAuthGroup);
    const bool any = !settings.childKeys().isEmpty();
    const QString account =
        accountKey(settings.value(QStringLiteral("loginType"), QStringLiteral("email")).toString(),
                   settings.value(QStringLiteral("email")).toString(),
                   settings.value(QStringLiteral("telephone")).toString());
    settings.endGroup();
    return any ? account : QString();
}

} // namespace

SavedCredentials::SavedCredentials(std::unique_ptr<CredentialStore> store)
    : m_store(std::move(store))
{
}

void SavedCredentials::save(const Account &account, const QString &token, const QString &password,
                            const std::function<bool()> &stillCurrent)
{
    purgeLegacySettings();
    QString previousAccount;
    {
        QSettings settings = appSettings();
        AppDebugStream() << "[AuthHandler] Saving credentials to:" << settings.fileName();
        previousAccount = storedAccount(settings);
        settings.beginGroup(kAuthGroup);
        settings.setValue(QStringLiteral("email"), account.email);
        settings.setValue(QStringLiteral("loginType"), account.loginType);
        if (!account.telephone.isEmpty())
            settings.setValue(QStringLiteral("telephone"), account.telephone);
        else
            settings.remove(QStringLiteral("telephone"));
        // The secrets live in the credential store, never in this file.
        settings.remove(QStringLiteral("token"));
        settings.remove(QStringLiteral("password"));
        settings.setValue(QStringLiteral("tokenExpiresAt"), account.tokenExpiresAt);
        settings.endGroup();
        settings.sync();
        AppDebugStream() << "[AuthHandler] Credentials saved, status:" << int(settings.status());
    }

    // A session that changed during a wait has written its own credentials.
    const QString key = accountKey(account.loginType, account.email, account.telephone);
    if (!previousAccount.isEmpty() && previousAccount != key) {
        m_store->remove(tokenKey(previousAccount));
        if (!stillCurrent())
            return;
        m_store->remove(passwordKey(previousAccount));
        if (!stillCurrent())
            return;
    }
    const bool tokenStored = m_store->write(tokenKey(key), token);
    if (!stillCurrent())
        return;
    const bool passwordStored = m_store->write(passwordKey(key), password);
    if (!tokenStored || !passwordStored)
        AppDebugStream() << "[AuthHandler] Credential store unavailable; password and token kept for this run only";
}

SavedCredentials::Secrets SavedCredentials::readSecrets()
{
    Secrets secrets;
    QSettings settings = appSettings();
    secrets.account = storedAccount(settings);
    settings.beginGroup(kAuthGroup);
    const QString legacyToken = settings.value(QStringLiteral("token")).toString();
    const QString legacyPassword = settings.value(QStringLiteral("password")).toString();
    const bool hadLegacy = settings.contains(QStringLiteral("token")) || settings.contains(QStringLiteral("password"));
    settings.remove(QStringLiteral("token"));
    settings.remove(QStringLiteral("password"));
    settings.endGroup();
    if (hadLegacy) {
        settings.sync();
        AppDebugStream() << "[AuthHandler] Moving stored credentials from the settings file to the keychain";
    }
    if (!secrets.account.isEmpty()) {
        if (!legacyToken.isEmpty())
            m_store->write(tokenKey(secrets.account), legacyToken);
        if (!legacyPassword.isEmpty())
            m_store->write(passwordKey(secrets.account), legacyPassword);
        secrets.token = legacyToken.isEmpty() ? m_store->read(tokenKey(secrets.account)) : legacyToken;
        secrets.password = legacyPassword.isEmpty() ? m_store->read(passwordKey(secrets.account)) : legacyPassword;
    }
    return secrets;
}

SavedCredentials::Account SavedCredentials::readAccount(QString *key) const
{
    QSettings settings = appSettings();
    AppDebugStream() << "[AuthHandler] Loading credentials from:" << settings.fileName();
    if (key)
        *key = storedAccount(settings);
    Account account;
    settings.beginGroup(kAuthGroup);
    account.email = settings.value(QStringLiteral("email")).toString();
    account.loginType = settings.value(QStringLiteral("loginType"), QStringLiteral("email")).toString();
    account.telephone = settings.value(QStringLiteral("telephone")).toString();
    bool ok = false;
    account.tokenExpiresAt = settings.value(QStringLiteral("tokenExpiresAt")).toLongLong(&ok);
    if (!ok)
        account.tokenExpiresAt = 0;
    settings.endGroup();
    return account;
}

void SavedCredentials::clear(const std::function<bool()> &stillCurrent)
{
    QString account;
    {
        QSettings settings = appSettings();
        AppDebugStream() << "[AuthHandler] Clearing credentials";
        account = storedAccount(settings);
        settings.remove(kAuthGroup);
        settings.sync();
    }
    purgeLegacySettings();
    if (account.isEmpty())
        return;
    m_store->remove(tokenKey(account));
    if (!stillCurrent())
        return;
    m_store->remove(passwordKey(account));
}

void SavedCredentials::purgeLegacySettings()
{
    const QString application = QCoreApplication::applicationName();
    if (application.isEmpty())
        return;
    const QString current = QCoreApplication::organizationName();
    QStringList candidates;
    for (const QString &name : {QCoreApplication::organizationDomain(), QStringLiteral("com.qumo.app")}) {
        if (name != current && !name.isEmpty() && !candidates.contains(name))
            candidates << name;
    }
    for (const QString &organization : candidates) {
        QSettings legacy(QSettings::IniFormat, QSettings::UserScope, organization, application);
        if (!QFileInfo::exists(legacy.fileName()))
            continue;
        legacy.remove(kAuthGroup);
        legacy.sync();
    }
}
