#pragma once

#include "devPanelServer.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <memory>

class RemoteConfig;

// Development panels for the network tests, with a test CA made by make-test-ca.sh at run time.
class DevPanelFixture
{
public:
    // Makes the CA and server certificate under the test profile (once per process) and names the
    // CA in QUMO_CA_CERTS, so call it before the first request. Empty on failure.
    static QString certificateDir();
    // A panel served from this process over TLS on 127.0.0.1.
    static std::unique_ptr<DevPanelServer> startInProcess(const QJsonObject &document);
    // A remote configuration that reaches only this panel (QUMO_CONFIG_DOMAINS), once its
    // document has been applied. Null when it was not ready in time.
    static std::unique_ptr<RemoteConfig> appliedRemoteConfig(const DevPanelServer &panel);
    // The qumo-devpanel program; returns the "127.0.0.1:port" it serves, empty on failure.
    static QString startProcess(QProcess &process, const QString &scenarioPath, const QString &requestLogPath);
};
