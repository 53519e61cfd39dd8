/*
 * Checks the session's token with a user information request and, when the token has expired or is
 * refused, signs in again with the saved password and stores the new token in the session. Both
 * validate() and refreshUserInfo() lead to recover(), which goes on to reauthenticate() and
 * signInAgain() unless the refused token has been replaced already. Blocking requests let other
 * calls in while they wait, so generation and token are noted beforehand and compared before a
 * reply is acted on. m_recovering keeps a second sign-in from starting; user information requests
 * refused meanwhile are queued in m_refetchAfterRecovery.
 */
#include "zezova/sessionRecovery.h"

#include "api/jsonRead.h"
#include "api/userInfo.h"
#include "logger/logger.h"
#include "network/apiClient.h"
#include "network/networkError.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "zezova/authReply.h"
#include "zezova/authRequests.h"
#include "zezova/authSession.h"
#include "zezova/authTexts.h"
#include "zezova/tokenClaims.h"

#include <QJsonDocument>

#include <utility>

using AuthReply::backendErrorCode;
using AuthReply::isApiSuccess;
using AuthReply::isAuthRejectedResponse;

namespace {

// Shortest pause between two sign-ins for one session generation; reauthenticate() refuses a call
// that comes sooner.
constexpr int kRecoveryThrottleMs = 15000;
constexpr int kDiagnosticTextLimit = 1024;

// Keeps a server or network text from flooding the log: 1024 characters at most, shorter texts
// unchanged.
QString cut(const QString &text)
{
    return text.left(kDiagnosticTextLimit);
}

// Takes the details by value because it adds the event and the generation to them before writing
// one compact JSON line.
void logAuthRecovery(const QString &event, quint64 generation, QJsonObject details)
{
    details.insert(QStringLiteral("event"), event);
    // Written as text: a quint64 can exceed 2^53, beyond which a JSON reader that uses doubles
    // loses digits.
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

// Session and host are kept by reference, so both must outlive this object.
SessionRecovery::SessionRecovery(AuthSession &session, Host &host, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_host(host)
{
}

// Falls back to the general text when no cause is recorded, as after clearError() or a successful
// recovery.
QString SessionRecovery::errorText() const
{
    return m_error.isEmpty() ? AuthTexts::verificationUnavailable : m_error;
}

// Does not stop the request itself. Its reply still reaches handleUserInfo(), which judges it by
// the generation and token it was sent with.
void SessionRecovery::forgetUserInfoRequest()
{
    m_userInfoPending = false;
    m_userInfoToken.clear();
}

bool SessionRecovery::validate()
{
    // An expired token needs no request to be known as unusable, so this goes straight to the
    // sign-in.
    if (m_session.locallyExpired()) {
        AppDebugStream() << "[AuthHandler] validateToken: token expired";
        return recover(m_session.token());
    }
    // Noted before the wait: the token that was really checked is the one to hand to recover(),
    // even if the session holds another by then.
    const QString checked = m_session.token();
    const quint64 current = m_session.generation();
    bool rejected = false;
    const bool ok = validateCurrentToken(&rejected);
    if (m_session.generation() != current)
        return false;
    if (ok)
        return true;
    // Only a refused token leads to a sign-in. A network failure or an unclear reply leaves the
    // session as it is and returns false.
    return rejected ? recover(checked) : false;
}

// Sets rejected only when the token itself was refused. Other failures are announced through the
// host here, while a reply that comes after the session has moved on is dropped silently with
// rejected left false.
bool SessionRecovery::validateCurrentToken(bool *rejected)
{
    *rejected = false;
    if (!m_session.signedIn()) {
        AppDebugStream() << "[AuthHandler] validateToken: token is empty";
        return false;
    }
    const QString checked = m_session.token();
    const quint64 current = m_session.generation();
    // The generation alone is not enough: a recovery puts a new token in place within the same
    // generation.
    const auto moved = [&] { return m_session.generation() != current || m_session.token() != checked; };
    const NetworkRequest request = AuthRequests::userInfo(checked);
    AppDebugStream() << "[AuthHandler] validateToken: calling" << request.url().toString();

    QJsonObject reply;
    try {
        reply = ApiClient::sendBlocking(request).json().object();
    } catch (const NetworkError &error) {
        // Checked before anything is reported, so that an error of the old token is not shown for
        // the new one.
        if (moved())
            return false;
        AppDebugStream() << "[AuthHandler] validateToken error:" << error.message() << "qtError:" << error.qtErrorCode()
                         << "httpStatus:" << error.httpStatus();
        if (error.isAuthError())
            *rejected = true;
        else
            m_host.validationFailed(error.panelMessageOr(NetworkError::requestFailedText()));
        return false;
    }
    if (moved())
        return false;

    // A reply can arrive without a network error and still refuse the token in its body, hence
    // this second test for a rejection.
    if (!isApiSuccess(reply)) {
        *rejected = logRefusedReply(QStringLiteral("token_validation_failed"), current, reply);
        if (!*rejected)
            m_host.validationFailed(AuthTexts::verificationUnavailable);
        return false;
    }
    if (reply.contains(QLatin1String("data")))
        m_host.applyUserInfo(API::UserInfo::fromJson(reply.value(QLatin1String("data")).toObject()));
    // Tested once more because the host's applyUserInfo() has run since the last test and may have
    // changed the session.
    return !moved();
}

// Two cases. If the session already holds another token than the failed one, no request is sent
// and the answer depends on whether the new token replaces the failed one. Otherwise the failed
// token is still in use and a sign-in is tried. For example, a late refusal of token A while B of
// the same user is in place returns true at once.
bool SessionRecovery::recover(const QString &failedToken)
{
    const QString token = m_session.token();
    if (!failedToken.isEmpty() && failedToken != token) {
        // The failure concerns a token that has been replaced already.
        if (token.isEmpty() || m_session.locallyExpired())
            return false;
        // The replacement counts only if it belongs to the same user; a token of another account
        // must not make the caller repeat its request there.
        const TokenClaims claims(failedToken);
        if (!claims.userId.isEmpty() && claims.userId == m_session.userId())
            return true;
        // Covers a failed token whose user id is empty or differs from the session's: it still
        // counts as replaced if it is the one the last recovery of this generation started from.
        return m_generation == m_session.generation() && failedToken == m_replacedToken;
    }
    // With neither a token nor an e-mail address there is no session to recover, so nothing is
    // sent or reported.
    if (failedToken.isEmpty() && token.isEmpty() && m_session.email().isEmpty())
        return false;
    AppDebugStream() << "[AuthHandler] Recovering from auth failure with saved credentials";
    const quint64 current = m_session.generation();
    const bool recovered = reauthenticate();
    // Tested again since reauthenticate() has called the host's recoveryFinished() before
    // returning, and that may have ended or changed the session.
    return recovered && m_session.generation() == current && m_session.signedIn();
}

// One attempt at a time, not while the host is busy, and at most one per throttle period and
// generation. A call turned away for these reasons returns false and leaves m_error as it was.
bool SessionRecovery::reauthenticate()
{
    if (m_recovering || m_host.busy())
        return false;
    // A new generation is not held back by the previous one's attempt. Within one generation, a
    // call 14000 ms after the last attempt is refused and one at 15000 ms goes ahead.
    if (m_timer.isValid() && m_generation == m_session.generation() && m_timer.elapsed() < kRecoveryThrottleMs)
        return false;
    const bool byTelephone = m_session.byTelephone();
    // Signing in takes the password and the name that fits the login type. Without them no later
    // attempt could succeed either, so the session is expired instead of being left for a retry.
    if (m_session.password().isEmpty() || (byTelephone ? m_session.telephone() : m_session.email()).isEmpty()) {
        m_error = AuthTexts::authenticationExpired;
        if (m_session.signedIn() || !m_session.email().isEmpty())
            expire(QStringLiteral("recovery_credentials_missing"));
        return false;
    }

    // Copies, not references: the session may change during the request, and signInAgain()
    // compares it with these values.
    const Start start{m_session.generation(), m_session.token(),     m_session.userId(),
                      m_session.loginType(),  m_session.email(),     m_session.telephone()};
    // Set before the request, as calls that arrive during its wait must find it. There is no
    // return between here and the line that clears it.
    m_recovering = true;
    // Assumed until the outcome is known: success clears it and refused credentials replace it
    // with the expiry text.
    m_error = AuthTexts::verificationUnavailable;
    m_generation = start.generation;
    // Lets recover() recognise a later failure of this token as already dealt with.
    m_replacedToken = start.token;
    m_timer.start();

    const NetworkRequest request =
        AuthRequests::passwordSignIn(byTelephone, byTelephone ? start.telephone : start.email, m_session.password());
    logAuthRecovery(QStringLiteral("recovery_started"), start.generation,
                    {{QStringLiteral("loginType"), start.loginType},
                     {QStringLiteral("userId"), start.userId},
                     {QStringLiteral("tokenLocallyExpired"), m_session.locallyExpired()}});
    const bool recovered = signInAgain(start, request);

    // Counts the pause from the end of the attempt. With a request of 20 s, the start time alone
    // would already be past the 15 s limit and allow the next attempt at once.
    if (m_session.generation() == start.generation)
        m_timer.start();
    m_recovering = false;
    // The list is emptied before the host is called, so entries that a new recovery adds from
    // there are not mixed with these.
    const QList<quint64> refetch = std::exchange(m_refetchAfterRecovery, {});
    m_host.recoveryFinished(recovered);
    for (quint64 generation : refetch) {
        // An entry of an earlier generation is dropped. The repeat runs without recovery, so
        // another refusal is reported instead of starting the next sign-in; several entries of one
        // generation send one request, as refreshUserInfoAsync() skips duplicates.
        if (recovered && m_session.generation() == generation)
            refreshUserInfoAsync(false);
    }
    return recovered;
}

// Compares more than the generation, since the token can change while the generation stays the
// same.
bool SessionRecovery::sessionChangedSince(const Start &start) const
{
    return m_session.generation() != start.generation || m_session.token() != start.token
        || m_session.loginType() != start.loginType || m_session.email() != start.email
        || m_session.telephone() != start.telephone;
}

bool SessionRecovery::signInAgain(const Start &start, const NetworkRequest &request)
{
    const quint64 current = start.generation;
    QJsonDocument document;
    try {
        document = ApiClient::sendBlocking(request).json();
    } catch (const NetworkError &error) {
        // A failure that belongs to a session already left is only logged; the user is told
        // nothing.
        if (sessionChangedSince(start)) {
            logAuthRecovery(QStringLiteral("recovery_discarded"), current,
                            {{QStringLiteral("reason"), QStringLiteral("session_changed")}});
        } else {
            logAuthRecovery(QStringLiteral("recovery_failed"), current,
                            {{QStringLiteral("outcome"), QStringLiteral("inconclusive")},
                             {QStringLiteral("httpStatus"), error.httpStatus()},
                             {QStringLiteral("qtErrorCode"), error.qtErrorCode()},
                             {QStringLiteral("error"), cut(error.message())}});
            m_host.validationFailed(m_error);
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
    // All three must hold: a JSON object, a success code and a token. A success without a token
    // would otherwise replace the session's token with an empty string.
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
        // Only a refusal of the credentials themselves ends the session. With any other code the
        // session and its password stay, so a later attempt can still succeed.
        if (credentialsRejected) {
            m_error = AuthTexts::authenticationExpired;
            expire(QStringLiteral("saved_credentials_rejected"));
        } else {
            m_host.validationFailed(m_error);
        }
        return false;
    }

    // A sign-in that answers with another user's token is not taken over. The test is skipped when
    // the session had no user id to compare with.
    if (!start.userId.isEmpty() && TokenClaims(newToken).userId != start.userId) {
        logAuthRecovery(QStringLiteral("recovery_failed"), current,
                        {{QStringLiteral("outcome"), QStringLiteral("inconclusive")},
                         {QStringLiteral("reason"), QStringLiteral("account_mismatch")}});
        m_host.validationFailed(m_error);
        return false;
    }

    // Read before setToken(), because the host is told only if the id differs afterwards.
    const QString userIdBefore = m_session.userId();
    m_session.setToken(newToken);
    m_session.save();
    m_error.clear();
    if (m_session.userId() != userIdBefore)
        m_host.userIdReplaced();
    // Saving and the host's reaction come before this test, and either may have let the session
    // move on; success is claimed only for the token just set.
    if (m_session.generation() != current || m_session.token() != newToken)
        return false;
    logAuthRecovery(QStringLiteral("recovery_succeeded"), current, {});
    return true;
}

void SessionRecovery::expire(const QString &reason)
{
    // Logged before the host reacts, so the line carries the generation of the session that is
    // ending.
    logAuthRecovery(QStringLiteral("session_expired"), m_session.generation(), {{QStringLiteral("reason"), reason}});
    m_host.expireSession();
}

// ---- User information ----------------------------------------------------------------------------

void SessionRecovery::refreshUserInfo()
{
    // Recovers first, since a request with an expired token would only be refused.
    if (m_session.locallyExpired()) {
        AppDebugStream() << "[AuthHandler] refreshUserInfo: token expired";
        if (!recover(m_session.token()))
            return;
    }
    refreshUserInfoAsync(true);
}

// allowRecovery is true for a first request and false for its repeat, which limits a refusal to
// one sign-in.
void SessionRecovery::refreshUserInfoAsync(bool allowRecovery)
{
    if (!m_session.signedIn())
        return;
    const QString sentToken = m_session.token();
    const quint64 sentGeneration = m_session.generation();
    // The same request is already on its way. One for an older token or generation does not hold
    // this one back.
    if (m_userInfoPending && m_userInfoToken == sentToken && m_userInfoGeneration == sentGeneration)
        return;
    m_userInfoPending = true;
    m_userInfoToken = sentToken;
    m_userInfoGeneration = sentGeneration;

    const NetworkRequest request = AuthRequests::userInfo(sentToken);
    AppDebugStream() << "[AuthHandler] refreshUserInfoAsync: calling" << request.url().toString();
    // Token and generation are captured by value, so the reply is compared with what was sent and
    // not with what the session holds by then.
    ApiClient::send(request, this, [this, sentToken, sentGeneration, allowRecovery](const NetworkResult &result) {
        handleUserInfo(result, sentToken, sentGeneration, allowRecovery);
    });
}

// The request's state is cleared before any return, as a reply that left it pending would block
// later refreshes with the same token. A reply that no longer fits the session is then ignored,
// and a refusal leads to a sign-in only while allowRecovery is set.
void SessionRecovery::handleUserInfo(const NetworkResult &result, const QString &sentToken, quint64 sentGeneration,
                                     bool allowRecovery)
{
    // A reply clears only its own request's state.
    if (m_userInfoToken == sentToken && m_userInfoGeneration == sentGeneration)
        forgetUserInfoRequest();
    if (m_session.generation() != sentGeneration || !m_session.signedIn() || m_session.token() != sentToken)
        return;

    if (result.error) {
        const NetworkError &error = *result.error;
        AppDebugStream() << "[AuthHandler] refreshUserInfoAsync error:" << error.message()
                         << "httpStatus:" << error.httpStatus();
        if (error.isAuthError() && allowRecovery)
            refetchUserInfoAfterRecovery(sentToken);
        else
            m_host.validationFailed(error.isAuthError()
                                        ? AuthTexts::verificationUnavailable
                                        : error.panelMessageOr(NetworkError::requestFailedText()));
        return;
    }

    const QJsonObject reply = result.json().object();
    if (isApiSuccess(reply)) {
        if (reply.contains(QLatin1String("data")))
            m_host.applyUserInfo(API::UserInfo::fromJson(reply.value(QLatin1String("data")).toObject()));
        return;
    }
    const bool tokenRejected = logRefusedReply(QStringLiteral("user_info_failed"), sentGeneration, reply);
    if (tokenRejected && allowRecovery)
        refetchUserInfoAfterRecovery(sentToken);
    else
        m_host.validationFailed(AuthTexts::verificationUnavailable);
}

// Called only when failedToken is still the session's token, so recover() tries a sign-in. A false
// result can mean that one is already running, which m_recovering tells apart from a failure.
void SessionRecovery::refetchUserInfoAfterRecovery(const QString &failedToken)
{
    const quint64 current = m_session.generation();
    const bool recovered = recover(failedToken);
    if (m_session.generation() != current)
        return;
    if (m_recovering) {
        // A recovery begun elsewhere is running and this reply came in during its wait: repeat
        // once it has put a usable token in place.
        m_refetchAfterRecovery.append(current);
        return;
    }
    if (recovered)
        refreshUserInfoAsync(false);
}
