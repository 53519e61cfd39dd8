#include "zezova/authReply.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cmath>

namespace AuthReply {

int backendErrorCode(const QJsonObject &reply)
{
    const QJsonValue code = reply.value(QLatin1String("code"));
    if (!code.isDouble())
        return -1;
    const double number = code.toDouble();
    if (std::trunc(number) != number || number < -2147483648.0 || number > 2147483647.0)
        return -1;
    return static_cast<int>(number);
}

bool isApiSuccess(const QJsonObject &reply)
{
    if (reply.value(QLatin1String("msg")).toString() != QLatin1String("success"))
        return false;
    return !reply.contains(QLatin1String("code")) || backendErrorCode(reply) == BackendCode::Success;
}

bool isAuthRejectedResponse(const QJsonObject &reply)
{
    const int code = backendErrorCode(reply);
    if (code >= BackendCode::TokenRejectedFirst && code <= BackendCode::TokenRejectedLast)
        return true;
    if (reply.contains(QLatin1String("code")))
        return false;
    static const QStringList rejections{QStringLiteral("invalid access"), QStringLiteral("unauthorized"),
                                        QStringLiteral("user token is expired"), QStringLiteral("token expired"),
                                        QStringLiteral("invalid token"), QStringLiteral("请先登录"),
                                        QStringLiteral("请先登陆")};
    return rejections.contains(reply.value(QLatin1String("msg")).toString().trimmed().toLower());
}

bool isCredentialsRejectedCode(int code)
{
    return code >= BackendCode::CredentialsRejectedFirst && code <= BackendCode::CredentialsRejectedLast;
}

bool isSuccessMessage(const QString &message)
{
    return message == QLatin1String("success");
}

QString failureText(const QString &message, const QString &fallback)
{
    return !message.isEmpty() && !isSuccessMessage(message) ? message : fallback;
}

} // namespace AuthReply
