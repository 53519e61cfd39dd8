#pragma once

#include "devPanelServer.h"
#include "service/service.h"
#include "zezova/authHandler.h"
#include "zezova/credentialStore.h"
#include "zezova/subscribeHandler.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <memory>

// Credentials kept in memory for the run.
class MemoryCredentials : public CredentialStore
{
public:
    QString read(const QString &key) override { return entries.value(key); }
    bool write(const QString &key, const QString &secret) override
    {
        entries.insert(key, secret);
        return true;
    }
    bool remove(const QString &key) override
    {
        entries.remove(key);
        return true;
    }

private:
    QHash<QString, QString> entries;
};

// What the controller tests share: the development panel with the sample account, a signed-in
// account whose subscriptions were fetched, the engine library beside the test, the file-backed
// system-proxy store and the engine's report file.
namespace ServiceFixture {

// Once per process: panel, environment seams, engine capture state. False on failure.
bool setUp(const QJsonObject &scenarioOverrides = {});
DevPanelServer &panel();
// setUp() with the shared account signed in, the sample subscription fetched and known to the
// subscription store, in system-proxy mode (the system-proxy store is part of what is checked).
bool setUpSignedInProxyMode();
// The panel's answer of one route ("GET /v1/public/user/subscribe"), and a replacement for it.
QJsonValue panelRoute(const QString &route);
void setPanelRoute(const QString &route, const QJsonValue &answer);
// A subscription holder bound to the account (and to the presentation ordering where the
// holder takes one).
std::unique_ptr<SubscribeHandler> makeSubscribeHandler(AuthHandler &auth);
// A signed-in account with fetched subscriptions (made once, shared).
AuthHandler &signedInAuth();
SubscribeHandler &fetchedSubscriptions();
// The config URL of the sample subscription.
QString subscriptionUrl();

// Timings short enough for tests; the schedules keep their shape.
ServiceTimings fastTimings();
// A controller on the shared signed-in account, with the test timings.
std::unique_ptr<service> makeService();

// Neither connected nor changing.
bool idle(const service &svc);

// The engine's report file, parsed.
QJsonObject engineReport();
// Faults for the engine's next start ({} clears them).
void setEngineFaults(const QJsonObject &faults);
// Stops whatever the engine still runs and puts the system proxy back (after a test that left
// cleanup behind).
void resetEngineAndProxy();
QString systemProxyFile();

// One request through the engine's mixed inbound (HTTP absolute form); the reply's body or empty.
QByteArray fetchThroughProxy(int proxyPort, const QUrl &target);

} // namespace ServiceFixture
