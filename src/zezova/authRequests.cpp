#include "zezova/authRequests.h"

#include "api/urls.h"
#include "buildInfo.h"
#include "network/clientIdentity.h"
#include "network/networkRequest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace AuthRequests {

namespace {

// Every account request posts an identity, a password or a code.
NetworkRequest postJson(const QString &url, const QJsonObject &body)
{
    return NetworkRequest::post(QUrl(url))
        .setJsonBody(QJsonDocument(body).toJson(QJsonDocument::Compact))
        .setCredentialBody();
}

// A POST with the identity headers; "Login-Type" tells the kind of account.
NetworkRequest identityRequest(const QString &url, bool byTelephone, const QJsonObject &body)
{
    return postJson(url, body).setHeaders({{"X-Original-Forwarded-For", localIpv4Address().toUtf8()},
                                           {"User-Agent", userAgent().toUtf8()},
                                           {"Login-Type", byTelephone ? QByteArray("mobile") : QByteArray("email")}});
}

// The account's fields of a body: the address, or the number with its area code, and the
// account as "identifier".
QJsonObject accountFields(bool byTelephone, const QString &account)
{
    if (byTelephone) {
        return {{QStringLiteral("identifier"), account},
                {QStringLiteral("telephone"), account},
                {QStringLiteral("telephone_area_code"), defaultAreaCode()}};
    }
    return {{QStringLiteral("email"), account}, {QStringLiteral("identifier"), account}};
}

} // namespace

QString defaultAreaCode()
{
    return QStringLiteral("86");
}

QString telephoneAccountName(const QString &telephone)
{
    return QStringLiteral("+86 ") + telephone;
}

NetworkRequest userInfo(const QString &token)
{
    return NetworkRequest::get(QUrl(API::Urls::publicUserInfo)).setHeader("Authorization", token.toUtf8());
}

NetworkRequest siteConfig()
{
    return NetworkRequest::get(QUrl(API::Urls::commonSiteConfig));
}

NetworkRequest passwordSignIn(bool byTelephone, const QString &account, const QString &password)
{
    QJsonObject body = accountFields(byTelephone, account);
    body.insert(QStringLiteral("password"), password);
    return identityRequest(byTelephone ? API::Urls::authLoginTelephone : API::Urls::authLogin, byTelephone, body);
}

NetworkRequest telephoneCodeSignIn(const QString &telephone, const QString &password, const QString &code)
{
    QJsonObject body = accountFields(true, telephone);
    body.insert(QStringLiteral("telephone_code"), code.isNull() ? QString(QLatin1String("")) : code);
    if (!password.isEmpty())
        body.insert(QStringLiteral("password"), password);
    return identityRequest(API::Urls::authLoginTelephone, true, body);
}

NetworkRequest sendCode(bool byTelephone, const QString &contact, CodePurpose purpose)
{
    if (byTelephone) {
        return postJson(API::Urls::commonSendSmsCode, {{QStringLiteral("telephone"), contact},
                                                       {QStringLiteral("telephone_area_code"), defaultAreaCode()},
                                                       {QStringLiteral("type"), int(purpose)}});
    }
    return postJson(API::Urls::commonSendCode, {{QStringLiteral("email"), contact}, {QStringLiteral("type"), int(purpose)}});
}

NetworkRequest checkCode(bool byTelephone, const QString &contact, const QString &code, CodePurpose purpose)
{
    // A telephone number is checked as its area code followed directly by the number.
    return postJson(API::Urls::commonCheckVerificationCode,
                    {{QStringLiteral("account"), byTelephone ? defaultAreaCode() + contact : contact},
                     {QStringLiteral("code"), code},
                     {QStringLiteral("method"), byTelephone ? QStringLiteral("mobile") : QStringLiteral("email")},
                     {QStringLiteral("type"), int(purpose)}});
}

NetworkRequest registerAccount(bool byTelephone, const QString &account, const QString &password,
                               const QString &code, const QString &inviteCode)
{
    QJsonObject body = accountFields(byTelephone, account);
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("domain"), QString::fromUtf8(BuildInfo::displayName));
    body.insert(QStringLiteral("password"), password);
    if (!inviteCode.isEmpty())
        body.insert(QStringLiteral("invite"), inviteCode);
    return identityRequest(byTelephone ? API::Urls::authRegisterTelephone : API::Urls::authRegister, byTelephone, body);
}

NetworkRequest resetPassword(bool byTelephone, const QString &account, const QString &password, const QString &code)
{
    QJsonObject body = accountFields(byTelephone, account);
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("password"), password);
    // The e-mail reset goes without the identity headers.
    return byTelephone ? identityRequest(API::Urls::authResetTelephone, true, body) : postJson(API::Urls::authReset, body);
}

} // namespace AuthRequests
