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

public:
    using QObject::QObject;

public slots:
    void forceDisconnect(const QString &source)
    {
        m_disconnectSources << source;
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

signals:
    void applicationExitStateChanged();
    void isConnectedChanged();
    void connectionTransitionChanged();
    void connectionCleanupRequiredChanged();
    void connectedSubscriptionChanged();
    void connectionFailed(const QString &error);
    void logUploadSucceeded();
    void logUploadFailed(const QString &reason, int retryAfterSeconds);
    void callsChanged();

private:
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
};
