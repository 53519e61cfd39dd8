/*
 * Tests the start of an elevated instance that takes over from a running one: its arguments must
 * name a valid handoff endpoint, and it must then receive the right line from that local server.
 * HandoffPeer plays the old instance on its own thread. startPeer returns once the server is
 * listening, receiveAcceptance connects to it, and stopPeer ends the thread before the object is
 * destroyed. A last test checks the values that makeAppInfo collects.
 */
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtTest>

#include <memory>

#include "main/appInfo.h"
#include "main/elevatedStart.h"
#include "testProfile.h"

using ElevatedStart::ArgumentCheck;

namespace {
// The old instance's handoff server on a thread of its own, since the new instance's
// wait for the line blocks the thread it runs on.
class HandoffPeer : public QThread
{
public:
    // An empty answer makes the peer accept the connection and stay silent.
    HandoffPeer(QString name, QByteArray answer)
        : m_name(std::move(name))
        , m_answer(std::move(answer))
    {
    }

    void waitUntilListening()
    {
        // Polls while events are processed, up to the default limit of QTRY_VERIFY. Without this
        // wait the client could connect before the server exists and fail for the wrong reason.
        QTRY_VERIFY(m_listening.loadAcquire());
    }

protected:
    void run() override
    {
        // The server is created inside run() so that it belongs to this thread, whose event loop
        // delivers its signals. It lives on the stack until exec() returns, which keeps the
        // references in the lambda valid.
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        // On failure the flag stays 0, so waitUntilListening reports the problem.
        if (!server.listen(m_name))
            return;
        QObject::connect(&server, &QLocalServer::newConnection, &server, [&] {
            // The socket is a child of the server and is deleted with it.
            QLocalSocket *socket = server.nextPendingConnection();
            if (!m_answer.isEmpty()) {
                socket->write(m_answer);
                socket->flush();
            }
        });
        // Set only after listening and connecting the handler. The release store pairs with the
        // acquire load in waitUntilListening.
        m_listening.storeRelease(1);
        exec();
    }

private:
    QString m_name;
    QByteArray m_answer;
    QAtomicInt m_listening;
};

std::unique_ptr<HandoffPeer> startPeer(const QString &name, const QByteArray &answer)
{
    auto peer = std::make_unique<HandoffPeer>(name, answer);
    peer->start();
    peer->waitUntilListening();
    return peer;
}

// quit() ends exec(), and wait() blocks until run() has returned. Destroying a QThread that is
// still running would abort the process.
void stopPeer(HandoffPeer &peer)
{
    peer.quit();
    peer.wait();
}
} // namespace

class TestElevatedStart : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    void argumentCheck_data()
    {
        const QString server = QStringLiteral("com.qumo.app-single-instance");
        const QString good = "--elevation-handoff=" + server + "-handoff-1234";
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("name");
        QTest::newRow("ordinary start") << QStringList{"qumo"} << int(ArgumentCheck::NoHandoff) << QString();
        QTest::newRow("tun only") << QStringList{"qumo", "--tun-enabled"} << int(ArgumentCheck::NoHandoff) << QString();
        // The enum is stored as an int, so the table needs no metatype for it.
        QTest::newRow("valid") << QStringList{"qumo", "--tun-enabled", good} << int(ArgumentCheck::Handoff)
                               << server + "-handoff-1234";
        QTest::newRow("valid, tun after") << QStringList{"qumo", good, "--tun-enabled"} << int(ArgumentCheck::Handoff)
                                          << server + "-handoff-1234";
        // A handoff is accepted only together with the exact option --tun-enabled and only when it
        // is given once. Breaking either rule makes the arguments invalid.
        QTest::newRow("without tun") << QStringList{"qumo", good} << int(ArgumentCheck::InvalidArguments) << QString();
        QTest::newRow("tun in another case") << QStringList{"qumo", "--TUN-enabled", good}
                                             << int(ArgumentCheck::InvalidArguments) << QString();
        QTest::newRow("given twice") << QStringList{"qumo", "--tun-enabled", good, good}
                                     << int(ArgumentCheck::InvalidArguments) << QString();
        // With the other arguments in order, the endpoint name itself is judged. Neither another
        // server's handoff name, nor the plain server name, nor an empty one will do.
        QTest::newRow("foreign endpoint") << QStringList{"qumo", "--tun-enabled", "--elevation-handoff=other-handoff-1"}
                                          << int(ArgumentCheck::InvalidEndpoint) << QString();
        QTest::newRow("server name without handoff part")
            << QStringList{"qumo", "--tun-enabled", "--elevation-handoff=" + server} << int(ArgumentCheck::InvalidEndpoint)
            << QString();
        QTest::newRow("empty name") << QStringList{"qumo", "--tun-enabled", "--elevation-handoff="}
                                    << int(ArgumentCheck::InvalidEndpoint) << QString();
        // The option prefix is matched with case, so this counts as an ordinary start and not as
        // an error.
        QTest::newRow("prefix in another case is an ordinary argument")
            << QStringList{"qumo", "--Elevation-Handoff=x"} << int(ArgumentCheck::NoHandoff) << QString();
    }

    void argumentCheck()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, expected);
        QFETCH(QString, name);
        // Starting with a stale value proves that checkArguments empties the name in every row
        // that expects none.
        QString handoff = QStringLiteral("stale");
        QCOMPARE(int(ElevatedStart::checkArguments(arguments, QStringLiteral("com.qumo.app-single-instance"), handoff)),
                 expected);
        QCOMPARE(handoff, name);
    }

    void acceptance_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << QByteArray("accepted\n") << true;
        QTest::newRow("another line") << QByteArray("busy\n") << false;
        // The line must match exactly, so a carriage return before the line feed is enough to
        // refuse it.
        QTest::newRow("accepted with carriage return") << QByteArray("accepted\r\n") << false;
        // The word alone is not a complete line, so the wait runs out and the handoff is refused.
        QTest::newRow("no newline, then silence") << QByteArray("accepted") << false;
        QTest::newRow("silence") << QByteArray() << false;
    }

    void acceptance()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, accepted);
        // The process ID keeps test runs at the same time from using the same server name.
        const QString name = QStringLiteral("tst-handoff-%1").arg(QCoreApplication::applicationPid());
        auto peer = startPeer(name, answer);
        QElapsedTimer elapsed;
        elapsed.start();
        // The silent rows use up the full 300 ms. The bound of 2000 ms below leaves room for a
        // slow machine but still catches a wait that ignores its limit.
        QCOMPARE(ElevatedStart::receiveAcceptance(name, 300), accepted);
        QVERIFY(elapsed.elapsed() < 2000);
        stopPeer(*peer);
    }

    void noHandoffServerFailsAtOnce()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        // The limit is 5000 ms but the call must return within 1000, so a missing server has to
        // end the attempt early instead of using up the wait.
        QVERIFY(!ElevatedStart::receiveAcceptance(QStringLiteral("tst-no-such-handoff"), 5000));
        QVERIFY(elapsed.elapsed() < 1000);
    }

    void appInfoCarriesTypedValues()
    {
        const QVariantMap info = makeAppInfo(QStringLiteral("/home/u/.config/qumo/qumo.ini"));
        QCOMPARE(info.value("name").toString(), QStringLiteral("Qumo VPN"));
        QCOMPARE(info.value("version").toString(), QStringLiteral("1.6.2"));
        // toInt() would also convert the text "900", so the stored type is checked separately. The
        // same goes for the URL below.
        QCOMPARE(info.value("versionCode").typeId(), QMetaType::Int);
        QCOMPARE(info.value("versionCode").toInt(), 900);
        QCOMPARE(info.value("organization").toString(), QStringLiteral("qumo"));
        QCOMPARE(info.value("package").toString(), QStringLiteral("com.qumo.app"));
        QCOMPARE(info.value("settingsFilePath").toString(), QStringLiteral("/home/u/.config/qumo/qumo.ini"));
        QCOMPARE(info.value("settingsFileUrl").typeId(), QMetaType::QUrl);
        QCOMPARE(info.value("settingsFileUrl").toUrl().toLocalFile(), QStringLiteral("/home/u/.config/qumo/qumo.ini"));
        // The seven keys checked above are the whole map, so adding a key means updating this
        // test.
        QCOMPARE(info.size(), 7);
    }
};

QTEST_GUILESS_MAIN(TestElevatedStart)
#include "tst_elevatedstart.moc"
