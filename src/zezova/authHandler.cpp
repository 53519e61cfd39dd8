#include "zezova/authHandler.h"

#include "api/checkVerificationCodeResponse.h"
#include "api/jsonRead.h"
#include "api/sendCodeResponse.h"
#include "api/siteAuthConfig.h"
#include "api/tokenResponse.h"
#include "api/urls.h"
#include "api/userInfo.h"
#include "buildInfo.h"
#include "logger/logger.h"
#include "logger/sensitiveValueRegistry.h"
#include "main/appSettings.h"
#include "network/apiClient.h"
#include "network/clientIdentity.h"
#include "network/networkError.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "zezova/authReply.h"
#include "zezova/keychainCredentialStore.h"
#include "zezova/tokenClaims.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>
#include <QStringList>

using AuthReply::backendErrorCode;
using AuthReply::isApiSuccess;
using AuthReply::isAuthRejectedResponse;

namespace {

const QString kVerificationUnavailableMessage =
    QStringLiteral("Session verification temporarily unavailable. Please try again.");
const QString kAuthenticationExpiredMessage = QStringLiteral("Authentication expired, please log in again");
const QString kAuthGroup = QStringLiteral("Auth");
const QString kRegistrationMethodsGroup = QStringLiteral("RegistrationMethods");
const QString kPhoneRegistrationKey = QStringLiteral("phoneRegistrationEnabled");
constexpr int kRecoveryThrottleMs = 15000;
constexpr int kDiagnosticTextLimit = 1024;

QJsonValue defaultAreaCode()
{
    return QJsonValue(QStringLiteral("86"));
}

bool isSuccessMessage(const QString &message)
{
    return message == QLatin1String("success");
}

// The reply's own message when it says something other than "success", else the fallback.
QString failureText(const QString &message, const QString &fallback)
{
    return !message.isEmpty() && !isSuccessMessage(message) ? message : fallback;
}

QString cut(const QString &text)
{
    return text.left(kDiagnosticTextLimit);
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void logAuthRecovery(const QString &event, quint64 generation, QJsonObject details)
{
    details.insert(QStringLiteral("event"), event);
    details.insert(QStringLiteral("sessionGeneration"), QString::number(generation));
    Logger() << "[AuthHandler][RecoveryDiagnostic]: " << QString::fromUtf8(compact(details));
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

NetworkRequest userInfoRequest(const QString &token)
{
    return NetworkRequest::get(QUrl(API::Urls::publicUserInfo)).setHeader("Authorization", token.toUtf8());
}

// Every account request posts an identity, a password or a code.
NetworkRequest postJson(const QString &url, const QJsonObject &body)
{
    return NetworkRequest::post(QUrl(url)).setJsonBody(compact(body)).setCredentialBody();
}

// The keychain entries belong to an account: the telephone number for a telephone account, the
// e-mail address otherwise.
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

AuthHandler &AuthHandler::instance()
{
    static AuthHandler handler(
        std::make_unique<KeychainCredentialStore>(QCoreApplication::applicationName()));
    return handler;
}

AuthHandler::AuthHandler(std::unique_ptr<CredentialStore> credentialStore)
    : store(std::move(credentialStore))
{
    loadRegistrationMethodsCache();
}

AuthHandler::~AuthHandler() = default;

// ---- Session state ---------------------------------------------------------------------------

quint64 AuthHandler::startGeneration()
{
    const quint64 attempt = ++generation;
    emit sessionGenerationChanged();
    return attempt;
}

void AuthHandler::setLoading(bool value)
{
    loading = value;
    emit isLoadingChanged();
}

bool AuthHandler::isRecoveringSession()
{
    return recoveringSession;
}

QString AuthHandler::authRecoveryError()
{
    return recoveryError.isEmpty() ? kVerificationUnavailableMessage : recoveryError;
}

qulonglong AuthHandler::sessionGeneration()
{
    return generation;
}

bool AuthHandler::isLocallyExpired() const
{
    return tokenExpiresAt > 0 && QDateTime::currentSecsSinceEpoch() >= tokenExpiresAt;
}

void AuthHandler::emitSessionChanged(quint64 expected, bool includeUserId)
{
    if (generation != expected)
        return;
    if (includeUserId) {
        emit userIdChanged();
        if (generation != expected)
            return;
    }
    using Signal = void (AuthHandler::*)();
    for (Signal signal : {&AuthHandler::isLoggedInChanged, &AuthHandler::userEmailChanged,
                          &AuthHandler::userBalanceChanged, &AuthHandler::userGiftAmountChanged,
                          &AuthHandler::userReferCodeChanged}) {
        emit(this->*signal)();
        if (generation != expected)
            return;
    }
}

void AuthHandler::resetSessionState()
{
    ++generation;
    token.clear();
    m_userId.clear();
    m_userEmail.clear();
    loginType = QStringLiteral("email");
    m_userTelephone.clear();
    userInfoRequestPending = false;
    tokenExpiresAt = 0;
    userInfoRequestToken.clear();
    loading = false;
    m_userBalance = 0;
    m_userGiftAmount = 0;
    m_userReferCode.clear();
}

void AuthHandler::logout()
{
    const QString previousUserId = m_userId;
    resetSessionState();
    const quint64 signedOut = generation;
    password.clear();
    m_registrationState = RegistrationState::Idle;
    pendingRegistrationCode.clear();
    clearCredentials();
    // Something that ran while the keychain was being cleared may have started a new session.
    if (generation != signedOut)
        return;
    emit sessionGenerationChanged();

    using Signal = void (AuthHandler::*)();
    const bool idChanged = !previousUserId.isEmpty();
    for (Signal signal : {&AuthHandler::isLoadingChanged, &AuthHandler::userIdChanged,
                          &AuthHandler::isLoggedInChanged, &AuthHandler::userEmailChanged,
                          &AuthHandler::userBalanceChanged, &AuthHandler::userGiftAmountChanged,
                          &AuthHandler::userReferCodeChanged, &AuthHandler::registrationStateChanged}) {
        if (generation != signedOut)
            return;
        if (signal == &AuthHandler::userIdChanged && !idChanged)
            continue;
        emit(this->*signal)();
    }
}

void AuthHandler::applyUserInfo(const API::UserInfo &info)
{
    const quint64 current = generation;
    const QString newUserId = info.id > 0 ? QString::number(info.id) : m_userId;
    const bool sameUser = newUserId == m_userId;
    const bool sameReferCode = info.refer_code == m_userReferCode;
    const double oldBalance = m_userBalance;
    const double oldGiftAmount = m_userGiftAmount;

    m_userId = newUserId;
    m_userBalance = info.balance / 100.0;
    m_userGiftAmount = info.gift_amount / 100.0;
    m_userReferCode = info.refer_code;

    // A comparison with NaN counts as a change.
    const auto changed = [](double before, double after) { return !(before == after); };
    if (!sameUser)
        emit userIdChanged();
    if (generation != current)
        return;
    if (changed(oldBalance, m_userBalance)) {
        emit userBalanceChanged();
        if (generation != current)
            return;
    }
    if (changed(oldGiftAmount, m_userGiftAmount)) {
        emit userGiftAmountChanged();
        if (generation != current)
            return;
    }
    if (!sameReferCode)
        emit userReferCodeChanged();
}

void AuthHandler::resetRegistrationState()
{
    m_registrationState = RegistrationState::Idle;
    pendingRegistrationCode.clear();
    emit registrationStateChanged();
}

void AuthHandler::resetPasswordResetState()
{
    m_passwordResetState = PasswordResetState::Idle;
    pendingResetCode.clear();
    emit passwordResetStateChanged();
}

// ---- Token and stored credentials --------------------------------------------------------------

void AuthHandler::setAuthToken(const QString &newToken)
{
    const TokenClaims claims(newToken);
    if (claims.userId != m_userId) {
        m_userBalance = 0;
        m_userGiftAmount = 0;
        m_userReferCode.clear();
    }
    registerSensitiveValue(newToken);
    token = newToken;
    tokenExpiresAt = claims.exp;
    m_userId = claims.userId;
    recoveryError.clear();
    AppDebugStream() << "[AuthHandler] Auth token expiry:"
                     << (tokenExpiresAt > 0 ? QDateTime::fromSecsSinceEpoch(tokenExpiresAt).toString(Qt::ISODate)
                                            : QStringLiteral("(unknown)"));
}

void AuthHandler::setPassword(const QString &newPassword)
{
    registerSensitiveValue(newPassword);
    password = newPassword;
}

void AuthHandler::saveCredentials()
{
    const quint64 current = generation;
    purgeLegacyAuthSettings();
    QString previousAccount;
    {
        QSettings settings = appSettings();
        AppDebugStream() << "[AuthHandler] Saving credentials to:" << settings.fileName();
        previousAccount = storedAccount(settings);
        settings.beginGroup(kAuthGroup);
        settings.setValue(QStringLiteral("email"), m_userEmail);
        settings.setValue(QStringLiteral("loginType"), loginType);
        if (!m_userTelephone.isEmpty())
            settings.setValue(QStringLiteral("telephone"), m_userTelephone);
        else
            settings.remove(QStringLiteral("telephone"));
        // The secrets live in the credential store, never in this file.
        settings.remove(QStringLiteral("token"));
        settings.remove(QStringLiteral("password"));
        settings.setValue(QStringLiteral("tokenExpiresAt"), tokenExpiresAt);
        settings.endGroup();
        settings.sync();
        AppDebugStream() << "[AuthHandler] Credentials saved, status:" << int(settings.status());
    }

    // Each store call may wait; a session that changed meanwhile has written its own credentials.
    const QString account = accountKey(loginType, m_userEmail, m_userTelephone);
    const QString secretToken = token;
    const QString secretPassword = password;
    if (!previousAccount.isEmpty() && previousAccount != account) {
        store->remove(tokenKey(previousAccount));
        if (generation != current)
            return;
        store->remove(passwordKey(previousAccount));
        if (generation != current)
            return;
    }
    const bool tokenStored = store->write(tokenKey(account), secretToken);
    if (generation != current)
        return;
    const bool passwordStored = store->write(passwordKey(account), secretPassword);
    if (!tokenStored || !passwordStored)
        AppDebugStream() << "[AuthHandler] Credential store unavailable; password and token kept for this run only";
}

void AuthHandler::loadCredentials()
{
    // The store is read (and plain-text secrets of earlier versions moved into it) before the new
    // generation starts, so that nothing that runs during its waits sees a half-loaded session.
    QString account;
    QString storedToken;
    QString storedPassword;
    {
        QSettings settings = appSettings();
        account = storedAccount(settings);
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
        if (!account.isEmpty()) {
            if (!legacyToken.isEmpty())
                store->write(tokenKey(account), legacyToken);
            if (!legacyPassword.isEmpty())
                store->write(passwordKey(account), legacyPassword);
            storedToken = legacyToken.isEmpty() ? store->read(tokenKey(account)) : legacyToken;
            storedPassword = legacyPassword.isEmpty() ? store->read(passwordKey(account)) : legacyPassword;
        }
    }

    ++generation;
    QSettings settings = appSettings();
    AppDebugStream() << "[AuthHandler] Loading credentials from:" << settings.fileName();
    // Secrets read for another account (the file changed during the waits) are not used.
    const bool sameAccount = storedAccount(settings) == account;
    settings.beginGroup(kAuthGroup);
    token = sameAccount ? storedToken : QString();
    m_userEmail = settings.value(QStringLiteral("email")).toString();
    loginType = settings.value(QStringLiteral("loginType"), QStringLiteral("email")).toString();
    m_userTelephone = settings.value(QStringLiteral("telephone")).toString();
    setPassword(sameAccount ? storedPassword : QString());
    bool ok = false;
    tokenExpiresAt = settings.value(QStringLiteral("tokenExpiresAt")).toLongLong(&ok);
    if (!ok)
        tokenExpiresAt = 0;
    settings.endGroup();

    if (!token.isEmpty()) {
        registerSensitiveValue(token);
        const TokenClaims claims(token);
        if (tokenExpiresAt <= 0)
            tokenExpiresAt = claims.exp;
        m_userId = claims.userId;
    } else {
        m_userId.clear();
    }
    AppDebugStream() << "[AuthHandler] Token loaded:" << (token.isEmpty() ? "empty" : "exists");
    emit sessionGenerationChanged();
}

void AuthHandler::clearCredentials()
{
    const quint64 current = generation;
    QString account;
    {
        QSettings settings = appSettings();
        AppDebugStream() << "[AuthHandler] Clearing credentials";
        account = storedAccount(settings);
        settings.remove(kAuthGroup);
        settings.sync();
    }
    purgeLegacyAuthSettings();
    if (account.isEmpty())
        return;
    store->remove(tokenKey(account));
    if (generation != current)
        return;
    store->remove(passwordKey(account));
}

void AuthHandler::purgeLegacyAuthSettings()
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

// ---- Restore, validation and recovery ----------------------------------------------------------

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
    const NetworkRequest request = userInfoRequest(checked);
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
            emit tokenValidationFailed(kVerificationUnavailableMessage);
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
        recoveryError = kAuthenticationExpiredMessage;
        if (!token.isEmpty() || !m_userEmail.isEmpty())
            expireSession(QStringLiteral("recovery_credentials_missing"));
        return false;
    }

    const quint64 current = generation;
    const QString oldToken = token;
    const QString oldUserId = m_userId;
    const QString oldLoginType = loginType;
    const QString oldEmail = m_userEmail;
    const QString oldTelephone = m_userTelephone;
    const QString savedPassword = password;
    recoveringSession = true;
    recoveryError = kVerificationUnavailableMessage;
    recoveryGeneration = current;
    recoveryReplacedToken = oldToken;
    recoveryTimer.start();
    bool recovered = false;
    bool result = false;

    QJsonObject body;
    if (byTelephone) {
        body = {{QStringLiteral("telephone"), oldTelephone},
                {QStringLiteral("telephone_area_code"), defaultAreaCode()},
                {QStringLiteral("identifier"), oldTelephone},
                {QStringLiteral("password"), savedPassword}};
    } else {
        body = {{QStringLiteral("email"), oldEmail},
                {QStringLiteral("identifier"), oldEmail},
                {QStringLiteral("password"), savedPassword}};
    }
    const NetworkRequest request = signInRequest(byTelephone, body);

    logAuthRecovery(QStringLiteral("recovery_started"), current,
                    {{QStringLiteral("loginType"), oldLoginType},
                     {QStringLiteral("userId"), oldUserId},
                     {QStringLiteral("tokenLocallyExpired"), isLocallyExpired()}});
    const auto sessionChanged = [&] {
        return generation != current || token != oldToken || loginType != oldLoginType || m_userEmail != oldEmail
            || m_userTelephone != oldTelephone;
    };

    [&] {
        QJsonDocument document;
        try {
            document = ApiClient::sendBlocking(request).json();
        } catch (const NetworkError &error) {
            if (sessionChanged()) {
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
            return;
        }
        if (sessionChanged()) {
            logAuthRecovery(QStringLiteral("recovery_discarded"), current,
                            {{QStringLiteral("reason"), QStringLiteral("session_changed")}});
            return;
        }

        const QJsonObject reply = document.object();
        const int code = backendErrorCode(reply);
        const QString message = API::JsonRead::message(reply.value(QLatin1String("msg")));
        const QString newToken =
            reply.value(QLatin1String("data")).toObject().value(QLatin1String("token")).toString();
        if (!document.isObject() || !isApiSuccess(reply) || newToken.isEmpty()) {
            const bool credentialsRejected = code == 20002 || code == 20003 || code == 20004;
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
                recoveryError = kAuthenticationExpiredMessage;
                expireSession(QStringLiteral("saved_credentials_rejected"));
            } else {
                emit tokenValidationFailed(recoveryError);
            }
            return;
        }

        if (!oldUserId.isEmpty() && TokenClaims(newToken).userId != oldUserId) {
            logAuthRecovery(QStringLiteral("recovery_failed"), current,
                            {{QStringLiteral("outcome"), QStringLiteral("inconclusive")},
                             {QStringLiteral("reason"), QStringLiteral("account_mismatch")}});
            emit tokenValidationFailed(recoveryError);
            return;
        }

        const QString userIdBefore = m_userId;
        setAuthToken(newToken);
        saveCredentials();
        recoveryError.clear();
        if (m_userId != userIdBefore)
            emit userIdChanged();
        if (generation == current) {
            result = token == newToken;
            if (result) {
                recovered = true;
                logAuthRecovery(QStringLiteral("recovery_succeeded"), current, {});
            }
        }
    }();

    if (generation == current)
        recoveryTimer.start();
    recoveringSession = false;
    emit authRecoveryFinished(recovered);
    return result;
}

void AuthHandler::expireSession(const QString &reason)
{
    logAuthRecovery(QStringLiteral("session_expired"), generation, {{QStringLiteral("reason"), reason}});
    const quint64 before = generation;
    logout();
    if (generation == before + 1 && token.isEmpty())
        emit sessionExpired();
}

// ---- Sign-in -----------------------------------------------------------------------------------

NetworkRequest AuthHandler::signInRequest(bool byTelephone, const QJsonObject &body)
{
    return identityRequest(byTelephone ? API::Urls::authLoginTelephone : API::Urls::authLogin, byTelephone, body);
}

NetworkRequest AuthHandler::identityRequest(const QString &url, bool byTelephone, const QJsonObject &body)
{
    return postJson(url, body).setHeaders({{"X-Original-Forwarded-For", localIpv4Address().toUtf8()},
                                           {"User-Agent", userAgent().toUtf8()},
                                           {"Login-Type", byTelephone ? QByteArray("mobile") : QByteArray("email")}});
}

bool AuthHandler::adoptAccount(const QString &newToken, bool byTelephone, const QString &accountName,
                               const QString &telephone, const QString &newPassword)
{
    const QString previousUserId = m_userId;
    setAuthToken(newToken);
    m_userEmail = accountName;
    loginType = byTelephone ? QStringLiteral("mobile") : QStringLiteral("email");
    m_userTelephone = telephone;
    setPassword(newPassword);
    return m_userId != previousUserId;
}

bool AuthHandler::signIn(bool byTelephone, const QJsonObject &body, const QString &accountName,
                         const QString &telephone, const QString &newPassword)
{
    const quint64 attempt = startGeneration();
    if (generation != attempt)
        return false;
    setLoading(true);
    if (generation != attempt)
        return false;

    QJsonObject reply;
    try {
        reply = ApiClient::sendBlocking(signInRequest(byTelephone, body)).json().object();
    } catch (const NetworkError &error) {
        if (generation != attempt)
            return false;
        setLoading(false);
        if (generation != attempt)
            return false;
        emit loginFailed(error.isAuthError() ? kVerificationUnavailableMessage : error.userMessage());
        return false;
    }
    if (generation != attempt)
        return false;

    const API::TokenResponse envelope = API::TokenResponse::fromJson(reply);
    setLoading(false);
    if (generation != attempt)
        return false;
    if (!isApiSuccess(reply) || envelope.data.token.isEmpty()) {
        emit loginFailed(failureText(envelope.msg, QStringLiteral("Login failed.")));
        return false;
    }

    const bool userIdChanged = adoptAccount(envelope.data.token, byTelephone, accountName, telephone, newPassword);
    saveCredentials();
    emitSessionChanged(attempt, userIdChanged);
    if (generation != attempt)
        return false;
    emit loginSucceeded();
    return true;
}

bool AuthHandler::login(QString email, QString password)
{
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("identifier"), email},
                           {QStringLiteral("password"), password}};
    return signIn(false, body, email, QString(), password);
}

bool AuthHandler::loginWithPhonePassword(QString telephone, QString password)
{
    return loginWithPhoneCode(telephone, password, QString());
}

bool AuthHandler::loginWithPhoneCode(QString telephone, QString password, QString code)
{
    QJsonObject body{{QStringLiteral("identifier"), telephone},
                     {QStringLiteral("telephone"), telephone},
                     {QStringLiteral("telephone_area_code"), defaultAreaCode()},
                     {QStringLiteral("telephone_code"), code.isNull() ? QString(QLatin1String("")) : code}};
    if (!password.isEmpty())
        body.insert(QStringLiteral("password"), password);
    return signIn(true, body, QStringLiteral("+86 ") + telephone, telephone, password);
}

NetworkRequest AuthHandler::smsCodeRequest(const QString &telephone, int type)
{
    return postJson(API::Urls::commonSendSmsCode, {{QStringLiteral("telephone"), telephone},
                                                   {QStringLiteral("telephone_area_code"), defaultAreaCode()},
                                                   {QStringLiteral("type"), type}});
}

API::SendCodeResponse AuthHandler::sendSignInCode(const QString &telephone)
{
    return API::SendCodeResponse::fromJson(ApiClient::sendBlocking(smsCodeRequest(telephone, 2)).json().object());
}

void AuthHandler::emitCodeReply(const API::SendCodeResponse &sent)
{
    if (isSuccessMessage(sent.msg) && sent.data.status)
        emit phoneLoginCodeSent();
    else
        emit phoneLoginCodeFailed(failureText(sent.msg, QStringLiteral("Failed to send code")));
}

void AuthHandler::requestPhoneLoginCode(QString telephone, QString password)
{
    setLoading(true);
    try {
        const QJsonObject precheck{{QStringLiteral("identifier"), telephone},
                                   {QStringLiteral("password"), password},
                                   {QStringLiteral("telephone"), telephone},
                                   {QStringLiteral("telephone_area_code"), defaultAreaCode()}};
        const API::TokenResponse envelope =
            API::TokenResponse::fromJson(ApiClient::sendBlocking(signInRequest(true, precheck)).json().object());
        if (!isSuccessMessage(envelope.msg)) {
            setLoading(false);
            QString text = QStringLiteral("Invalid phone number or password");
            for (const QString &phrase : {QStringLiteral("not enabled"), QStringLiteral("phone number"),
                                          QStringLiteral("not exist")}) {
                if (envelope.msg.contains(phrase, Qt::CaseInsensitive)) {
                    text = envelope.msg;
                    break;
                }
            }
            emit loginFailed(text);
            return;
        }
        const API::SendCodeResponse sent = sendSignInCode(telephone);
        setLoading(false);
        emitCodeReply(sent);
    } catch (const NetworkError &error) {
        setLoading(false);
        emit loginFailed(error.isAuthError() ? QStringLiteral("Invalid phone number or password")
                                             : error.userMessage());
    }
}

void AuthHandler::sendPhoneLoginVerificationCode(QString telephone)
{
    setLoading(true);
    API::SendCodeResponse sent;
    try {
        sent = sendSignInCode(telephone);
    } catch (const NetworkError &error) {
        setLoading(false);
        emit phoneLoginCodeFailed(error.message());
        return;
    }
    setLoading(false);
    emitCodeReply(sent);
}

// ---- Verification codes, registration and password reset --------------------------------------

namespace {

// The code steps are the same in both flows; only their code type and signals differ.
constexpr int kIdle = 0;
constexpr int kSendingCode = 1;
constexpr int kCodeSent = 2;
constexpr int kVerifyingCode = 3;
constexpr int kCodeVerified = 4;
static_assert(int(AuthHandler::RegistrationState::CodeVerified) == kCodeVerified
              && int(AuthHandler::PasswordResetState::CodeVerified) == kCodeVerified
              && int(AuthHandler::RegistrationState::VerifyingCode) == kVerifyingCode
              && int(AuthHandler::PasswordResetState::VerifyingCode) == kVerifyingCode);

struct FlowSignals
{
    int codeType;
    void (AuthHandler::*codeSent)();
    void (AuthHandler::*codeRefused)(QString);
    void (AuthHandler::*codeConfirmed)();
    void (AuthHandler::*checkRefused)(QString);
};

FlowSignals flowSignals(bool registration)
{
    if (registration)
        return {1, &AuthHandler::verificationCodeSent, &AuthHandler::verificationCodeFailed, &AuthHandler::codeVerified,
                &AuthHandler::codeVerificationFailed};
    return {2, &AuthHandler::passwordResetCodeSent, &AuthHandler::passwordResetCodeFailed,
            &AuthHandler::passwordResetCodeVerified, &AuthHandler::passwordResetCodeVerificationFailed};
}

} // namespace

void AuthHandler::setFlowState(Flow flow, int state)
{
    if (flow == Flow::Registration)
        m_registrationState = static_cast<RegistrationState>(state);
    else
        m_passwordResetState = static_cast<PasswordResetState>(state);
}

void AuthHandler::emitFlowStateChanged(Flow flow)
{
    if (flow == Flow::Registration)
        emit registrationStateChanged();
    else
        emit passwordResetStateChanged();
}

void AuthHandler::enterFlowState(Flow flow, int state)
{
    setFlowState(flow, state);
    emitFlowStateChanged(flow);
}

void AuthHandler::setFlowLoading(Flow flow, bool value, int state)
{
    loading = value;
    setFlowState(flow, state);
    emit isLoadingChanged();
    emitFlowStateChanged(flow);
}

bool AuthHandler::setRegistrationLoading(bool value, RegistrationState state, quint64 attempt)
{
    loading = value;
    m_registrationState = state;
    emit isLoadingChanged();
    if (generation != attempt)
        return false;
    emit registrationStateChanged();
    return generation == attempt;
}

void AuthHandler::sendFlowCode(Flow flow, bool byTelephone, const QString &contact)
{
    const FlowSignals signal = flowSignals(flow == Flow::Registration);
    const NetworkRequest request =
        byTelephone ? smsCodeRequest(contact, signal.codeType)
                    : postJson(API::Urls::commonSendCode,
                               {{QStringLiteral("email"), contact}, {QStringLiteral("type"), signal.codeType}});
    setFlowLoading(flow, true, kSendingCode);

    API::SendCodeResponse sent;
    try {
        sent = API::SendCodeResponse::fromJson(ApiClient::sendBlocking(request).json().object());
    } catch (const NetworkError &error) {
        setFlowLoading(flow, false, kIdle);
        emit(this->*signal.codeRefused)(error.message());
        return;
    }
    setLoading(false);
    if (isSuccessMessage(sent.msg) && sent.data.status) {
        enterFlowState(flow, kCodeSent);
        emit(this->*signal.codeSent)();
    } else {
        enterFlowState(flow, kIdle);
        emit(this->*signal.codeRefused)(failureText(sent.msg, QStringLiteral("Failed to send code")));
    }
}

void AuthHandler::verifyFlowCode(Flow flow, bool byTelephone, const QString &contact, const QString &code)
{
    const FlowSignals signal = flowSignals(flow == Flow::Registration);
    // A telephone number is checked as its area code followed directly by the number.
    const QString account = byTelephone ? defaultAreaCode().toString() + contact : contact;
    const QString method = byTelephone ? QStringLiteral("mobile") : QStringLiteral("email");
    setFlowLoading(flow, true, kVerifyingCode);

    const QJsonObject body{{QStringLiteral("account"), account},
                           {QStringLiteral("code"), code},
                           {QStringLiteral("method"), method},
                           {QStringLiteral("type"), signal.codeType}};
    API::CheckVerificationCodeResponse checked;
    try {
        checked = API::CheckVerificationCodeResponse::fromJson(
            ApiClient::sendBlocking(postJson(API::Urls::commonCheckVerificationCode, body)).json().object());
    } catch (const NetworkError &error) {
        setFlowLoading(flow, false, kCodeSent);
        emit(this->*signal.checkRefused)(error.message());
        return;
    }
    setLoading(false);
    if (isSuccessMessage(checked.msg) && checked.data.status) {
        (flow == Flow::Registration ? pendingRegistrationCode : pendingResetCode) = code;
        enterFlowState(flow, kCodeVerified);
        emit(this->*signal.codeConfirmed)();
    } else {
        enterFlowState(flow, kCodeSent);
        emit(this->*signal.checkRefused)(failureText(checked.msg, QStringLiteral("Invalid code")));
    }
}

void AuthHandler::sendVerificationCode(QString email)
{
    sendFlowCode(Flow::Registration, false, email);
}

void AuthHandler::sendPhoneVerificationCode(QString telephone)
{
    sendFlowCode(Flow::Registration, true, telephone);
}

void AuthHandler::verifyCode(QString email, QString code)
{
    verifyFlowCode(Flow::Registration, false, email, code);
}

void AuthHandler::verifyPhoneCode(QString telephone, QString code)
{
    verifyFlowCode(Flow::Registration, true, telephone, code);
}

void AuthHandler::sendPasswordResetCode(QString email)
{
    sendFlowCode(Flow::PasswordReset, false, email);
}

void AuthHandler::sendPhonePasswordResetCode(QString telephone)
{
    sendFlowCode(Flow::PasswordReset, true, telephone);
}

void AuthHandler::verifyPasswordResetCode(QString email, QString code)
{
    verifyFlowCode(Flow::PasswordReset, false, email, code);
}

void AuthHandler::verifyPhonePasswordResetCode(QString telephone, QString code)
{
    verifyFlowCode(Flow::PasswordReset, true, telephone, code);
}

void AuthHandler::registerWith(bool byTelephone, const QJsonObject &body, const QString &accountName,
                               const QString &telephone, const QString &newPassword)
{
    const quint64 attempt = startGeneration();
    if (generation != attempt)
        return;
    if (!setRegistrationLoading(true, RegistrationState::Registering, attempt))
        return;

    const QString url = byTelephone ? API::Urls::authRegisterTelephone : API::Urls::authRegister;
    QJsonObject reply;
    try {
        reply = ApiClient::sendBlocking(identityRequest(url, byTelephone, body)).json().object();
    } catch (const NetworkError &error) {
        if (generation != attempt)
            return;
        if (!setRegistrationLoading(false, RegistrationState::CodeVerified, attempt))
            return;
        emit registrationFailed(error.message());
        return;
    }
    if (generation != attempt)
        return;

    const API::TokenResponse envelope = API::TokenResponse::fromJson(reply);
    setLoading(false);
    if (generation != attempt)
        return;
    if (!isApiSuccess(reply) || envelope.data.token.isEmpty()) {
        // The confirmed code stays, so another attempt sends it again.
        m_registrationState = RegistrationState::CodeVerified;
        emit registrationStateChanged();
        if (generation != attempt)
            return;
        emit registrationFailed(failureText(envelope.msg, QStringLiteral("Registration failed")));
        return;
    }

    const bool userIdChanged = adoptAccount(envelope.data.token, byTelephone, accountName, telephone, newPassword);
    m_registrationState = RegistrationState::Completed;
    saveCredentials();
    emitSessionChanged(attempt, userIdChanged);
    if (generation != attempt)
        return;
    emit registrationStateChanged();
    if (generation != attempt)
        return;
    emit registrationSucceeded();
}

void AuthHandler::registerAccount(QString email, QString password, QString inviteCode)
{
    QJsonObject body{{QStringLiteral("code"), pendingRegistrationCode},
                     {QStringLiteral("domain"), QString::fromUtf8(BuildInfo::displayName)},
                     {QStringLiteral("email"), email},
                     {QStringLiteral("identifier"), email},
                     {QStringLiteral("password"), password}};
    if (!inviteCode.isEmpty())
        body.insert(QStringLiteral("invite"), inviteCode);
    registerWith(false, body, email, QString(), password);
}

void AuthHandler::registerPhoneAccount(QString telephone, QString password, QString inviteCode)
{
    QJsonObject body{{QStringLiteral("code"), pendingRegistrationCode},
                     {QStringLiteral("domain"), QString::fromUtf8(BuildInfo::displayName)},
                     {QStringLiteral("identifier"), telephone},
                     {QStringLiteral("password"), password},
                     {QStringLiteral("telephone"), telephone},
                     {QStringLiteral("telephone_area_code"), defaultAreaCode()}};
    if (!inviteCode.isEmpty())
        body.insert(QStringLiteral("invite"), inviteCode);
    registerWith(true, body, QStringLiteral("+86 ") + telephone, telephone, password);
}

void AuthHandler::resetPasswordWith(bool byTelephone, const QString &account, const QString &newPassword)
{
    setFlowLoading(Flow::PasswordReset, true, int(PasswordResetState::Resetting));

    QJsonObject body{{QStringLiteral("code"), pendingResetCode},
                     {QStringLiteral("identifier"), account},
                     {QStringLiteral("password"), newPassword}};
    if (byTelephone) {
        body.insert(QStringLiteral("telephone"), account);
        body.insert(QStringLiteral("telephone_area_code"), defaultAreaCode());
    } else {
        body.insert(QStringLiteral("email"), account);
    }
    const NetworkRequest request = byTelephone ? identityRequest(API::Urls::authResetTelephone, true, body)
                                               : postJson(API::Urls::authReset, body);
    QString message;
    try {
        message = API::JsonRead::message(ApiClient::sendBlocking(request).json().object().value(QLatin1String("msg")));
    } catch (const NetworkError &error) {
        setFlowLoading(Flow::PasswordReset, false, int(PasswordResetState::CodeVerified));
        emit passwordResetFailed(error.message());
        return;
    }
    setLoading(false);
    if (!isSuccessMessage(message)) {
        enterFlowState(Flow::PasswordReset, int(PasswordResetState::CodeVerified));
        emit passwordResetFailed(failureText(message, QStringLiteral("Failed to reset password")));
        return;
    }

    // The saved password follows a reset only when the reset is for the signed-in account.
    const bool signedInAccount =
        !token.isEmpty()
        && (byTelephone ? loginType == QLatin1String("mobile") && account == m_userTelephone
                        : account.compare(m_userEmail, Qt::CaseInsensitive) == 0);
    if (signedInAccount) {
        setPassword(newPassword);
        saveCredentials();
    }
    enterFlowState(Flow::PasswordReset, int(PasswordResetState::Completed));
    emit passwordResetSucceeded();
}

void AuthHandler::resetPassword(QString email, QString password)
{
    resetPasswordWith(false, email, password);
}

void AuthHandler::resetPhonePassword(QString telephone, QString password)
{
    resetPasswordWith(true, telephone, password);
}

// ---- Registration methods ----------------------------------------------------------------------

void AuthHandler::loadRegistrationMethodsCache()
{
    QSettings settings = appSettings();
    settings.beginGroup(kRegistrationMethodsGroup);
    if (settings.contains(kPhoneRegistrationKey)) {
        m_phoneRegistrationEnabled = settings.value(kPhoneRegistrationKey).toBool();
        m_registrationMethodsLoaded = true;
    }
    settings.endGroup();
}

void AuthHandler::saveRegistrationMethodsCache()
{
    QSettings settings = appSettings();
    settings.beginGroup(kRegistrationMethodsGroup);
    settings.setValue(kPhoneRegistrationKey, m_phoneRegistrationEnabled);
    settings.endGroup();
    settings.sync();
}

void AuthHandler::ensureRegistrationMethodsLoaded()
{
    if (m_registrationMethodsLoaded || registrationMethodsLoading)
        return;
    registrationMethodsLoading = true;
    ApiClient::send(NetworkRequest::get(QUrl(API::Urls::commonSiteConfig)), this,
                    [this](const NetworkResult &result) { handleRegistrationMethods(result); });
}

void AuthHandler::handleRegistrationMethods(const NetworkResult &result)
{
    registrationMethodsLoading = false;
    // Whatever the outcome, the methods count as known for the rest of the run.
    m_registrationMethodsLoaded = true;
    if (result.ok()) {
        const QJsonObject reply = result.json().object();
        const API::SiteAuthConfig config = API::SiteAuthConfig::fromJson(
            reply.value(QLatin1String("data")).toObject().value(QLatin1String("auth")).toObject());
        if (isSuccessMessage(reply.value(QLatin1String("msg")).toString())) {
            m_phoneRegistrationEnabled = config.mobile.enable;
            saveRegistrationMethodsCache();
        }
    }
    emit registrationMethodsChanged();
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

    const NetworkRequest request = userInfoRequest(sentToken);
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
            emit tokenValidationFailed(error.isAuthError() ? kVerificationUnavailableMessage : error.message());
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
        emit tokenValidationFailed(kVerificationUnavailableMessage);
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
