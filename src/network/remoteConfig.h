#pragma once

#include "network/elapsedClock.h"
#include "network/endpointPool.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

// Where the service lives: the built-in hosts of the remote configuration document, and the
// pools that only that document fills (API hosts, version, log-upload and plan-display URLs) plus
// the payment return URLs. The document is fetched at every start and never stored.
class RemoteConfig : public QObject
{
    Q_OBJECT
public:
    static RemoteConfig &instance();
    // The client uses instance(); a separate object serves tests that need a fresh start.
    RemoteConfig();
    ~RemoteConfig() override;

    EndpointPool &apiDomainPool() { return apiDomains; }
    EndpointPool &versionUrlPool() { return versionUrls; }
    EndpointPool &logUploadUrlPool() { return logUploadUrls; }
    EndpointPool &subplanUrlPool() { return subplanUrls; }
    QString paymentReturnUrl() const;

    void refresh();
    // A new refresh only when none started in the last 299999 ms.
    void refreshIfStale();
    // Runs callback now when a document is at hand (or a refresh ended less than 30 s after it
    // started), otherwise once the next refresh ends, unless context has been destroyed by then.
    void whenReady(QObject *context, std::function<void()> callback);

    // The configuration hosts used when QUMO_CONFIG_DOMAINS does not replace them.
    static QStringList builtInConfigDomains();

signals:
    void subplanUrlsChanged();

private:
    struct Waiter
    {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> callback;
    };

    bool apply(const QByteArray &body);
    void finishRefresh();

    QString remotePath;
    EndpointPool configDomains;
    EndpointPool apiDomains;
    EndpointPool versionUrls;
    EndpointPool logUploadUrls;
    EndpointPool subplanUrls;
    QStringList paymentReturnUrls;
    QList<Waiter> waiters;
    ElapsedClock lastRefresh;
    bool applied = false;
    bool refreshing = false;
};
