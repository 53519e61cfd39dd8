#pragma once

#include "zezova/credentialStore.h"

#include <QString>

#include <functional>
#include <memory>

// The session kept between runs: the account's names and the token's expiry in the settings group
// "Auth", the token and the password in the credential store under keys of the account (the
// telephone number for a telephone account, the e-mail address otherwise). Store calls may wait;
// the callers' `stillCurrent` says whether the session they write for is still the current one.
class SavedCredentials
{
public:
    struct Account
    {
        QString loginType = QStringLiteral("email");
        QString email;
        QString telephone;
        qint64 tokenExpiresAt = 0;
    };
    struct Secrets
    {
        QString account; // the store's key prefix, empty when no account is stored
        QString token;
        QString password;
    };

    explicit SavedCredentials(std::unique_ptr<CredentialStore> store);

    // Writes the account and its secrets, and removes the secrets of the account stored before.
    void save(const Account &account, const QString &token, const QString &password,
              const std::function<bool()> &stillCurrent);
    // The stored account's secrets; plain-text secrets of earlier versions move into the store.
    Secrets readSecrets();
    // The account of the settings file now, and its key prefix (empty when none is stored).
    Account readAccount(QString *accountKey) const;
    // Removes the account and its secrets.
    void clear(const std::function<bool()> &stillCurrent);

private:
    // The group "Auth" of settings files that earlier versions kept under other organisation names.
    static void purgeLegacySettings();

    std::unique_ptr<CredentialStore> m_store;
};
