#pragma once

#include <QObject>
#include <QString>

// Stands in for `auth`.
class FakeAuth : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoggedIn MEMBER m_isLoggedIn NOTIFY isLoggedInChanged)
    Q_PROPERTY(bool isInitializing MEMBER m_isInitializing NOTIFY isInitializingChanged)
    Q_PROPERTY(QString userEmail MEMBER m_userEmail NOTIFY userEmailChanged)
    Q_PROPERTY(QString userTelephone MEMBER m_userTelephone NOTIFY userEmailChanged)
    Q_PROPERTY(double userBalance MEMBER m_userBalance NOTIFY userBalanceChanged)
    Q_PROPERTY(QString userReferCode MEMBER m_userReferCode NOTIFY userReferCodeChanged)
    Q_PROPERTY(int refreshUserInfoCalls MEMBER m_refreshUserInfoCalls NOTIFY callsChanged)
    Q_PROPERTY(QString userId MEMBER m_userId NOTIFY userIdChanged)
    Q_PROPERTY(int initializeCalls MEMBER m_initializeCalls NOTIFY callsChanged)
    Q_PROPERTY(int logoutCalls MEMBER m_logoutCalls NOTIFY callsChanged)

public:
    using QObject::QObject;

public slots:
    void initializeSession() { ++m_initializeCalls; emit callsChanged(); }
    void logout()
    {
        ++m_logoutCalls;
        m_isLoggedIn = false;
        emit callsChanged();
        emit isLoggedInChanged();
    }
    void ensureRegistrationMethodsLoaded() {}
    void refreshUserInfo() { ++m_refreshUserInfoCalls; emit callsChanged(); }

signals:
    void isLoggedInChanged();
    void isInitializingChanged();
    void userEmailChanged();
    void userBalanceChanged();
    void userReferCodeChanged();
    void userIdChanged();
    void loginSucceeded();
    void sessionRestored();
    void sessionExpired();
    void callsChanged();

private:
    bool m_isLoggedIn = false;
    bool m_isInitializing = false;
    QString m_userEmail;
    QString m_userTelephone;
    double m_userBalance = 0;
    QString m_userReferCode;
    int m_refreshUserInfoCalls = 0;
    QString m_userId;
    int m_initializeCalls = 0;
    int m_logoutCalls = 0;
};
