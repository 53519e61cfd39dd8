#pragma once

#include "zezova/credentialStore.h"
#include "zezova/savedCredentials.h"

#include <QString>

#include <memory>

namespace API {
struct UserInfo;
}

// The signed-in account: the token and its claims, the account's names and password, its balance
// and invite code, and the credentials kept between runs. The generation identifies the session
// now; each new sign-in, restore or sign-out moves it on, and work that waits notes it and stops
// once it has changed. It announces nothing itself: its owner emits the changes.
class AuthSession
{
public:
    // What an update of the user information changed.
    struct InfoChanges
    {
        bool userId = false;
        bool balance = false;
        bool giftAmount = false;
        bool referCode = false;
    };

    explicit AuthSession(std::unique_ptr<CredentialStore> store);

    quint64 generation() const { return m_generation; }
    // A new generation, returned.
    quint64 advance() { return ++m_generation; }

    bool signedIn() const { return !m_token.isEmpty(); }
    QString token() const { return m_token; }
    QString userId() const { return m_userId; }
    QString email() const { return m_email; }
    QString telephone() const { return m_telephone; }
    QString loginType() const { return m_loginType; }
    bool byTelephone() const { return m_loginType == QLatin1String("mobile"); }
    QString password() const { return m_password; }
    double balance() const { return m_balance; }
    double giftAmount() const { return m_giftAmount; }
    QString referCode() const { return m_referCode; }
    // Whether the token's own expiry has passed.
    bool locallyExpired() const;

    // A new token for the session; the balance and invite code go with another account's token.
    void setToken(const QString &newToken);
    void setPassword(const QString &newPassword);
    // Takes the token and the account fields of a sign-in or registration; true when the user id changed.
    bool adopt(const QString &newToken, bool byTelephone, const QString &accountName, const QString &telephone,
               const QString &newPassword);
    InfoChanges applyUserInfo(const API::UserInfo &info);
    // Whether account names the signed-in account of that kind.
    bool isSignedInAccount(bool byTelephone, const QString &account) const;

    // A new generation with nothing signed in; the password and the stored credentials stay.
    void reset();
    void clearPassword() { m_password.clear(); }

    // The stored credentials, written and removed for the generation current at the call.
    void save();
    void clearStored();
    // Reads the stored session into a new generation.
    void load();

private:
    SavedCredentials m_credentials;
    quint64 m_generation = 0;
    QString m_token;
    QString m_userId;
    QString m_email;
    QString m_loginType = QStringLiteral("email");
    QString m_telephone;
    QString m_password;
    qint64 m_tokenExpiresAt = 0;
    double m_balance = 0;
    double m_giftAmount = 0;
    QString m_referCode;
};
