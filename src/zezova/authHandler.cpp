#include "zezova/authHandler.h"

#include "api/jsonRead.h"
#include "api/sendCodeResponse.h"
#include "api/tokenResponse.h"
#include "logger/logger.h"
#include "network/apiClient.h"
#include "network/networkError.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "network/reportedText.h"
#include "zezova/authReply.h"
#include "zezova/authRequests.h"
#include "zezova/authTexts.h"
#include "zezova/keychainCredentialStore.h"

#include <QCoreApplication>

using AuthReply::failureText;
using AuthReply::isApiSuccess;
using AuthReply::isSuccessMessage;

AuthHandler &AuthHandler::instance()
{
    static AuthHandler handler(
        std::make_unique<KeychainCredentialStore>(QCoreApplication::applicationName()));
    return handler;
}

AuthHandler::AuthHandler(std::unique_ptr<CredentialStore> credentialStore)
    : session(std::move(credentialStore))
{
    connect(&registrationMethods, &RegistrationMethods::changed, this, &AuthHandler::registrationMethodsChanged);
    for (VerificationCodeFlow *flow : {&registrationFlow, &passwordResetFlow})
        connect(flow, &VerificationCodeFlow::loadingChanged, this, &AuthHandler::setLoading);
    connect(&registrationFlow, &VerificationCodeFlow::stepChanged, this, &AuthHandler::registrationStateChanged);
    connect(&registrationFlow, &VerificationCodeFlow::codeSent, this, &AuthHandler::verificationCodeSent);
    connect(&registrationFlow, &VerificationCodeFlow::codeFailed, this, &AuthHandler::verificationCodeFailed);
    connect(&registrationFlow, &VerificationCodeFlow::codeVerified, this, &AuthHandler::codeVerified);
    connect(&registrationFlow, &VerificationCodeFlow::codeVerificationFailed, this,
            &AuthHandler::codeVerificationFailed);
    connect(&passwordResetFlow, &VerificationCodeFlow::stepChanged, this, &AuthHandler::passwordResetStateChanged);
    connect(&passwordResetFlow, &VerificationCodeFlow::codeSent, this, &AuthHandler::passwordResetCodeSent);
    connect(&passwordResetFlow, &VerificationCodeFlow::codeFailed, this, &AuthHandler::passwordResetCodeFailed);
    connect(&passwordResetFlow, &VerificationCodeFlow::codeVerified, this, &AuthHandler::passwordResetCodeVerified);
    connect(&passwordResetFlow, &VerificationCodeFlow::codeVerificationFailed, this,
            &AuthHandler::passwordResetCodeVerificationFailed);
}

AuthHandler::~AuthHandler() = default;

// ---- Session state ---------------------------------------------------------------------------

quint64 AuthHandler::startGeneration()
{
    const quint64 attempt = session.advance();
    emit sessionGenerationChanged();
    return attempt;
}

void AuthHandler::setLoading(bool value)
{
    loading = value;
    emit isLoadingChanged();
}

qulonglong AuthHandler::sessionGeneration()
{
    return session.generation();
}

void AuthHandler::emitSessionChanged(quint64 expected, bool includeUserId)
{
    if (sessionMovedOn(expected))
        return;
    if (includeUserId) {
        emit userIdChanged();
        if (sessionMovedOn(expected))
            return;
    }
    using Signal = void (AuthHandler::*)();
    for (Signal signal : {&AuthHandler::isLoggedInChanged, &AuthHandler::userEmailChanged,
                          &AuthHandler::userBalanceChanged, &AuthHandler::userGiftAmountChanged,
                          &AuthHandler::userReferCodeChanged}) {
        emit(this->*signal)();
        if (sessionMovedOn(expected))
            return;
    }
}

void AuthHandler::logout()
{
    const QString previousUserId = session.userId();
    session.reset();
    recovery.forgetUserInfoRequest();
    loading = false;
    const quint64 signedOut = session.generation();
    session.clearPassword();
    registrationFlow.clear();
    session.clearStored();
    // Something that ran while the keychain was being cleared may have started a new session.
    if (sessionMovedOn(signedOut))
        return;
    emit sessionGenerationChanged();

    using Signal = void (AuthHandler::*)();
    const bool idChanged = !previousUserId.isEmpty();
    for (Signal signal : {&AuthHandler::isLoadingChanged, &AuthHandler::userIdChanged,
                          &AuthHandler::isLoggedInChanged, &AuthHandler::userEmailChanged,
                          &AuthHandler::userBalanceChanged, &AuthHandler::userGiftAmountChanged,
                          &AuthHandler::userReferCodeChanged, &AuthHandler::registrationStateChanged}) {
        if (sessionMovedOn(signedOut))
            return;
        if (signal == &AuthHandler::userIdChanged && !idChanged)
            continue;
        emit(this->*signal)();
    }
}

void AuthHandler::applyUserInfo(const API::UserInfo &info)
{
    const quint64 current = session.generation();
    const AuthSession::InfoChanges changes = session.applyUserInfo(info);
    if (changes.userId)
        emit userIdChanged();
    if (sessionMovedOn(current))
        return;
    if (changes.balance) {
        emit userBalanceChanged();
        if (sessionMovedOn(current))
            return;
    }
    if (changes.giftAmount) {
        emit userGiftAmountChanged();
        if (sessionMovedOn(current))
            return;
    }
    if (changes.referCode)
        emit userReferCodeChanged();
}

void AuthHandler::resetRegistrationState()
{
    registrationFlow.reset();
}

void AuthHandler::resetPasswordResetState()
{
    passwordResetFlow.reset();
}

// ---- Restore, validation and recovery ----------------------------------------------------------

void AuthHandler::initializeSession()
{
    if (initializing)
        return;
    AppDebugStream() << "[AuthHandler] initializeSession() called";
    initializing = true;
    emit isInitializingChanged();

    const QString previousUserId = session.userId();
    session.load();
    emit sessionGenerationChanged();
    AppDebugStream() << "[AuthHandler] Loaded token:" << (session.signedIn() ? "(exists)" : "(empty)");
    if (!session.signedIn() || session.locallyExpired()) {
        AppDebugStream() << "[AuthHandler] Cached session needs re-authentication";
        recovery.reauthenticate();
    }

    initializing = false;
    const quint64 current = session.generation();
    emit isInitializingChanged();
    emitSessionChanged(current, session.userId() != previousUserId);
    if (sessionMovedOn(current))
        return;
    if (session.signedIn()) {
        AppDebugStream() << "[AuthHandler] Restoring cached session";
        emit sessionRestored();
    } else {
        emit sessionExpired();
    }
}

bool AuthHandler::validateToken()
{
    return recovery.validate();
}

bool AuthHandler::recoverFromAuthFailure(QString failedToken)
{
    return recovery.recover(failedToken);
}

bool AuthHandler::isRecoveringSession()
{
    return recovery.recovering();
}

QString AuthHandler::authRecoveryError()
{
    return recovery.errorText();
}

void AuthHandler::refreshUserInfo()
{
    recovery.refreshUserInfo();
}

void AuthHandler::expireSession()
{
    const quint64 before = session.generation();
    logout();
    if (session.generation() == before + 1 && !session.signedIn())
        emit sessionExpired();
}

// ---- Sign-in -----------------------------------------------------------------------------------

bool AuthHandler::adoptAccount(const QString &newToken, bool byTelephone, const QString &accountName,
                               const QString &telephone, const QString &newPassword)
{
    recovery.clearError();
    return session.adopt(newToken, byTelephone, accountName, telephone, newPassword);
}

bool AuthHandler::signIn(bool byTelephone, const NetworkRequest &request, const QString &accountName,
                         const QString &telephone, const QString &newPassword)
{
    const quint64 attempt = startGeneration();
    if (sessionMovedOn(attempt))
        return false;
    setLoading(true);
    if (sessionMovedOn(attempt))
        return false;

    QJsonObject reply;
    try {
        reply = ApiClient::sendBlocking(request).json().object();
    } catch (const NetworkError &error) {
        if (sessionMovedOn(attempt))
            return false;
        setLoading(false);
        if (sessionMovedOn(attempt))
            return false;
        emit loginFailed(error.isAuthError() ? AuthTexts::verificationUnavailable : error.userMessage());
        return false;
    }
    if (sessionMovedOn(attempt))
        return false;

    const API::TokenResponse envelope = API::TokenResponse::fromJson(reply);
    setLoading(false);
    if (sessionMovedOn(attempt))
        return false;
    if (!isApiSuccess(reply) || envelope.data.token.isEmpty()) {
        emit loginFailed(failureText(envelope.msg, QUMO_REPORTED_TEXT("Login failed.")));
        return false;
    }

    const bool userIdChanged = adoptAccount(envelope.data.token, byTelephone, accountName, telephone, newPassword);
    session.save();
    emitSessionChanged(attempt, userIdChanged);
    if (sessionMovedOn(attempt))
        return false;
    emit loginSucceeded();
    return true;
}

bool AuthHandler::login(QString email, QString password)
{
    return signIn(false, AuthRequests::passwordSignIn(false, email, password), email, QString(), password);
}

bool AuthHandler::loginWithPhonePassword(QString telephone, QString password)
{
    return loginWithPhoneCode(telephone, password, QString());
}

bool AuthHandler::loginWithPhoneCode(QString telephone, QString password, QString code)
{
    return signIn(true, AuthRequests::telephoneCodeSignIn(telephone, password, code),
                  AuthRequests::telephoneAccountName(telephone), telephone, password);
}

API::SendCodeResponse AuthHandler::sendSignInCode(const QString &telephone)
{
    return API::SendCodeResponse::fromJson(ApiClient::sendBlocking(
        AuthRequests::sendCode(true, telephone, AuthRequests::CodePurpose::SignIn)).json().object());
}

void AuthHandler::emitCodeReply(const API::SendCodeResponse &sent)
{
    if (isSuccessMessage(sent.msg) && sent.data.status)
        emit phoneLoginCodeSent();
    else
        emit phoneLoginCodeFailed(failureText(sent.msg, QUMO_REPORTED_TEXT("Failed to send code")));
}

void AuthHandler::requestPhoneLoginCode(QString telephone, QString password)
{
    setLoading(true);
    try {
        const API::TokenResponse envelope = API::TokenResponse::fromJson(
            ApiClient::sendBlocking(AuthRequests::passwordSignIn(true, telephone, password)).json().object());
        if (!isSuccessMessage(envelope.msg)) {
            setLoading(false);
            QString text = QUMO_REPORTED_TEXT("Invalid phone number or password");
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
        emit loginFailed(error.isAuthError() ? QUMO_REPORTED_TEXT("Invalid phone number or password")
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
        emit phoneLoginCodeFailed(error.panelMessageOr(QUMO_REPORTED_TEXT("Failed to send code")));
        return;
    }
    setLoading(false);
    emitCodeReply(sent);
}

// ---- Verification codes, registration and password reset --------------------------------------

// The flows' steps are the states of registration and password reset, in the same order (all three
// enumerations are numbered from 0 without gaps).
static_assert(int(AuthHandler::RegistrationState::Registering) == int(VerificationCodeFlow::Step::Submitting)
              && int(AuthHandler::RegistrationState::Completed) == int(VerificationCodeFlow::Step::Completed));
static_assert(int(AuthHandler::PasswordResetState::Resetting) == int(VerificationCodeFlow::Step::Submitting)
              && int(AuthHandler::PasswordResetState::Completed) == int(VerificationCodeFlow::Step::Completed));

void AuthHandler::sendVerificationCode(QString email)
{
    registrationFlow.sendCode(false, email);
}

void AuthHandler::sendPhoneVerificationCode(QString telephone)
{
    registrationFlow.sendCode(true, telephone);
}

void AuthHandler::verifyCode(QString email, QString code)
{
    registrationFlow.verifyCode(false, email, code);
}

void AuthHandler::verifyPhoneCode(QString telephone, QString code)
{
    registrationFlow.verifyCode(true, telephone, code);
}

void AuthHandler::sendPasswordResetCode(QString email)
{
    passwordResetFlow.sendCode(false, email);
}

void AuthHandler::sendPhonePasswordResetCode(QString telephone)
{
    passwordResetFlow.sendCode(true, telephone);
}

void AuthHandler::verifyPasswordResetCode(QString email, QString code)
{
    passwordResetFlow.verifyCode(false, email, code);
}

void AuthHandler::verifyPhonePasswordResetCode(QString telephone, QString code)
{
    passwordResetFlow.verifyCode(true, telephone, code);
}

bool AuthHandler::setRegistrationLoading(bool value, RegistrationState state, quint64 attempt)
{
    loading = value;
    registrationFlow.assignStep(VerificationCodeFlow::Step(state));
    emit isLoadingChanged();
    if (sessionMovedOn(attempt))
        return false;
    emit registrationStateChanged();
    return !sessionMovedOn(attempt);
}

void AuthHandler::registerWith(bool byTelephone, const QString &account, const QString &accountName,
                               const QString &telephone, const QString &newPassword, const QString &inviteCode)
{
    const NetworkRequest request =
        AuthRequests::registerAccount(byTelephone, account, newPassword, registrationFlow.confirmedCode(), inviteCode);
    const quint64 attempt = startGeneration();
    if (sessionMovedOn(attempt))
        return;
    if (!setRegistrationLoading(true, RegistrationState::Registering, attempt))
        return;

    QJsonObject reply;
    try {
        reply = ApiClient::sendBlocking(request).json().object();
    } catch (const NetworkError &error) {
        if (sessionMovedOn(attempt))
            return;
        if (!setRegistrationLoading(false, RegistrationState::CodeVerified, attempt))
            return;
        emit registrationFailed(error.panelMessageOr(QUMO_REPORTED_TEXT("Registration failed")));
        return;
    }
    if (sessionMovedOn(attempt))
        return;

    const API::TokenResponse envelope = API::TokenResponse::fromJson(reply);
    setLoading(false);
    if (sessionMovedOn(attempt))
        return;
    if (!isApiSuccess(reply) || envelope.data.token.isEmpty()) {
        // The confirmed code stays, so another attempt sends it again.
        registrationFlow.assignStep(VerificationCodeFlow::Step::CodeVerified);
        emit registrationStateChanged();
        if (sessionMovedOn(attempt))
            return;
        emit registrationFailed(failureText(envelope.msg, QUMO_REPORTED_TEXT("Registration failed")));
        return;
    }

    const bool userIdChanged = adoptAccount(envelope.data.token, byTelephone, accountName, telephone, newPassword);
    registrationFlow.assignStep(VerificationCodeFlow::Step::Completed);
    session.save();
    emitSessionChanged(attempt, userIdChanged);
    if (sessionMovedOn(attempt))
        return;
    emit registrationStateChanged();
    if (sessionMovedOn(attempt))
        return;
    emit registrationSucceeded();
}

void AuthHandler::registerAccount(QString email, QString password, QString inviteCode)
{
    registerWith(false, email, email, QString(), password, inviteCode);
}

void AuthHandler::registerPhoneAccount(QString telephone, QString password, QString inviteCode)
{
    registerWith(true, telephone, AuthRequests::telephoneAccountName(telephone), telephone, password, inviteCode);
}

void AuthHandler::resetPasswordWith(bool byTelephone, const QString &account, const QString &newPassword)
{
    passwordResetFlow.setLoadingStep(true, VerificationCodeFlow::Step::Submitting);

    const NetworkRequest request =
        AuthRequests::resetPassword(byTelephone, account, newPassword, passwordResetFlow.confirmedCode());
    QString message;
    try {
        message = API::JsonRead::message(ApiClient::sendBlocking(request).json().object().value(QLatin1String("msg")));
    } catch (const NetworkError &error) {
        passwordResetFlow.setLoadingStep(false, VerificationCodeFlow::Step::CodeVerified);
        emit passwordResetFailed(error.panelMessageOr(QUMO_REPORTED_TEXT("Failed to reset password")));
        return;
    }
    setLoading(false);
    if (!isSuccessMessage(message)) {
        passwordResetFlow.enterStep(VerificationCodeFlow::Step::CodeVerified);
        emit passwordResetFailed(failureText(message, QUMO_REPORTED_TEXT("Failed to reset password")));
        return;
    }

    // The saved password follows a reset only when the reset is for the signed-in account.
    if (session.isSignedInAccount(byTelephone, account)) {
        session.setPassword(newPassword);
        session.save();
    }
    passwordResetFlow.enterStep(VerificationCodeFlow::Step::Completed);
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

void AuthHandler::ensureRegistrationMethodsLoaded()
{
    registrationMethods.ensureLoaded();
}
