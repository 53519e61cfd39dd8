#pragma once

#include <QJsonObject>

// How the account handlers judge a parsed panel reply {"code", "msg", "data"}.
namespace AuthReply {

// "code" when it is a whole JSON number within the signed 32-bit range, otherwise -1.
int backendErrorCode(const QJsonObject &reply);
// "msg" is exactly "success", and "code" is absent or 200.
bool isApiSuccess(const QJsonObject &reply);
// The reply says that the session token is no longer accepted.
bool isAuthRejectedResponse(const QJsonObject &reply);

} // namespace AuthReply
