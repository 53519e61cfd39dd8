#pragma once

#include "zezova/authSession.h"
#include "zezova/credentialStore.h"
#include "zezova/registrationMethods.h"
#include "zezova/sessionRecovery.h"
#include "zezova/verificationCodeFlow.h"

#include <QObject>
#include <QString>

#include <memory>

namespace API {
struct SendCodeResponse;
struct UserInfo;
}

class NetworkRequest;
class NetworkResult;

// The account and the session as the QML sees them (as "auth"): sign-in, the restore at start,
// registration and password reset. The session's state and stored credentials are the
// AuthSession's, the token checks and the recovery of a rejected session the SessionRecovery's,
// the code steps the VerificationCodeFlows', the registration methods the RegistrationMethods';
// the handler runs the requests and announces what changed.
// The session generation identifies the current session; work that waits notes it and stops
// when it has moved on.
class AuthHandler : public QObject, private SessionRecovery::Host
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

    bool isLoggedIn() const { return session.signedIn(); }
    bool isLoading() const { return loading; }
    bool isInitializing() const { return initializing; }
    QString userId() const { return session.userId(); }
    QString userEmail() const { return session.email(); }
    QString userTelephone() const { return session.telephone(); }
    double userBalance() const { return session.balance(); }
    double userGiftAmount() const { return session.giftAmount(); }
    QString userReferCode() const { return session.referCode(); }
    bool phoneRegistrationEnabled() const { return registrationMethods.phoneEnabled(); }
    bool registrationMethodsLoaded() const { return registrationMethods.loaded(); }
    RegistrationState registrationState() const { return RegistrationState(registrationFlow.step()); }
    PasswordResetState passwordResetState() const { return PasswordResetState(passwordResetFlow.step()); }

    // The raw session token, the whole "Authorization" value of the signed-in requests.
    QString authToken() const { return session.token(); }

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
    // Starts a sign-in or registration attempt: a new generation, announced at once.
    quint64 startGeneration();
    void setLoading(bool value);
    bool sessionMovedOn(quint64 expected) const { return session.generation() != expected; }

    void emitSessionChanged(quint64 generation, bool includeUserId);
    void emitInfoChanges(const AuthSession::InfoChanges &changes);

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

    // What the recovery asks and tells (SessionRecovery::Host).
    bool busy() const override { return loading; }
    void applyUserInfo(const API::UserInfo &info) override;
    void validationFailed(const QString &text) override { emit tokenValidationFailed(text); }
    void userIdReplaced() override { emit userIdChanged(); }
    void expireSession() override;
    void recoveryFinished(bool recovered) override { emit authRecoveryFinished(recovered); }

    AuthSession session;
    SessionRecovery recovery{session, *this};
    RegistrationMethods registrationMethods;
    VerificationCodeFlow registrationFlow{AuthRequests::CodePurpose::Registration};
    VerificationCodeFlow passwordResetFlow{AuthRequests::CodePurpose::PasswordReset};
    bool loading = false;
    bool initializing = false;
};
