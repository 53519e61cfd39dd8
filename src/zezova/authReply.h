#pragma once

#include <QJsonObject>
#include <QString>

// How the account handlers judge a parsed panel reply {"code", "msg", "data"}.
namespace AuthReply {

// The backend's "code" values that the account handlers act on.
namespace BackendCode {
inline constexpr int Success = 200;
// A sign-in refused for its account or password.
inline constexpr int CredentialsRejectedFirst = 20002;
inline constexpr int CredentialsRejectedLast = 20004;
// A signed-in request whose token is no longer accepted.
inline constexpr int TokenRejectedFirst = 40002;
inline constexpr int TokenRejectedLast = 40005;
} // namespace BackendCode

// "code" when it is a whole JSON number within the signed 32-bit range, otherwise -1.
int backendErrorCode(const QJsonObject &reply);
// "msg" is exactly "success", and "code" is absent or 200.
bool isApiSuccess(const QJsonObject &reply);
// The reply says that the session token is no longer accepted.
bool isAuthRejectedResponse(const QJsonObject &reply);
// The code refuses a sign-in's account or password (not the service being unavailable).
bool isCredentialsRejectedCode(int code);
// "msg" says "success" (the account replies that carry no "code").
bool isSuccessMessage(const QString &message);
// The reply's own message when it says something other than "success", else the fallback.
QString failureText(const QString &message, const QString &fallback);

} // namespace AuthReply
