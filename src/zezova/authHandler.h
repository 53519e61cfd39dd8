#pragma once

#include "zezova/credentialStore.h"
#include "zezova/savedCredentials.h"
#include "zezova/verificationCodeFlow.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

namespace API {
struct SendCodeResponse;
struct UserInfo;
}

class NetworkRequest;
class NetworkResult;

// The account and the session: sign-in, the token and its claims, the stored credentials, the
// restore at start and the recovery of a rejected session (authRecovery.cpp), registration and
// password reset. The QML reaches it as "auth".
// The session generation identifies the current session; work that waits notes it and stops
// when it has moved on.
class AuthHandler : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY isLoggedInChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isInitializing READ isInitializing NOTIFY isInitializingChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY userIdChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY userEmailChanged)
    Q_PROPERTY(QString userTelephone READ userTelephone NOTIFY userEmailChanged)
    Q_PROPERTY(double userBalance READ userBalance NOTIFY userBalanceChanged)
    Q_PROPERTY(double userGiftAmount READ userGiftAmount NOTIFY userGiftAmountChanged)
    Q_PROPERTY(QString userReferCode READ userReferCode NOTIFY userReferCodeChanged)
    Q_PROPERTY(bool phoneRegistrationEnabled READ phoneRegistrationEnabled NOTIFY registrationMethodsChanged)
    Q_PROPERTY(bool registrationMethodsLoaded READ registrationMethodsLoaded NOTIFY registrationMethodsChanged)
    Q_PROPERTY(RegistrationState registrationState READ registrationState NOTIFY registrationStateChanged)
    Q_PROPERTY(PasswordResetState passwordResetState READ passwordResetState NOTIFY passwordResetStateChanged)

public:
    enum class RegistrationState { Idle, SendingCode, CodeSent, VerifyingCode, CodeVerified, Registering, Completed };
    Q_ENUM(RegistrationState)
    enum class PasswordResetState { Idle, SendingCode, CodeSent, VerifyingCode, CodeVerified, Resetting, Completed };
    Q_ENUM(PasswordResetState)

    static AuthHandler &instance();
    // The client uses instance(), whose secrets go to the system keychain; tests give their own store.
    explicit AuthHandler(std::unique_ptr<CredentialStore> store);
    ~AuthHandler() override;

    bool isLoggedIn() const { return !token.isEmpty(); }
    bool isLoading() const { return loading; }
    bool isInitializing() const { return initializing; }
    QString userId() const { return m_userId; }
    QString userEmail() const { return m_userEmail; }
    QString userTelephone() const { return m_userTelephone; }
    double userBalance() const { return m_userBalance; }
    double userGiftAmount() const { return m_userGiftAmount; }
    QString userReferCode() const { return m_userReferCode; }
    bool phoneRegistrationEnabled() const { return m_phoneRegistrationEnabled; }
    bool registrationMethodsLoaded() const { return m_registrationMethodsLoaded; }
    RegistrationState registrationState() const { return RegistrationState(registrationFlow.step()); }
    PasswordResetState passwordResetState() const { return PasswordResetState(passwordResetFlow.step()); }

    // The raw session token, the whole "Authorization" value of the signed-in requests.
    QString authToken() const { return token; }

signals:
    void isLoggedInChanged();
    void isLoadingChanged();
    void isInitializingChanged();
    void userIdChanged();
    void userEmailChanged();
    void registrationStateChanged();
    void loginFailed(QString error);
    void loginSucceeded();
    void phoneLoginCodeSent();
    void phoneLoginCodeFailed(QString error);
    void verificationCodeSent();
    void verificationCodeFailed(QString error);
    void codeVerified();
    void codeVerificationFailed(QString error);
    void registrationSucceeded();
    void registrationFailed(QString error);
    void sessionRestored();
    void sessionExpired();
    void sessionGenerationChanged();
    void authRecoveryFinished(bool recovered);
    void tokenValidationFailed(QString error);
    void userBalanceChanged();
    void userGiftAmountChanged();
    void userReferCodeChanged();
    void passwordResetStateChanged();
    void passwordResetCodeSent();
    void passwordResetCodeFailed(QString error);
    void passwordResetCodeVerified();
    void passwordResetCodeVerificationFailed(QString error);
    void passwordResetSucceeded();
    void passwordResetFailed(QString error);
    void registrationMethodsChanged();

public slots:
    bool login(QString email, QString password);
    bool loginWithPhonePassword(QString telephone, QString password);
    void requestPhoneLoginCode(QString telephone, QString password);
    void sendPhoneLoginVerificationCode(QString telephone);
    bool loginWithPhoneCode(QString telephone, QString password, QString code);
    void logout();
    void sendVerificationCode(QString email);
    void sendPhoneVerificationCode(QString telephone);
    void verifyCode(QString email, QString code);
    void verifyPhoneCode(QString telephone, QString code);
    void registerAccount(QString email, QString password, QString inviteCode = QString());
    void registerPhoneAccount(QString telephone, QString password, QString inviteCode = QString());
    void resetRegistrationState();
    void sendPasswordResetCode(QString email);
    void sendPhonePasswordResetCode(QString telephone);
    void verifyPasswordResetCode(QString email, QString code);
    void verifyPhonePasswordResetCode(QString telephone, QString code);
    void resetPassword(QString email, QString password);
    void resetPhonePassword(QString telephone, QString password);
    void resetPasswordResetState();
    void initializeSession();
    bool validateToken();
    void refreshUserInfo();
    void ensureRegistrationMethodsLoaded();
    bool recoverFromAuthFailure(QString failedToken = QString());
    bool isRecoveringSession();
    QString authRecoveryError();
    qulonglong sessionGeneration();

private:
    // What a recovery started from; a session that differs from it has moved on meanwhile.
    struct RecoveryStart
    {
        quint64 generation = 0;
        QString token;
        QString userId;
        QString loginType;
        QString email;
        QString telephone;
    };

    // Starts a sign-in or registration attempt: a new generation, announced at once.
    quint64 startGeneration();
    void setLoading(bool value);

    void resetSessionState();
    void emitSessionChanged(quint64 generation, bool includeUserId);
    void applyUserInfo(const API::UserInfo &info);
    bool isLocallyExpired() const;

    void setAuthToken(const QString &newToken);
    void setPassword(const QString &newPassword);
    void saveCredentials();
    void loadCredentials();
    void clearCredentials();

    bool validateCurrentToken(bool *rejected);
    bool reauthenticateWithSavedCredentials();
    // The sign-in with the saved password and what its reply leads to; true when the session
    // now holds the new token.
    bool signInAgain(const RecoveryStart &start, const NetworkRequest &request);
    bool sessionChangedSince(const RecoveryStart &start) const;
    void expireSession(const QString &reason);

    // One interactive sign-in attempt; on success the session takes these account fields.
    bool signIn(bool byTelephone, const NetworkRequest &request, const QString &accountName, const QString &telephone,
                const QString &newPassword);
    // Takes the token and the account fields of a sign-in or registration; true when the user id changed.
    bool adoptAccount(const QString &newToken, bool byTelephone, const QString &accountName, const QString &telephone,
                      const QString &newPassword);
    // The sign-in SMS code request (blocking; throws NetworkError).
    static API::SendCodeResponse sendSignInCode(const QString &telephone);
    void emitCodeReply(const API::SendCodeResponse &sent);

    // The registration's step with the loading flag; false once another session has begun meanwhile.
    bool setRegistrationLoading(bool value, RegistrationState state, quint64 attempt);
    void registerWith(bool byTelephone, const QString &account, const QString &accountName, const QString &telephone,
                      const QString &newPassword, const QString &inviteCode);
    void resetPasswordWith(bool byTelephone, const QString &account, const QString &newPassword);

    void loadRegistrationMethodsCache();
    void saveRegistrationMethodsCache();
    void handleRegistrationMethods(const NetworkResult &result);

    void refreshUserInfoAsync(bool allowRecovery);
    void refetchUserInfoAfterRecovery(const QString &failedToken);
    void handleUserInfo(const NetworkResult &result, const QString &sentToken, quint64 sentGeneration,
                        bool allowRecovery);

    SavedCredentials credentials;
    VerificationCodeFlow registrationFlow{AuthRequests::CodePurpose::Registration};
    VerificationCodeFlow passwordResetFlow{AuthRequests::CodePurpose::PasswordReset};

    QString token;
    QString m_userId;
    QString m_userEmail;
    QString loginType = QStringLiteral("email");
    QString m_userTelephone;
    QString password;
    qint64 tokenExpiresAt = 0;
    quint64 generation = 0;
    bool recoveringSession = false;
    QString recoveryError;
    QElapsedTimer recoveryTimer;
    quint64 recoveryGeneration = 0;
    QString recoveryReplacedToken;
    bool loading = false;
    bool initializing = false;
    bool userInfoRequestPending = false;
    quint64 userInfoRequestGeneration = 0;
    bool m_registrationMethodsLoaded = false;
    bool registrationMethodsLoading = false;
    bool m_phoneRegistrationEnabled = false;
    QString userInfoRequestToken;
    double m_userBalance = 0;
    double m_userGiftAmount = 0;
    QString m_userReferCode;
};
