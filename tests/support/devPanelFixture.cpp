#include "devPanelFixture.h"

#include "network/remoteConfig.h"
#include "testProfile.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTest>

QString DevPanelFixture::certificateDir()
{
    static const QString dir = [] {
        const QString out = TestProfile::root() + QStringLiteral("/test-ca");
        const QString script =
            qEnvironmentVariable("QUMO_SOURCE_DIR") + QStringLiteral("/tests/fixtures/devpanel/make-test-ca.sh");
        if (QProcess::execute(QStringLiteral("sh"), {script, out}) != 0 || !QFile::exists(out + "/server.pem"))
            return QString();
        qputenv("QUMO_CA_CERTS", QFile::encodeName(out + QStringLiteral("/ca.pem")));
        return out;
    }();
    return dir;
}

std::unique_ptr<DevPanelServer> DevPanelFixture::startInProcess(const QJsonObject &document)
{
    const QString dir = certificateDir();
    Scenario scenario;
    scenario.setDocument(document);
    auto server = std::make_unique<DevPanelServer>(scenario);
    QString error;
    if (dir.isEmpty() || !server->setupTls(dir + "/server.pem", dir + "/server.key", &error)
        || server->start(QHostAddress::LocalHost, 0) == 0)
        return nullptr;
    return server;
}

std::unique_ptr<RemoteConfig> DevPanelFixture::appliedRemoteConfig(const DevPanelServer &panel)
{
    qputenv("QUMO_CONFIG_DOMAINS", panel.host().toUtf8());
    auto config = std::make_unique<RemoteConfig>();
    bool ready = false;
    config->whenReady(nullptr, [&ready] { ready = true; });
    if (!QTest::qWaitFor([&] { return ready; }, 10000))
        return nullptr;
    return config;
}

QString DevPanelFixture::startProcess(QProcess &process, const QString &scenarioPath, const QString &requestLogPath)
{
    const QString dir = certificateDir();
    if (dir.isEmpty())
        return QString();
    process.setProgram(qEnvironmentVariable("QUMO_BUILD_DIR") + QStringLiteral("/bin/qumo-devpanel"));
    process.setArguments({"--scenario", scenarioPath, "--cert", dir + "/server.pem", "--key", dir + "/server.key",
                          "--request-log", requestLogPath});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForStarted(5000))
        return QString();
    QByteArray line;
    while (!line.contains('\n') && process.waitForReadyRead(5000))
        line += process.readAllStandardOutput();
    const QByteArray prefix = "listening https://";
    if (!line.startsWith(prefix))
        return QString();
    return QString::fromLatin1(line.mid(prefix.size()).trimmed());
}
