#include "zezova/authSession.h"

#include "api/userInfo.h"
#include "logger/logger.h"
#include "logger/sensitiveValueRegistry.h"
#include "zezova/tokenClaims.h"

#include <QDateTime>

AuthSession::AuthSession(std::unique_ptr<CredentialStore> store)
    : m_credentials(std::move(store))
{
}

bool AuthSession::locallyExpired() const
{
    return m_tokenExpiresAt > 0 && QDateTime::currentSecsSinceEpoch() >= m_tokenExpiresAt;
}

void AuthSession::setToken(const QString &newToken)
{
    const TokenClaims claims(newToken);
    if (claims.userId != m_userId) {
        m_balance = 0;
        m_giftAmount = 0;
        m_referCode.clear();
    }
    registerSensitiveValue(newToken);
    m_token = newToken;
    m_tokenExpiresAt = claims.exp;
    m_userId = claims.userId;
    AppDebugStream() << "[AuthHandler] Auth token expiry:"
                     << (m_tokenExpiresAt > 0 ? QDateTime::fromSecsSinceEpoch(m_tokenExpiresAt).toString(Qt::ISODate)
                                              : QStringLiteral("(unknown)"));
}

void AuthSession::setPassword(const QString &newPassword)
{
    registerSensitiveValue(newPassword);
    m_password = newPassword;
}

bool AuthSession::adopt(const QString &newToken, bool byTelephone, const QString &accountName,
                        const QString &telephone, const QString &newPassword)
{
    const QString previousUserId = m_userId;
    setToken(newToken);
    m_email = accountName;
    m_loginType = byTelephone ? QStringLiteral("mobile") : QStringLiteral("email");
    m_telephone = telephone;
    setPassword(newPassword);
    return m_userId != previousUserId;
}

AuthSession::InfoChanges AuthSession::applyUserInfo(const API::UserInfo &info)
{
    const QString newUserId = info.id > 0 ? QString::number(info.id) : m_userId;
    const double oldBalance = m_balance;
    const double oldGiftAmount = m_giftAmount;
    // A comparison with NaN counts as a change.
    const auto changed = [](double before, double after) { return !(before == after); };

    InfoChanges changes;
    changes.userId = newUserId != m_userId;
    changes.referCode = info.refer_code != m_referCode;
    m_userId = newUserId;
    m_balance = info.balance / 100.0;
    m_giftAmount = info.gift_amount / 100.0;
    m_referCode = info.refer_code;
    changes.balance = changed(oldBalance, m_balance);
    changes.giftAmount = changed(oldGiftAmount, m_giftAmount);
    return changes;
}

bool AuthSession::isSignedInAccount(bool byTelephone, const QString &account) const
{
    return signedIn()
        && (byTelephone ? this->byTelephone() && account == m_telephone
                        : account.compare(m_email, Qt::CaseInsensitive) == 0);
}

void AuthSession::reset()
{
    ++m_generation;
    m_token.clear();
    m_userId.clear();
    m_email.clear();
    m_loginType = QStringLiteral("email");
    m_telephone.clear();
    m_tokenExpiresAt = 0;
    m_balance = 0;
    m_giftAmount = 0;
    m_referCode.clear();
}

void AuthSession::save()
{
    const quint64 current = m_generation;
    m_credentials.save({m_loginType, m_email, m_telephone, m_tokenExpiresAt}, m_token, m_password,
                       [this, current] { return m_generation == current; });
}

void AuthSession::clearStored()
{
    const quint64 current = m_generation;
    m_credentials.clear([this, current] { return m_generation == current; });
}

void AuthSession::load()
{
    // The store is read (and plain-text secrets of earlier versions moved into it) before the new
    // generation starts, so that nothing that runs during its waits sees a half-loaded session.
    const SavedCredentials::Secrets secrets = m_credentials.readSecrets();

    ++m_generation;
    QString account;
    const SavedCredentials::Account stored = m_credentials.readAccount(&account);
    // Secrets read for another account (the file changed during the waits) are not used.
    const bool sameAccount = account == secrets.account;
    m_token = sameAccount ? secrets.token : QString();
    m_email = stored.email;
    m_loginType = stored.loginType;
    m_telephone = stored.telephone;
    setPassword(sameAccount ? secrets.password : QString());
    m_tokenExpiresAt = stored.tokenExpiresAt;

    if (!m_token.isEmpty()) {
        registerSensitiveValue(m_token);
        const TokenClaims claims(m_token);
        if (m_tokenExpiresAt <= 0)
            m_tokenExpiresAt = claims.exp;
        m_userId = claims.userId;
    } else {
        m_userId.clear();
    }
    AppDebugStream() << "[AuthHandler] Token loaded:" << (m_token.isEmpty() ? "empty" : "exists");
}
