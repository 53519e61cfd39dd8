/*
 * Runs the application's SOCKS5 front inside the test process, between a dnsmasq and a small HTTP
 * server on loopback, and checks it both through QNetworkAccessManager and through a raw socket
 * that sees the exact bytes. initTestCase starts dnsmasq and names it in QUMO_DNS_SERVERS before
 * init brings up the front, so that the front's resolver asks this server. The front then lives on
 * across the tests, and its DNS cache and credentials with it. The order of the tests matters: the
 * one without a front must come first, and the one that rewrites the hosts file removes names that
 * earlier tests use.
 */
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "dns/appDnsProxy.h"
#include "dns/appDnsQmlFactory.h"
#include "dns/dnsResolver.h"
#include "testDnsmasq.h"
#include "testProfile.h"

namespace {

// Blocks the test in a nested event loop, because the front and the HTTP server share this thread
// and could not work otherwise. A stalled transfer is aborted after 5 s and so finishes with an
// error before the 10 s wait gives up.
QByteArray get(QNetworkAccessManager &manager, const QUrl &url, QNetworkReply::NetworkError *error = nullptr)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(5000);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(10000))
        return "no reply";
    // Not reached when the wait times out, so the caller's value stays. Callers therefore preset
    // an error that would fail their own check, such as NoError where a failure is expected.
    if (error)
        *error = reply->error();
    return reply->readAll();
}

// A raw SOCKS5 client, to see exactly what the front answers. It waits by running the event
// loop, since the front lives on this same thread.
class SocksProbe
{
public:
    explicit SocksProbe(quint16 port) { m_socket.connectToHost(QHostAddress::LocalHost, port); }
    // Returns at most `expected` bytes; what arrives beyond them stays buffered for the next read.
    // The wait also ends when the peer closes, so a refusal without an answer gives an empty or
    // short array at once instead of a timeout.
    QByteArray exchange(const QByteArray &bytes, int expected)
    {
        // The first call may come while the socket is still connecting; QTcpSocket keeps the bytes
        // and sends them once connected.
        m_socket.write(bytes);
        if (!QTest::qWaitFor([&] { return m_socket.bytesAvailable() >= expected
                                       || m_socket.state() == QAbstractSocket::UnconnectedState; },
                             3000))
            return "no reply: " + m_socket.readAll().toHex();
        return m_socket.read(expected);
    }
    // Waits instead of looking at the state once, since the close reaches this socket as a later
    // event than the reply before it.
    bool closedByPeer()
    {
        return QTest::qWaitFor([&] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, 3000);
    }
    // Gathers the data over several rounds, as TCP may split a message anywhere. The ending must
    // be the last thing received when the check runs. On a timeout the partial data comes back
    // behind a prefix, so the caller's comparison fails and shows it.
    QByteArray readUntil(const QByteArray &ending)
    {
        QByteArray received;
        if (!QTest::qWaitFor([&] {
                received += m_socket.readAll();
                return received.endsWith(ending);
            }, 3000))
            return "no full reply: " + received;
        return received;
    }
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
};

// The login message: version 1, then each string behind a one-byte length, which limits both to
// 255 bytes. User "ab" with password "c" gives 01 02 61 62 01 63.
QByteArray credentials(const QByteArray &user, const QByteArray &password)
{
    return QByteArray(1, 1) + char(user.size()) + user + char(password.size()) + password;
}

// Version 5, command 1 (CONNECT), a zero byte and address type 3, a name behind a one-byte length.
// The name travels unresolved, so the lookup is left to the front. The port goes high byte first:
// 8080 becomes 1f 90.
QByteArray connectRequest(const QByteArray &host, quint16 port)
{
    return QByteArray::fromHex("05010003") + char(host.size()) + host + char(port >> 8) + char(port & 0xff);
}

} // namespace

class TestAppDnsProxy : public QObject
{
    Q_OBJECT

public:
    QUMO_TEST_INIT_MAIN

private:
    TestDnsmasq m_dnsmasq;
    QHttpServer m_http;
    quint16 m_httpPort = 0;
    // The Host header of each request for "/", in order of arrival. It grows over the whole run,
    // so a test that compares it clears it first.
    QStringList m_hostHeaders;

    QUrl url(const QString &host, const QString &path = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("http://%1:%2%3").arg(host).arg(m_httpPort).arg(path));
    }
    // Null until the front has been initialized.
    AppDnsProxy *front() const { return AppDnsProxy::applicationProxy(); }
    // The greeting and this run's credentials; true when the front accepted both.
    bool logIn(SocksProbe &probe) const
    {
        // The greeting offers one method, 2, which is user name and password; 0502 selects it and
        // 0100 accepts the login. The && keeps the credentials back if the greeting was refused.
        return probe.exchange(QByteArray::fromHex("050102"), 2) == QByteArray::fromHex("0502")
               && probe.exchange(credentials(front()->userName().toLatin1(), front()->password().toLatin1()), 2)
                      == QByteArray::fromHex("0100");
    }

private slots:
    void initTestCase()
    {
        // twoaddresses.test is listed twice to get both an A and an AAAA record, and moving.test
        // starts at an address that a later test changes.
        QVERIFY2(m_dnsmasq.start({{"name.test", QHostAddress("127.0.0.1")},
                                  {"moving.test", QHostAddress("127.0.0.2")},
                                  {"closed.test", QHostAddress("127.0.0.1")},
                                  {"twoaddresses.test", QHostAddress("127.0.0.2")},
                                  {"twoaddresses.test", QHostAddress("::1")}}),
                 qPrintable(m_dnsmasq.errorString()));
        // Has to be set before the first front is created; a front that started without it would
        // ask the default servers, which know none of these names.
        qputenv("QUMO_DNS_SERVERS", m_dnsmasq.serverSpec().toLatin1());
        m_http.route("/", [this](const QHttpServerRequest &request) {
            m_hostHeaders << QString::fromLatin1(request.value("Host"));
            return QStringLiteral("hello from name.test");
        });
        // Port 0 lets the system choose a free port, which the URLs then carry.
        m_httpPort = quint16(m_http.listen(QHostAddress::LocalHost, 0));
        QVERIFY(m_httpPort > 0);
    }

    // Every test but the first runs with the front up, also when picked alone.
    void init()
    {
        // The test is matched by its name, so renaming it means changing this string too;
        // otherwise the front would already be up when it checks that there is none. For the later
        // tests the call leaves the running front in place.
        if (QByteArray(QTest::currentTestFunction()) != "withoutTheFrontManagersUseNoProxy")
            QVERIFY(AppDnsProxy::initializeApplicationProxy());
    }

    // Runs first: before the front exists every manager goes without a proxy.
    void withoutTheFrontManagersUseNoProxy()
    {
        QVERIFY(!front());
        QNetworkAccessManager manager;
        AppDnsProxy::configureApplicationManager(&manager);
        // A new manager reports DefaultProxy, which follows the application-wide proxy, so NoProxy
        // here shows that the call did set something.
        QCOMPARE(manager.proxy().type(), QNetworkProxy::NoProxy);
        QVERIFY(!manager.proxyFactory());
        AppDnsProxy::clearApplicationDnsCache(); // nothing to clear, nothing to break
    }

    void startsOnce()
    {
        QVERIFY(AppDnsProxy::initializeApplicationProxy());
        AppDnsProxy *first = front();
        QVERIFY(first);
        QVERIFY(first->isListening());
        QVERIFY(first->port() > 0);
        // As a child of the application object the front is destroyed together with it; no test
        // deletes it.
        QCOMPARE(first->parent(), QCoreApplication::instance());
        // One server means that the dnsmasq from QUMO_DNS_SERVERS is in use.
        QCOMPARE(first->resolver()->config().servers.size(), 1);
        QVERIFY(first->userName().size() >= 16);
        QVERIFY(first->password().size() >= 16);
        QVERIFY(first->userName() != first->password());
        // A repeated call must succeed and keep the same object, because init makes it before each
        // later test.
        QVERIFY(AppDnsProxy::initializeApplicationProxy());
        QCOMPARE(front(), first);
    }

    void fetchesANameOnlyTheTestDnsKnows()
    {
        QNetworkAccessManager manager;
        AppDnsProxy::configureApplicationManager(&manager);
        m_hostHeaders.clear();
        QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
        QCOMPARE(get(manager, url("name.test"), &error), QByteArray("hello from name.test"));
        QCOMPARE(error, QNetworkReply::NoError);
        // The server must see the name from the URL and not the address that the front resolved it
        // to.
        QCOMPARE(m_hostHeaders, QStringList{QStringLiteral("name.test:%1").arg(m_httpPort)});

        // Without the front the same name does not resolve at all.
        QNetworkAccessManager direct;
        direct.setProxy(QNetworkProxy::NoProxy);
        get(direct, url("name.test"), &error);
        QCOMPARE(error, QNetworkReply::HostNotFoundError);
    }

    void ignoresTheApplicationProxy()
    {
        // With the system proxy on, the application proxy may be the VPN's own local proxy;
        // the front and its resolver must keep going direct, or they would loop or stall.
        QTcpServer deadProxy;
        // Listening and then closing yields a port where nothing answers, so a connection that did
        // go to this proxy would be refused at once.
        QVERIFY(deadProxy.listen(QHostAddress::LocalHost, 0));
        const quint16 deadPort = deadProxy.serverPort();
        deadProxy.close();
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", deadPort));
        // An address cached by an earlier test would hide a resolver that goes through the proxy,
        // so the lookup is forced to happen anew.
        AppDnsProxy::clearApplicationDnsCache();
        QNetworkAccessManager manager;
        AppDnsProxy::configureApplicationManager(&manager);
        QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
        const QByteArray body = get(manager, url("name.test"), &error);
        // Restored before the checks, because a failing QCOMPARE returns from the function and
        // would leave the dead proxy set for the tests that follow.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::DefaultProxy);
        QCOMPARE(error, QNetworkReply::NoError);
        QCOMPARE(body, QByteArray("hello from name.test"));
    }

    void unknownNamesAndClosedPortsFail_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("closedPort");
        QTest::newRow("unknown name") << "absent.test" << false;
        QTest::newRow("nothing listening") << "closed.test" << true;
    }
    void unknownNamesAndClosedPortsFail()
    {
        QFETCH(QString, host);
        QFETCH(bool, closedPort);
        QNetworkAccessManager manager;
        AppDnsProxy::configureApplicationManager(&manager);
        QUrl target = url(host);
        // The server goes away at the end of this block, so the name resolves but its port is
        // closed.
        if (closedPort) {
            QTcpServer unused;
            QVERIFY(unused.listen(QHostAddress::LocalHost, 0));
            // Read while the server still listens, since serverPort gives 0 afterwards.
            target.setPort(unused.serverPort());
        }
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        get(manager, target, &error);
        QVERIFY(error != QNetworkReply::NoError);
    }

    void bypassesNamesThatNeedNoResolving_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("throughFront");
        QTest::newRow("localhost") << "localhost" << false;
        QTest::newRow("LOCALHOST.") << "LOCALHOST." << false;
        QTest::newRow("api.localhost") << "api.localhost" << false;
        QTest::newRow("IPv4 literal") << "192.0.2.1" << false;
        QTest::newRow("IPv6 literal") << "::1" << false;
        QTest::newRow("name") << "name.test" << true;
        // Only the whole last label counts: api.localhost is exempt, but a name that merely begins
        // with localhost must go through the front.
        QTest::newRow("localhost lookalike") << "localhost.example" << true;
    }
    void bypassesNamesThatNeedNoResolving()
    {
        QFETCH(QString, host);
        QFETCH(bool, throughFront);
        QNetworkAccessManager manager;
        AppDnsProxy::configureApplicationManager(&manager);
        QVERIFY(manager.proxyFactory());
        const QList<QNetworkProxy> proxies = manager.proxyFactory()->queryProxy(
            QNetworkProxyQuery(QUrl(QStringLiteral("https://%1/").arg(host.contains(':') ? "[" + host + "]" : host))));
        QCOMPARE(proxies.size(), 1);
        const QNetworkProxy proxy = proxies.first();
        if (!throughFront) {
            QCOMPARE(proxy.type(), QNetworkProxy::NoProxy);
            return;
        }
        QCOMPARE(proxy.type(), QNetworkProxy::Socks5Proxy);
        QCOMPARE(proxy.hostName(), QStringLiteral("127.0.0.1"));
        QCOMPARE(proxy.port(), front()->port());
        QCOMPARE(proxy.user(), front()->userName());
        QCOMPARE(proxy.password(), front()->password());
        // With this capability Qt passes the name on to the proxy; without it Qt would resolve the
        // name through the system first and bypass the front's resolver.
        QVERIFY(proxy.capabilities().testFlag(QNetworkProxy::HostNameLookupCapability));
        QVERIFY(proxy.capabilities().testFlag(QNetworkProxy::TunnelingCapability));
    }

    void refusesClientsWithoutThisRunsCredentials_data()
    {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<QByteArray>("greetingReply");
        QTest::addColumn<QString>("login"); // "", "wrong-user", "wrong-password"
        // The greeting is the version, the number of methods and the methods themselves, where 0
        // means no login. The reply 05ff turns all of them down.
        QTest::newRow("no authentication offered") << QByteArray::fromHex("050100") << QByteArray::fromHex("05ff") << "";
        // Both methods are offered here, and the front must choose 2 rather than the one without a
        // login.
        QTest::newRow("wrong user") << QByteArray::fromHex("05020002") << QByteArray::fromHex("0502") << "wrong-user";
        QTest::newRow("wrong password") << QByteArray::fromHex("050102") << QByteArray::fromHex("0502") << "wrong-password";
        // No answer is expected, just a close, which exchange returns as an empty array.
        QTest::newRow("SOCKS4") << QByteArray::fromHex("0401") << QByteArray() << "";
    }
    void refusesClientsWithoutThisRunsCredentials()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(QByteArray, greetingReply);
        QFETCH(QString, login);
        SocksProbe probe(front()->port());
        QCOMPARE(probe.exchange(greeting, 2).toHex(), greetingReply.toHex());
        if (!login.isEmpty()) {
            const QByteArray user = front()->userName().toLatin1();
            const QByteArray password = front()->password().toLatin1();
            // One character too many in the user and one too few in the password: a comparison of
            // just the common part would accept them.
            const QByteArray attempt = login == "wrong-user" ? credentials(user + "x", password)
                                                             : credentials(user, password.left(password.size() - 1));
            QCOMPARE(probe.exchange(attempt, 2).toHex(), QByteArray("0101"));
        }
        QVERIFY(probe.closedByPeer());

        // A manager holding other credentials gets nowhere either.
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", front()->port(), "someone", "guess"));
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        get(manager, url("name.test"), &error);
        // The error must be the one about the proxy login, which shows that the request failed
        // there and not at the name or the server.
        QCOMPARE(error, QNetworkReply::ProxyAuthenticationRequiredError);
    }

    void answersConnectRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("replyCode");
        // The codes are those of SOCKS5: 0 for success, 4 for an unreachable host, 7 for an
        // unsupported command and 8 for an unsupported address type.
        QTest::newRow("by name") << QByteArray("name") << 0;
        QTest::newRow("by IPv4 address") << QByteArray("ipv4") << 0;
        QTest::newRow("unknown name") << QByteArray("absent") << 4;
        QTest::newRow("BIND is not offered") << QByteArray("bind") << 7;
        QTest::newRow("unknown address type") << QByteArray("atyp") << 8;
    }
    void answersConnectRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, replyCode);
        SocksProbe probe(front()->port());
        QVERIFY(logIn(probe));
        QByteArray bytes;
        if (request == "name")
            bytes = connectRequest("name.test", m_httpPort);
        else if (request == "absent")
            bytes = connectRequest("absent.test", m_httpPort);
        else if (request == "ipv4")
            bytes = QByteArray::fromHex("050100017f000001") + char(m_httpPort >> 8) + char(m_httpPort & 0xff);
        else if (request == "bind")
            bytes = QByteArray::fromHex("050200017f0000010050");
        else
            bytes = QByteArray::fromHex("05010009");
        // A reply with an IPv4 address has 10 bytes: 4 of header, 4 of address and 2 of port.
        const QByteArray reply = probe.exchange(bytes, 10);
        QVERIFY2(reply.size() >= 2, reply.toHex().constData());
        QCOMPARE(int(quint8(reply[1])), replyCode);
        if (replyCode != 0) {
            QVERIFY(probe.closedByPeer());
            return;
        }
        // Version, success, a zero byte and address type 1. The address and port after them vary
        // between runs and are not compared.
        QCOMPARE(reply.left(4).toHex(), QByteArray("05000001"));
        // The tunnel carries a whole HTTP exchange.
        probe.socket().write("GET / HTTP/1.1\r\nHost: name.test\r\nConnection: close\r\n\r\n");
        // The reply was read to its last byte above, so the response has to begin exactly at its
        // status line.
        const QByteArray response = probe.readUntil("hello from name.test");
        QVERIFY2(response.startsWith("HTTP/1.1 200"), response.constData());
        QVERIFY(response.endsWith("hello from name.test"));
    }

    void relaysEverythingAServerSendsBeforeClosing()
    {
        // Far more than the relay buffers hold, sent at once and followed by a close.
        QByteArray payload(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        // The pattern repeats every 2048 bytes, as 131 * 2048 / 8 is a multiple of 256. A loss of
        // whole periods therefore shows in the size and other shifts in the content.
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char((i * 131) >> 3);
        QTcpServer upstream;
        QVERIFY(upstream.listen(QHostAddress::LocalHost, 0));
        connect(&upstream, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = upstream.nextPendingConnection();
            socket->write(payload);
            // Closes only after the pending bytes are written, so the front gets the whole payload
            // and then the close.
            socket->disconnectFromHost();
        });

        SocksProbe probe(front()->port());
        QVERIFY(logIn(probe));
        QCOMPARE(probe.exchange(connectRequest("name.test", upstream.serverPort()), 10).left(2).toHex(),
                 QByteArray("0500"));
        QByteArray received;
        QVERIFY(QTest::qWaitFor([&] {
            received += probe.socket().readAll();
            return probe.socket().state() == QAbstractSocket::UnconnectedState;
        }, 10000));
        // Data that is already buffered stays readable after the close, so whatever is left is
        // taken here.
        received += probe.socket().readAll();
        // Compared before the content so that a failure prints how many bytes arrived.
        QCOMPARE(received.size(), payload.size());
        QVERIFY(received == payload);
    }

    void triesTheNextAddressWhenOneRefuses()
    {
        // Only the IPv6 address of the name listens; its IPv4 address, tried first, refuses.
        QTcpServer upstream;
        if (!upstream.listen(QHostAddress::LocalHostIPv6, 0))
            QSKIP("no IPv6 loopback here");
        connect(&upstream, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = upstream.nextPendingConnection();
            socket->write("reached over IPv6");
            socket->disconnectFromHost();
        });
        SocksProbe probe(front()->port());
        QVERIFY(logIn(probe));
        // The reply names the outbound socket's own address, an IPv6 one here.
        const QByteArray reply = probe.exchange(connectRequest("twoaddresses.test", upstream.serverPort()), 22);
        // The 22 bytes are 4 of header, 16 of address and 2 of port. Address type 4 shows that the
        // connection was made to the second address.
        QCOMPARE(reply.left(4).toHex(), QByteArray("05000004"));
        QCOMPARE(probe.readUntil("reached over IPv6"), QByteArray("reached over IPv6"));
    }

    void clearingTheCacheAnswersAChangedRecordFresh()
    {
        DnsResolver *resolver = front()->resolver();
        // Turns the asynchronous lookup into a call that returns its result, running the event
        // loop meanwhile.
        auto resolve = [resolver](const QString &host) {
            std::optional<DnsLookupResult> result;
            QObject context;
            resolver->lookup(host, &context, [&](const DnsLookupResult &r) { result = r; });
            // On failure QTRY_VERIFY returns from the function around it, which must return void.
            // The inner lambda gives it one; the outer one then returns an empty result, which
            // fails the caller's comparison.
            [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000); }();
            return result.value_or(DnsLookupResult{});
        };
        // Also fills the cache for the steps below. value(0) gives a null address for an empty
        // list, so a failed lookup is reported as a mismatch.
        QCOMPARE(resolve("moving.test").addresses.value(0), QHostAddress("127.0.0.2"));
        // Replaces the whole hosts file: closed.test and twoaddresses.test are gone from here on,
        // while name.test is kept for the QML test.
        QVERIFY(m_dnsmasq.replaceHosts({{"name.test", QHostAddress("127.0.0.1")},
                                        {"moving.test", QHostAddress("127.0.0.3")}},
                                       "moving.test", QHostAddress("127.0.0.3")));
        // dnsmasq answers the new address now, but the cached one is still within its TTL.
        QCOMPARE(resolve("moving.test").addresses.value(0), QHostAddress("127.0.0.2"));
        // The cached record has the 300 s TTL that TestDnsmasq::start gives by default, so it
        // would not expire within the test.
        AppDnsProxy::clearApplicationDnsCache();
        QCOMPARE(resolve("moving.test").addresses.value(0), QHostAddress("127.0.0.3"));
    }

    void qmlManagersGoThroughTheFront()
    {
        AppDnsQmlFactory factory(AppDnsProxy::applicationManagerConfigurer());
        QObject parent;
        QNetworkAccessManager *created = factory.create(&parent);
        QCOMPARE(created->parent(), &parent);
        QVERIFY(created->proxyFactory());

        // The engine's own XMLHttpRequest, which takes its manager from the factory.
        QQmlEngine engine;
        // The engine does not own the factory, which is declared before it and so outlives it.
        engine.setNetworkAccessManagerFactory(&factory);
        // The function returns its state object at once, while the request is still running; the
        // body is filled in when the request is done, which the last line of the test polls for.
        QJSValue fetch = engine.evaluate(QStringLiteral(R"(
            (function(url) {
                const state = { body: "" }
                const request = new XMLHttpRequest()
                request.onreadystatechange = function() {
                    if (request.readyState === XMLHttpRequest.DONE)
                        state.body = request.status + " " + request.responseText
                }
                request.open("GET", url)
                request.send()
                return state
            }))"));
        QVERIFY2(fetch.isCallable(), qPrintable(fetch.toString()));
        const QJSValue state = fetch.call({url("name.test").toString()});
        QVERIFY2(!state.isError(), qPrintable(state.toString()));
        QTRY_COMPARE_WITH_TIMEOUT(state.property("body").toString(), QStringLiteral("200 hello from name.test"), 10000);
    }

    void cleanupTestCase()
    {
        qunsetenv("QUMO_DNS_SERVERS");
    }
};

QTEST_GUILESS_MAIN(TestAppDnsProxy)
#include "tst_appdnsproxy.moc"
