#include "zezova/authHandler.h"

#include "api/jsonRead.h"
#include "api/userInfo.h"
#include "logger/logger.h"
#include "network/apiClient.h"
#include "network/networkError.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "zezova/authReply.h"
#include "zezova/authRequests.h"
#include "zezova/authTexts.h"
#include "zezova/tokenClaims.h"

#include <QJsonDocument>

// The restore at start, the validation of the token, the recovery of a rejected session with the
// saved password, and the user information.

using AuthReply::backendErrorCode;
using AuthReply::isApiSuccess;
using AuthReply::isAuthRejectedResponse;

namespace {

constexpr int kRecoveryThrottleMs = 15000;
constexpr int kDiagnosticTextLimit = 1024;

QString cut(const QString &text)
{
    return text.left(kDiagnosticTextLimit);
}

void logAuthRecovery(const QString &event, quint64 generation, QJsonObject details)
{
    details.insert(QStringLiteral("event"), event);
    details.insert(QStringLiteral("sessionGeneration"), QString::number(generation));
    Logger() << "[AuthHandler][RecoveryDiagnostic]: "
             << QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact));
}

// Writes the diagnostic of an unsuccessful reply to a signed-in request; true when the reply
// says that the token is no longer accepted.
bool logRefusedReply(const QString &event, quint64 generation, const QJsonObject &reply)
{
    const bool tokenRejected = isAuthRejectedResponse(reply);
    logAuthRecovery(event, generation,
                    {{QStringLiteral("backendCode"), backendErrorCode(reply)},
                     {QStringLiteral("backendMessage"), cut(reply.value(QLatin1String("msg")).toString())},
                     {QStringLiteral("outcome"),
                      tokenRejected ? QStringLiteral("token_rejected") : QStringLiteral("inconclusive")}});
    return tokenRejected;
}

} // namespace

bool AuthHandler::isRecoveringSession()
{
    return recoveringSession;
}

QString AuthHandler::authRecoveryError()
{
    return recoveryError.isEmpty() ? AuthTexts::verificationUnavailable : recoveryError;
}

void AuthHandler::initializeSession()
{
    if (initializing)
        return;
    AppDebugStream() << "[AuthHandler] initializeSession() called";
    initializing = true;
    emit isInitializingChanged();

    const QString previousUserId = m_userId;
    loadCredentials();
    AppDebugStream() << "[AuthHandler] Loaded token:" << (token.isEmpty() ? "(empty)" : "(exists)");
    if (token.isEmpty() || isLocallyExpired()) {
        AppDebugStream() << "[AuthHandler] Cached session needs re-authentication";
        reauthenticateWithSavedCredentials();
    }

    initializing = false;
    const quint64 current = generation;
    emit isInitializingChanged();
    emitSessionChanged(current, m_userId != previousUserId);
    if (generation != current)
        return;
    if (!token.isEmpty()) {
        AppDebugStream() << "[AuthHandler] Restoring cached session";
        emit sessionRestored();
    } else {
        emit sessionExpired();
    }
}

bool AuthHandler::validateToken()
{
    if (isLocallyExpired()) {
        AppDebugStream() << "[AuthHandler] validateToken: token expired";
        return recoverFromAuthFailure(token);
    }
    const QString checked = token;
    const quint64 current = generation;
    bool rejected = false;
    const bool ok = validateCurrentToken(&rejected);
    if (generation != current)
        return false;
    if (ok)
        return true;
    return rejected ? recoverFromAuthFailure(checked) : false;
}

bool AuthHandler::validateCurrentToken(bool *rejected)
{
    if (rejected)
        *rejected = false;
    if (token.isEmpty()) {
        AppDebugStream() << "[AuthHandler] validateToken: token is empty";
        return false;
    }
    const QString checked = token;
    const quint64 current = generation;
    const NetworkRequest request = AuthRequests::userInfo(checked);
    AppDebugStream() << "[AuthHandler] validateToken: calling" << request.url().toString();

    QJsonObject reply;
    try {
        reply = ApiClient::sendBlocking(request).json().object();
    } catch (const NetworkError &error) {
        if (generation != current || token != checked)
            return false;
        AppDebugStream() << "[AuthHandler] validateToken error:" << error.message() << "qtError:" << error.qtErrorCode()
                         << "httpStatus:" << error.httpStatus();
        if (error.isAuthError()) {
            if (rejected)
                *rejected = true;
        } else {
            emit tokenValidationFailed(error.message());
        }
        return false;
    }
    if (generation != current || token != checked)
        return false;

    if (!isApiSuccess(reply)) {
        const bool tokenRejected = logRefusedReply(QStringLiteral("token_validation_failed"), current, reply);
        if (rejected)
            *rejected = tokenRejected;
        if (!tokenRejected)
            emit tokenValidationFailed(AuthTexts::verificationUnavailable);
        return false;
    }
    if (reply.contains(QLatin1String("data")))
        applyUserInfo(API::UserInfo::fromJson(reply.value(QLatin1String("data")).toObject()));
    return generation == current && token == checked;
}

bool AuthHandler::recoverFromAuthFailure(QString failedToken)
{
    if (!failedToken.isEmpty() && failedToken != token) {
        // The failure concerns a token that has been replaced already.
        if (token.isEmpty() || isLocallyExpired())
            return false;
        const TokenClaims claims(failedToken);
        if (!claims.userId.isEmpty() && claims.userId == m_userId)
            return true;
        return recoveryGeneration == generation && failedToken == recoveryReplacedToken;
    }
    if (failedToken.isEmpty() && token.isEmpty() && m_userEmail.isEmpty())
        return false;
    AppDebugStream() << "[AuthHandler] Recovering from auth failure with saved credentials";
    const quint64 current = generation;
    const bool recovered = reauthenticateWithSavedCredentials();
    return recovered && generation == current && !token.isEmpty();
}

bool AuthHandler::reauthenticateWithSavedCredentials()
{
    if (recoveringSession || loading)
        return false;
    if (recoveryTimer.isValid() && recoveryGeneration == generation && recoveryTimer.elapsed() < kRecoveryThrottleMs)
        return false;
    const bool byTelephone = loginType == QLatin1String("mobile");
    if (password.isEmpty() || (byTelephone ? m_userTelephone.isEmpty() : m_userEmail.isEmpty())) {
        recoveryError = AuthTexts::authenticationExpired;
        if (!token.isEmpty() || !m_userEmail.isEmpty())
            expireSession(QStringLiteral("recovery_credentials_missing"));
        return false;
    }

    const RecoveryStart start{generation, token, m_userId, loginType, m_userEmail, m_userTelephone};
    recoveringSession = true;
    recoveryError = AuthTexts::verificationUnavailable;
    recoveryGeneration = start.generation;
    recoveryReplacedToken = start.token;
    recoveryTimer.start();

    const NetworkRequest request =
        AuthRequests::passwordSignIn(byTelephone, byTelephone ? start.telephone : start.email, password);
    logAuthRecovery(QStringLiteral("recovery_started"), start.generation,
                    {{QStringLiteral("loginType"), start.loginType},
                     {QStringLiteral("userId"), start.userId},
                     {QStringLiteral("tokenLocallyExpired"), isLocallyExpired()}});
    const bool recovered = signInAgain(start, request);

    if (generation == start.generation)
        recoveryTimer.start();
    recoveringSession = false;
    emit authRecoveryFinished(recovered);
    return recovered;
}

bool AuthHandler::sessionChangedSince(const RecoveryStart &start) const
{
    return generation != start.generation || token != start.token || loginType != start.loginType
        || m_userEmail != start.email || m_userTelephone != start.telephone;
}

bool AuthHandler::signInAgain(const RecoveryStart &start, const NetworkRequest &request)
{
    const quint64 current = start.generation;
    QJsonDocument document;
    try {
        document = ApiClient::sendBlocking(request).json();
    } catch (const NetworkError &error) {
        if (sessionChangedSince(start)) {
            logAuthRecovery(QStringLiteral("recovery_discarded"), current,
                            {{QStringLiteral("reason"), QStringLiteral("session_changed")}});
        } else {
            logAuthRecovery(QStringLiteral("recovery_failed"), current,
                            {{QStringLiteral("outcome"), QStringLiteral("inconclusive")},
                             {QStringLiteral("httpStatus"), error.httpStatus()},
                             {QStringLiteral("qtErrorCode"), error.qtErrorCode()},
                             {QStringLiteral("error"), cut(error.message())}});
            emit tokenValidationFailed(recoveryError);
        }
        return false;
    }
    if (sessionChangedSince(start)) {
        logAuthRecovery(QStringLiteral("recovery_discarded"), current,
                        {{QStringLiteral("reason"), QStringLiteral("session_changed")}});
        return false;
    }

    const QJsonObject reply = document.object();
    const int code = backendErrorCode(reply);
    const QString message = API::JsonRead::message(reply.value(QLatin1String("msg")));
    const QString newToken = reply.value(QLatin1String("data")).toObject().value(QLatin1String("token")).toString();
    if (!document.isObject() || !isApiSuccess(reply) || newToken.isEmpty()) {
        const bool credentialsRejected = AuthReply::isCredentialsRejectedCode(code);
        QString reason = QStringLiteral("login_not_successful");
        if (!document.isObject())
            reason = QStringLiteral("json_object_required");
        else if (isApiSuccess(reply))
            reason = QStringLiteral("response_token_missing");
        logAuthRecovery(QStringLiteral("recovery_failed"), current,
                        {{QStringLiteral("backendCode"), code},
                         {QStringLiteral("backendMessage"), cut(message)},
                         {QStringLiteral("outcome"), credentialsRejected ? QStringLiteral("credentials_rejected")
                                                                         : QStringLiteral("inconclusive")},
                         {QStringLiteral("reason"), reason}});
        if (credentialsRejected) {
            recoveryError = AuthTexts::authenticationExpired;
            expireSession(QStringLiteral("saved_credentials_rejected"));
        } else {
            emit tokenValidationFailed(recoveryError);
        }
        return false;
    }

    if (!start.userId.isEmpty() && TokenClaims(newToken).userId != start.userId) {
        logAuthRecovery(QStringLiteral("recovery_failed"), current,
                        {{QStringLiteral("outcome"), QStringLiteral("inconclusive")},
                         {QStringLiteral("reason"), QStringLiteral("account_mismatch")}});
        emit tokenValidationFailed(recoveryError);
        return false;
    }

    const QString userIdBefore = m_userId;
    setAuthToken(newToken);
    saveCredentials();
    recoveryError.clear();
    if (m_userId != userIdBefore)
        emit userIdChanged();
    if (generation != current || token != newToken)
        return false;
    logAuthRecovery(QStringLiteral("recovery_succeeded"), current, {});
    return true;
}

void AuthHandler::expireSession(const QString &reason)
{
    logAuthRecovery(QStringLiteral("session_expired"), generation, {{QStringLiteral("reason"), reason}});
    const quint64 before = generation;
    logout();
    if (generation == before + 1 && token.isEmpty())
        emit sessionExpired();
}

// ---- User information ----------------------------------------------------------------------------

void AuthHandler::refreshUserInfo()
{
    if (isLocallyExpired()) {
        AppDebugStream() << "[AuthHandler] refreshUserInfo: token expired";
        if (!recoverFromAuthFailure(token))
            return;
    }
    refreshUserInfoAsync(true);
}

void AuthHandler::refreshUserInfoAsync(bool allowRecovery)
{
    if (token.isEmpty())
        return;
    const QString sentToken = token;
    const quint64 sentGeneration = generation;
    if (userInfoRequestPending && userInfoRequestToken == sentToken && userInfoRequestGeneration == sentGeneration)
        return;
    userInfoRequestPending = true;
    userInfoRequestToken = sentToken;
    userInfoRequestGeneration = sentGeneration;

    const NetworkRequest request = AuthRequests::userInfo(sentToken);
    AppDebugStream() << "[AuthHandler] refreshUserInfoAsync: calling" << request.url().toString();
    ApiClient::send(request, this, [this, sentToken, sentGeneration, allowRecovery](const NetworkResult &result) {
        handleUserInfo(result, sentToken, sentGeneration, allowRecovery);
    });
}

void AuthHandler::handleUserInfo(const NetworkResult &result, const QString &sentToken, quint64 sentGeneration,
                                 bool allowRecovery)
{
    // A reply clears only its own request's state.
    if (userInfoRequestToken == sentToken && userInfoRequestGeneration == sentGeneration) {
        userInfoRequestPending = false;
        userInfoRequestToken.clear();
    }
    if (generation != sentGeneration || token.isEmpty() || token != sentToken)
        return;

    if (result.error) {
        const NetworkError &error = *result.error;
        AppDebugStream() << "[AuthHandler] refreshUserInfoAsync error:" << error.message()
                         << "httpStatus:" << error.httpStatus();
        if (error.isAuthError() && allowRecovery)
            refetchUserInfoAfterRecovery(sentToken);
        else
            emit tokenValidationFailed(error.isAuthError() ? AuthTexts::verificationUnavailable : error.message());
        return;
    }

    const QJsonObject reply = result.json().object();
    if (isApiSuccess(reply)) {
        if (reply.contains(QLatin1String("data")))
            applyUserInfo(API::UserInfo::fromJson(reply.value(QLatin1String("data")).toObject()));
        return;
    }
    const bool tokenRejected = logRefusedReply(QStringLiteral("user_info_failed"), sentGeneration, reply);
    if (tokenRejected && allowRecovery)
        refetchUserInfoAfterRecovery(sentToken);
    else
        emit tokenValidationFailed(AuthTexts::verificationUnavailable);
}

void AuthHandler::refetchUserInfoAfterRecovery(const QString &failedToken)
{
    const quint64 current = generation;
    const bool recovered = recoverFromAuthFailure(failedToken);
    if (generation != current)
        return;
    if (recoveringSession) {
        // A recovery begun elsewhere is running and this reply came in during its wait: repeat
        // once it has put a usable token in place.
        connect(
            this, &AuthHandler::authRecoveryFinished, this,
            [this, current](bool ok) {
                if (ok && generation == current)
                    refreshUserInfoAsync(false);
            },
            Qt::SingleShotConnection);
        return;
    }
    if (recovered)
        refreshUserInfoAsync(false);
}

