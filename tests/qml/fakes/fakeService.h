#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Stands in for the connection controller `service`. Tests set its state from QML (each
// write emits the property's change signal) and read what the shell asked of it.
class FakeService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isExiting MEMBER m_isExiting NOTIFY applicationExitStateChanged)
    Q_PROPERTY(bool isConnected MEMBER m_isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool isConnecting MEMBER m_isConnecting NOTIFY connectionTransitionChanged)
    Q_PROPERTY(bool isDisconnecting MEMBER m_isDisconnecting NOTIFY connectionTransitionChanged)
    Q_PROPERTY(bool connectionTransitionActive MEMBER m_transitionActive NOTIFY connectionTransitionChanged)
    Q_PROPERTY(bool connectionCleanupRequired MEMBER m_cleanupRequired NOTIFY connectionCleanupRequiredChanged)
    Q_PROPERTY(QString connectedSubscription MEMBER m_connectedSubscription NOTIFY connectedSubscriptionChanged)
    Q_PROPERTY(QString connectedSubscriptionIdString MEMBER m_connectedSubscriptionId NOTIFY connectedSubscriptionChanged)
    // When true, forceDisconnect finishes the whole disconnect inside the call, as the
    // controller does when the engine stops at once.
    Q_PROPERTY(bool disconnectCompletesInCall MEMBER m_disconnectCompletesInCall NOTIFY callsChanged)
    Q_PROPERTY(QStringList disconnectSources MEMBER m_disconnectSources NOTIFY callsChanged)
    Q_PROPERTY(QStringList failurePopups MEMBER m_failurePopups NOTIFY callsChanged)
    Q_PROPERTY(int uploadCalls MEMBER m_uploadCalls NOTIFY callsChanged)
    Q_PROPERTY(bool isUploadingLogs MEMBER m_isUploadingLogs NOTIFY isUploadingLogsChanged)
    Q_PROPERTY(int localProxyPort MEMBER m_localProxyPort NOTIFY localProxyPortChanged)
    // What the home page reads and calls for connecting, route choice and elevation.
    Q_PROPERTY(QString selectedProxy MEMBER m_selectedProxy NOTIFY selectedProxyChanged)
    Q_PROPERTY(bool autoRoute MEMBER m_autoRoute NOTIFY autoRouteChanged)
    Q_PROPERTY(QStringList proxyTags MEMBER m_proxyTags NOTIFY proxyTagsChanged)
    Q_PROPERTY(bool hasPrivileges MEMBER m_hasPrivileges NOTIFY hasPrivilegesChanged)
    Q_PROPERTY(bool requiresPasswordInput MEMBER m_requiresPasswordInput NOTIFY callsChanged)
    Q_PROPERTY(bool tunEnabled READ tunEnabled WRITE setTunEnabled NOTIFY tunEnabledChanged)
    // Knobs: the answers of the slots below. `calls` lists every call in order.
    Q_PROPERTY(bool refuseTunChange MEMBER m_refuseTunChange NOTIFY callsChanged)
    Q_PROPERTY(bool selectResult MEMBER m_selectResult NOTIFY callsChanged)
    Q_PROPERTY(bool privilegeResult MEMBER m_privilegeResult NOTIFY callsChanged)
    Q_PROPERTY(bool privilegeGrants MEMBER m_privilegeGrants NOTIFY callsChanged)
    Q_PROPERTY(QString correctPassword MEMBER m_correctPassword NOTIFY callsChanged)
    Q_PROPERTY(QStringList calls MEMBER m_calls NOTIFY callsChanged)

public:
    using QObject::QObject;

public slots:
    void forceDisconnect(const QString &source)
    {
        m_disconnectSources << source;
        m_calls << QStringLiteral("forceDisconnect:") + source;
        emit callsChanged();
        if (m_isDisconnecting || !(m_isConnected || m_isConnecting || m_cleanupRequired))
            return;
        const bool wasConnected = m_isConnected;
        if (m_disconnectCompletesInCall) {
            m_isConnected = m_isConnecting = m_isDisconnecting = m_transitionActive = m_cleanupRequired = false;
            emit connectionTransitionChanged();
            if (wasConnected)
                emit isConnectedChanged();
            return;
        }
        m_isConnecting = false;
        m_isDisconnecting = m_transitionActive = true;
        emit connectionTransitionChanged();
    }
    void recordConnectionFailurePopup(const QString &source, const QString &reasonCode)
    {
        m_failurePopups << source + QLatin1Char(':') + reasonCode;
        emit callsChanged();
    }
    void uploadLogs() { ++m_uploadCalls; emit callsChanged(); }

    void ToggleConnection() { record(QStringLiteral("ToggleConnection")); }
    bool selectSubscription(const QString &name)
    {
        record(QStringLiteral("selectSubscription:") + name);
        return m_selectResult;
    }
    bool selectSubscriptionRoute(const QString &name, const QString &tag, bool asAuto)
    {
        record(QStringLiteral("selectSubscriptionRoute:%1|%2|%3").arg(name, tag, asAuto ? "auto" : "manual"));
        return m_selectResult && !tag.isEmpty();
    }
    bool selectProxy(const QString &tag) { return applyRoute(QStringLiteral("selectProxy:"), tag, false); }
    bool selectProxyAuto(const QString &tag) { return applyRoute(QStringLiteral("selectProxyAuto:"), tag, true); }
    void preparePendingConnection(const QString &subUrl, const QString &tag, bool asAuto)
    {
        record(QStringLiteral("preparePendingConnection:%1|%2|%3").arg(subUrl, tag, asAuto ? "auto" : "manual"));
    }
    void clearPendingConnection() { record(QStringLiteral("clearPendingConnection")); }
    bool requestPrivileges()
    {
        record(QStringLiteral("requestPrivileges"));
        return grantPrivileges(m_privilegeResult);
    }
    bool requestPrivilegesWithPassword(const QString &password)
    {
        record(QStringLiteral("requestPrivilegesWithPassword"));
        return grantPrivileges(m_privilegeResult && password == m_correctPassword);
    }

public:
    bool tunEnabled() const { return m_tunEnabled; }
    void setTunEnabled(bool enabled)
    {
        m_calls << QStringLiteral("tunEnabled:") + (enabled ? "true" : "false");
        emit callsChanged();
        if (enabled == m_tunEnabled || m_refuseTunChange)
            return;
        m_tunEnabled = enabled;
        emit tunEnabledChanged();
    }

signals:
    void selectedProxyChanged();
    void autoRouteChanged();
    void proxyTagsChanged();
    void hasPrivilegesChanged();
    void tunEnabledChanged();
    void applicationExitStateChanged();
    void applicationExitCleanupPending(bool systemProxyPending);
    void isConnectedChanged();
    void connectionTransitionChanged();
    void connectionCleanupRequiredChanged();
    void connectedSubscriptionChanged();
    void connectionFailed(const QString &error);
    void logUploadSucceeded();
    void logUploadFailed(const QString &reason, int retryAfterSeconds);
    void isUploadingLogsChanged();
    void localProxyPortChanged();
    void callsChanged();

private:
    void record(const QString &call)
    {
        m_calls << call;
        emit callsChanged();
    }
    bool applyRoute(const QString &name, const QString &tag, bool asAuto)
    {
        record(name + tag);
        if (!m_selectResult || !m_isConnected || !m_proxyTags.contains(tag))
            return false;
        m_selectedProxy = tag;
        m_autoRoute = asAuto;
        emit selectedProxyChanged();
        emit autoRouteChanged();
        return true;
    }
    bool grantPrivileges(bool success)
    {
        if (success && m_privilegeGrants && !m_hasPrivileges) {
            m_hasPrivileges = true;
            emit hasPrivilegesChanged();
        }
        return success;
    }

    QString m_selectedProxy;
    bool m_autoRoute = false;
    QStringList m_proxyTags;
    bool m_hasPrivileges = true;
    bool m_requiresPasswordInput = false;
    bool m_tunEnabled = false;
    bool m_refuseTunChange = false;
    bool m_selectResult = true;
    bool m_privilegeResult = false;
    bool m_privilegeGrants = false;
    QString m_correctPassword;
    QStringList m_calls;
    bool m_isExiting = false;
    bool m_isConnected = false;
    bool m_isConnecting = false;
    bool m_isDisconnecting = false;
    bool m_transitionActive = false;
    bool m_cleanupRequired = false;
    QString m_connectedSubscription;
    QString m_connectedSubscriptionId;
    bool m_disconnectCompletesInCall = false;
    QStringList m_disconnectSources;
    QStringList m_failurePopups;
    int m_uploadCalls = 0;
    bool m_isUploadingLogs = false;
    int m_localProxyPort = 1080;
};
