#include <QNetworkProxy>
#include <QTcpServer>
#include <QtTest>

#include <optional>

#include <memory>
#include <vector>

#include "config/appConfig.h"
#include "config/portSearch.h"
#include "logTexts.h"
#include "testProfile.h"

namespace {
// Holds ports taken for a test.
class PortBlock
{
public:
    bool take(const QHostAddress &address, quint16 port)
    {
        auto server = std::make_unique<QTcpServer>();
        server->setProxy(QNetworkProxy::NoProxy);
        if (!server->listen(address, port))
            return false;
        m_servers.push_back(std::move(server));
        return true;
    }
    bool takeRange(const QHostAddress &address, quint16 first, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (!take(address, quint16(first + i)))
                return false;
        }
        return true;
    }

private:
    std::vector<std::unique_ptr<QTcpServer>> m_servers;
};

// A start port whose window of `count` ports is free now on loopback.
quint16 freeWindow(int count)
{
    for (quint16 base = 41000; base < 60000; base += 211) {
        PortBlock probe;
        if (probe.takeRange(QHostAddress::LocalHost, base, count))
            return base;
    }
    return 0;
}
} // namespace

class TestPortSearch : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    std::optional<LogCapture> m_log;

private slots:
    void init()
    {
        AppConfig::instance().setLanProxy(false);
        m_log.emplace();
    }

    void preferredPortFree()
    {
        const quint16 base = freeWindow(2);
        QVERIFY(base);
        QCOMPARE(chooseListenPort("127.0.0.1", base, "mixed proxy"), int(base));
        QCOMPARE(logTexts(*m_log), QStringList());
    }

    void nextPortWhenTaken()
    {
        const quint16 base = freeWindow(2);
        QVERIFY(base);
        PortBlock block;
        QVERIFY(block.take(QHostAddress::LocalHost, base));
        QCOMPARE(chooseListenPort("127.0.0.1", base, "mixed proxy"), base + 1);
        QCOMPARE(logTexts(*m_log), QStringList{QString("[Config] Port %1 is in use; mixed proxy uses %2").arg(base).arg(base + 1)});
    }

    void systemPortWhenWindowTaken()
    {
        const quint16 base = freeWindow(100);
        QVERIFY(base);
        PortBlock block;
        QVERIFY(block.takeRange(QHostAddress::LocalHost, base, 100));
        const int port = chooseListenPort("127.0.0.1", base, "Clash API");
        QVERIFY(port > 0);
        QVERIFY(port < base || port >= base + 100);
        QCOMPARE(logTexts(*m_log), QStringList{QString("[Config] Port %1 is in use; Clash API uses %2").arg(base).arg(port)});
    }

    void windowStopsAtTheTopPort()
    {
        PortBlock block;
        if (!block.takeRange(QHostAddress::LocalHost, 65500, 36))
            QSKIP("ports 65500-65535 are not all free here");
        const quint16 port = findFreePort(QHostAddress::LocalHost, 65500);
        QVERIFY(port != 0);
        QVERIFY(port < 65500);
    }

    void startZeroAsksTheSystem()
    {
        const quint16 port = findFreePort(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        QVERIFY(listenOnPort(QHostAddress::LocalHost, port) == port); // released again
    }

    void nothingBinds()
    {
        QCOMPARE(listenOnPort(QHostAddress("192.0.2.1"), 0), quint16(0));
        QCOMPARE(chooseListenPort("192.0.2.1", 1080, "mixed proxy"), 1080);
        QCOMPARE(logTexts(*m_log), QStringList{"[Config] No free mixed proxy port found; using 1080"});
    }

    // The search binds where the inbound will listen: with LAN sharing a port held only on
    // loopback is not free for the wildcard address.
    void mixedProxyPort_data()
    {
        QTest::addColumn<bool>("lanProxy");
        QTest::addColumn<QString>("address");
        QTest::newRow("local") << false << "127.0.0.1";
        QTest::newRow("LAN") << true << "0.0.0.0";
    }

    void mixedProxyPort()
    {
        QFETCH(bool, lanProxy);
        QFETCH(QString, address);
        AppConfig::instance().setLanProxy(lanProxy);
        PortBlock block;
        if (!block.take(QHostAddress(address), 1080))
            QSKIP("port 1080 is in use on this machine");
        const int port = chooseMixedProxyPort();
        QVERIFY(port != 1080);
        QCOMPARE(logTexts(*m_log), QStringList{QString("[Config] Port 1080 is in use; mixed proxy uses %1").arg(port)});
    }

    void clashApiController()
    {
        PortBlock block;
        if (!block.take(QHostAddress::LocalHost, 24601))
            QSKIP("port 24601 is in use on this machine");
        const QString controller = chooseClashApiController();
        QVERIFY2(controller.startsWith("127.0.0.1:"), qPrintable(controller));
        const int port = controller.mid(10).toInt();
        QVERIFY(port > 24601);
        QCOMPARE(logTexts(*m_log), QStringList{QString("[Config] Port 24601 is in use; Clash API uses %1").arg(port)});
    }
};

QTEST_GUILESS_MAIN(TestPortSearch)
#include "tst_portsearch.moc"
