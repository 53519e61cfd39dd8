#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

namespace API {
struct UserInfo;
}

class AuthSession;
class NetworkRequest;
class NetworkResult;

// Keeps a session usable: checks its token against the panel, refreshes the user information,
// and recovers a rejected or expired session by signing in again with the saved password
// (throttled per generation). Its owner announces what it finds through Host. Everything runs on
// the GUI thread; the blocking requests run nested event loops, in which the session may move on.
class SessionRecovery : public QObject
{
    Q_OBJECT

public:
    // The owner's reactions (the `AuthHandler`).
    class Host
    {
    public:
        // Whether an interactive request of the owner is running (no recovery starts meanwhile).
        virtual bool busy() const = 0;
        virtual void applyUserInfo(const API::UserInfo &info) = 0;
        virtual void validationFailed(const QString &text) = 0;
        virtual void userIdReplaced() = 0;
        // The session cannot be recovered: sign out and say so.
        virtual void expireSession() = 0;
        virtual void recoveryFinished(bool recovered) = 0;

    protected:
        ~Host() = default;
    };

    SessionRecovery(AuthSession &session, Host &host, QObject *parent = nullptr);

    bool recovering() const { return m_recovering; }
    // Why the last recovery failed, for the user.
    QString errorText() const;
    void clearError() { m_error.clear(); }
    // The user information request of an earlier session no longer counts.
    void forgetUserInfoRequest();

    // Whether the token is accepted, recovering a rejected one.
    bool validate();
    // Recovers after failedToken (empty: the current one) was refused; true when the session now
    // holds a usable token.
    bool recover(const QString &failedToken);
    // Signs in again with the saved password; true on success.
    bool reauthenticate();
    // Fetches the user information without waiting; a rejected token is recovered once.
    void refreshUserInfo();

private:
    // What a recovery started from; a session that differs from it has moved on meanwhile.
    struct Start
    {
        quint64 generation = 0;
        QString token;
        QString userId;
        QString loginType;
        QString email;
        QString telephone;
    };

    bool validateCurrentToken(bool *rejected);
    // The sign-in with the saved password and what its reply leads to; true when the session
    // now holds the new token.
    bool signInAgain(const Start &start, const NetworkRequest &request);
    bool sessionChangedSince(const Start &start) const;
    void expire(const QString &reason);

    void refreshUserInfoAsync(bool allowRecovery);
    void handleUserInfo(const NetworkResult &result, const QString &sentToken, quint64 sentGeneration,
                        bool allowRecovery);
    void refetchUserInfoAfterRecovery(const QString &failedToken);

    AuthSession &m_session;
    Host &m_host;
    bool m_recovering = false;
    QString m_error;
    QElapsedTimer m_timer;
    quint64 m_generation = 0;
    QString m_replacedToken;
    // The generations whose user information is fetched again once the running recovery ends.
    QList<quint64> m_refetchAfterRecovery;
    bool m_userInfoPending = false;
    quint64 m_userInfoGeneration = 0;
    QString m_userInfoToken;
};
