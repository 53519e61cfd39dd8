#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Stands in for `subscribeHandler`: tests set the displayed list and the usability answer,
// emit its signals from QML and count the fetches the shell starts.
class FakeSubscribeHandler : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList subscriptions READ subscriptions WRITE setSubscriptions NOTIFY subscriptionsChanged)
    Q_PROPERTY(int subscriptionCount READ subscriptionCount NOTIFY subscriptionsChanged)
    Q_PROPERTY(bool hasFetchedNodes MEMBER m_hasFetchedNodes NOTIFY subscriptionsChanged)
    Q_PROPERTY(bool isLoading MEMBER m_isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString usabilityIssue MEMBER m_usabilityIssue NOTIFY callsChanged)
    Q_PROPERTY(QString lastUsabilityQuery MEMBER m_lastUsabilityQuery NOTIFY callsChanged)
    Q_PROPERTY(int fetchCalls MEMBER m_fetchCalls NOTIFY callsChanged)
    Q_PROPERTY(int backgroundRefreshCalls MEMBER m_backgroundRefreshCalls NOTIFY callsChanged)

public:
    using QObject::QObject;

    QVariantList subscriptions() const { return m_subscriptions; }
    void setSubscriptions(const QVariantList &subscriptions)
    {
        m_subscriptions = subscriptions;
        emit subscriptionsChanged();
    }
    int subscriptionCount() const { return int(m_subscriptions.size()); }

    Q_INVOKABLE QVariantMap getSubscription(int index) const
    {
        return index >= 0 && index < m_subscriptions.size() ? m_subscriptions.at(index).toMap() : QVariantMap();
    }
    Q_INVOKABLE QString connectionUsabilityIssueForSubscriptionIdString(const QString &subscriptionUrl,
                                                                        const QString &subscriptionId)
    {
        m_lastUsabilityQuery = subscriptionUrl + QLatin1Char('|') + subscriptionId;
        emit callsChanged();
        return m_usabilityIssue;
    }

public slots:
    bool fetchNodes() { ++m_fetchCalls; emit callsChanged(); return true; }
    bool refreshNodesInBackground() { ++m_backgroundRefreshCalls; emit callsChanged(); return true; }

signals:
    void subscriptionsChanged();
    void isLoadingChanged();
    void nodesFetched();
    void fetchFailed(const QString &error);
    void connectionValidationSnapshotUpdated();
    void connectionValidationRefreshFailed(const QString &error);
    void callsChanged();

private:
    QVariantList m_subscriptions;
    bool m_hasFetchedNodes = false;
    bool m_isLoading = false;
    QString m_usabilityIssue;
    QString m_lastUsabilityQuery;
    int m_fetchCalls = 0;
    int m_backgroundRefreshCalls = 0;
};
