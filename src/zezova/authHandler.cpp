#include "zezova/authHandler.h"

#include "api/jsonRead.h"
#include "api/sendCodeResponse.h"
#include "api/siteAuthConfig.h"
#include "api/tokenResponse.h"
#include "api/userInfo.h"
#include "foundation/appSettings.h"
#include "logger/logger.h"
#include "logger/sensitiveValueRegistry.h"
#include "network/apiClient.h"
#include "network/networkError.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "zezova/authReply.h"
#include "zezova/authRequests.h"
#include "zezova/authTexts.h"
#include "zezova/keychainCredentialStore.h"
#include "zezova/tokenClaims.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSettings>

using AuthReply::failureText;
using AuthReply::isApiSuccess;
using AuthReply::isSuccessMessage;

namespace {

const QString kRegistrationMethodsGroup = QStringLiteral("RegistrationMethods");
const QString kPhoneRegistrationKey = QStringLiteral("phoneRegistrationEnabled");

} // namespace

AuthHandler &AuthHandler::instance()
{
    static AuthHandler handler(
        std::make_unique<KeychainCredentialStore>(QCoreApplication::applicationName()));
    return handler;
}

AuthHandler::AuthHandler(std::unique_ptr<CredentialStore> credentialStore)
    : credentials(std::move(credentialStore))
{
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
    registrationFlow.clear();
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
    registrationFlow.reset();
}

void AuthHandler::resetPasswordResetState()
{
    passwordResetFlow.reset();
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
    const QString secretToken = token;
    const QString secretPassword = password;
    credentials.save({loginType, m_userEmail, m_userTelephone, tokenExpiresAt}, secretToken, secretPassword,
                     [this, current] { return generation == current; });
}

void AuthHandler::loadCredentials()
{
    // The store is read (and plain-text secrets of earlier versions moved into it) before the new
    // generation starts, so that nothing that runs during its waits sees a half-loaded session.
    const SavedCredentials::Secrets secrets = credentials.readSecrets();

    ++generation;
    QString account;
    const SavedCredentials::Account stored = credentials.readAccount(&account);
    // Secrets read for another account (the file changed during the waits) are not used.
    const bool sameAccount = account == secrets.account;
    token = sameAccount ? secrets.token : QString();
    m_userEmail = stored.email;
    loginType = stored.loginType;
    m_userTelephone = stored.telephone;
    setPassword(sameAccount ? secrets.password : QString());
    tokenExpiresAt = stored.tokenExpiresAt;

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
    credentials.clear([this, current] { return generation == current; });
}

// ---- Sign-in -----------------------------------------------------------------------------------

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

bool AuthHandler::signIn(bool byTelephone, const NetworkRequest &request, const QString &accountName,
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
        reply = ApiClient::sendBlocking(request).json().object();
    } catch (const NetworkError &error) {
        if (generation != attempt)
            return false;
        setLoading(false);
        if (generation != attempt)
            return false;
        emit loginFailed(error.isAuthError() ? AuthTexts::verificationUnavailable : error.userMessage());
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
        emit phoneLoginCodeFailed(failureText(sent.msg, QStringLiteral("Failed to send code")));
}

void AuthHandler::requestPhoneLoginCode(QString telephone, QString password)
{
    setLoading(true);
    try {
        const API::TokenResponse envelope = API::TokenResponse::fromJson(
            ApiClient::sendBlocking(AuthRequests::passwordSignIn(true, telephone, password)).json().object());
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
    if (generation != attempt)
        return false;
    emit registrationStateChanged();
    return generation == attempt;
}

void AuthHandler::registerWith(bool byTelephone, const QString &account, const QString &accountName,
                               const QString &telephone, const QString &newPassword, const QString &inviteCode)
{
    const NetworkRequest request =
        AuthRequests::registerAccount(byTelephone, account, newPassword, registrationFlow.confirmedCode(), inviteCode);
    const quint64 attempt = startGeneration();
    if (generation != attempt)
        return;
    if (!setRegistrationLoading(true, RegistrationState::Registering, attempt))
        return;

    QJsonObject reply;
    try {
        reply = ApiClient::sendBlocking(request).json().object();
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
        registrationFlow.assignStep(VerificationCodeFlow::Step::CodeVerified);
        emit registrationStateChanged();
        if (generation != attempt)
            return;
        emit registrationFailed(failureText(envelope.msg, QStringLiteral("Registration failed")));
        return;
    }

    const bool userIdChanged = adoptAccount(envelope.data.token, byTelephone, accountName, telephone, newPassword);
    registrationFlow.assignStep(VerificationCodeFlow::Step::Completed);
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
        emit passwordResetFailed(error.message());
        return;
    }
    setLoading(false);
    if (!isSuccessMessage(message)) {
        passwordResetFlow.enterStep(VerificationCodeFlow::Step::CodeVerified);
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
    ApiClient::send(AuthRequests::siteConfig(), this,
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
