/*
 * Loads the engine library at run time and drives it through its C functions, the way a host
 * program would, with two extra exports: configure sets faults and report returns the engine's
 * state as JSON. The library is loaded once and keeps its state between tests, so init and cleanup
 * reset the faults and bring the engine back to stopped. config supplies a valid document whose
 * listeners use port 0, and listeningPort finds the real ports in the report after a start.
 * Requests then go to the control interface through http, or through the mixed inbound to an
 * OriginServer on the test's own thread.
 */
#include "singboxExports.h"
#include "testProfile.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>

namespace {

// Null until initTestCase fills it in. The library is never closed, so the pointers stay valid for
// the rest of the run.
struct EngineLib
{
    SingboxStartConfigFn start = nullptr;
    SingboxStopFn stop = nullptr;
    SingboxStatusFn status = nullptr;
    SingboxFreeStringFn freeString = nullptr;
    // The returned string belongs to the library's allocator and has to go back through
    // freeString.
    char *(*report)() = nullptr;
    int (*configure)(const char *) = nullptr;
};

// What a start or stop returned: null, or the text.
struct Result
{
    // Kept apart from the text because the two mean different things: an empty text is success,
    // while null is a result a caller would not expect. Comparing the text alone would not tell
    // them apart.
    bool null = false;
    QString text;
};

// The status stays 0 when no HTTP answer arrived, since the missing attribute converts to 0.
struct HttpAnswer
{
    int status = 0;
    QByteArray body;
};

// A local origin server that answers every request with "hello" and remembers the head it got.
class OriginServer
{
public:
    OriginServer()
    {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is drained.
            while (QTcpSocket *s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A head may arrive in pieces. They are gathered per socket until the blank
                    // line that ends the head is there.
                    buffers[s] += s->readAll();
                    if (!buffers[s].contains("\r\n\r\n"))
                        return;
                    // The head is stored without its closing blank line, so the last header has no
                    // line ending after it. Checks on headers must allow for that.
                    heads << buffers[s].left(buffers[s].indexOf("\r\n\r\n"));
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
                    // Closes after the pending bytes are written, so the answer is not cut off.
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one and port() reports it.
        server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> buffers;
    QList<QByteArray> heads;
};

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    // Qt Test runs this once before the tests, and init and cleanup around each test function,
    // including each row of a data-driven one.
    void initTestCase();
    void init();
    void cleanup();

    void lifecycle();
    void invalidConfigurationIsRefused_data();
    void invalidConfigurationIsRefused();
    void portConflictIsTheStartError();
    void tunInboundIsIgnoredAndReported();
    void controlInterface_data();
    void controlInterface();
    void routeSwitchReachesConnections();
    void mixedInboundReachesOrigin_data();
    void mixedInboundReachesOrigin();
    void mixedInboundRefusesOtherRequests();
    void startFaults();
    void failureAfterStart();
    void statusFaults();
    void stopFaults();
    void selectorFaults();
    void environmentFaultsAndReportFile();

private:
    Result start(const QJsonObject &config);
    Result stopEngine();
    int status(QString *text = nullptr);
    QJsonObject report();
    void configure(const QJsonObject &knobs);
    QJsonObject config(bool controller = true, const QString &secret = QStringLiteral("s3")) const;
    quint16 listeningPort(const QString &type);
    HttpAnswer http(const QByteArray &method, const QString &path, const QByteArray &body,
                    const QByteArray &authorization);
    void startRunning(const QJsonObject &config);

    EngineLib m_lib;
    // Holds the rule file that config points to. It has to exist for as long as engines are
    // started with the default check on rule files.
    QTemporaryDir m_rules;
    QNetworkAccessManager m_nam;
};

void TestEngine::initTestCase()
{
    // RTLD_NOW resolves the library's undefined symbols at load time, so a missing one fails here
    // and not in the middle of a test. RTLD_LOCAL keeps its exports out of the lookup for other
    // libraries.
    void *handle = dlopen(QUMO_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(handle, dlerror());
    m_lib.start = reinterpret_cast<SingboxStartConfigFn>(dlsym(handle, SINGBOX_EXPORT_START));
    m_lib.stop = reinterpret_cast<SingboxStopFn>(dlsym(handle, SINGBOX_EXPORT_STOP));
    m_lib.status = reinterpret_cast<SingboxStatusFn>(dlsym(handle, SINGBOX_EXPORT_STATUS));
    m_lib.freeString = reinterpret_cast<SingboxFreeStringFn>(dlsym(handle, SINGBOX_EXPORT_FREE_STRING));
    m_lib.report = reinterpret_cast<char *(*)()>(dlsym(handle, "singbox_dev_report"));
    m_lib.configure = reinterpret_cast<int (*)(const char *)>(dlsym(handle, "singbox_dev_configure"));
    // A missing export gives a null pointer, and calling it would crash; stopping here names the
    // cause.
    QVERIFY(m_lib.start && m_lib.stop && m_lib.status && m_lib.freeString && m_lib.report && m_lib.configure);
    QVERIFY(m_rules.isValid());
    // An empty file will do, because the start checks here need it to be present, not to hold
    // rules. The name must match the path in config.
    QFile rule(m_rules.filePath(QStringLiteral("geoip-cn.srs")));
    QVERIFY(rule.open(QIODevice::WriteOnly));
    // Requests to the control interface go straight to loopback, whatever proxy the application
    // would use by default.
    m_nam.setProxy(QNetworkProxy::NoProxy);
}

void TestEngine::init()
{
    configure({});
}

// The faults go first: an injected stop error or a forced status would otherwise keep the engine
// from reaching 0. The loop is bounded at five tries so that a stuck engine cannot hang the run.
void TestEngine::cleanup()
{
    configure({});
    for (int i = 0; i < 5 && status() != 0; ++i)
        stopEngine();
}

Result TestEngine::start(const QJsonObject &config)
{
    // The JSON bytes are temporaries that live until the end of this statement, so the engine may
    // not keep the pointer after it returns.
    char *r = m_lib.start(QJsonDocument(config).toJson(QJsonDocument::Compact).constData());
    // Copies the text before the library's string is freed on the next line.
    Result result{r == nullptr, r ? QString::fromUtf8(r) : QString()};
    // Also reached with null after an injected null result, so the library's free function has to
    // accept null.
    m_lib.freeString(r);
    return result;
}

Result TestEngine::stopEngine()
{
    char *r = m_lib.stop();
    Result result{r == nullptr, r ? QString::fromUtf8(r) : QString()};
    m_lib.freeString(r);
    return result;
}

// The states used by these tests are 0 stopped, 1 starting, 2 running, 3 stopping and 4 failed.
// The optional text carries the reason for a failure.
int TestEngine::status(QString *text)
{
    QByteArray buf(4096, '\0');
    const int state = m_lib.status(buf.data(), buf.size());
    // The length is bounded by the buffer, since one of the faults fills it without a terminating
    // zero.
    if (text)
        *text = QString::fromUtf8(buf.constData(), qstrnlen(buf.constData(), buf.size()));
    return state;
}

QJsonObject TestEngine::report()
{
    char *r = m_lib.report();
    // Parsing copies what it needs, so the string can be freed before the object is returned.
    const QJsonObject o = QJsonDocument::fromJson(r).object();
    m_lib.freeString(r);
    return o;
}

void TestEngine::configure(const QJsonObject &knobs)
{
    // Replaces the whole set of faults: knobs left out go back to their defaults, and an empty
    // object clears them. A failed check returns from this helper alone, though the test is still
    // marked as failed.
    QCOMPARE(m_lib.configure(QJsonDocument(knobs).toJson(QJsonDocument::Compact).constData()), 1);
}

QJsonObject TestEngine::config(bool controller, const QString &secret) const
{
    // Because the default is "node-a", a fresh engine starts with that member, and any other value
    // shows that a selection took effect.
    const QJsonObject selector{{"type", "selector"}, {"tag", "proxy"}, {"outbounds", QJsonArray{"node-a", "node-b"}},
                               {"default", "node-a"}};
    // The references have to agree: the selector, the DNS detour and the final route name tags
    // defined in this document, and the rule set names the file made in initTestCase. Port 0 keeps
    // parallel runs from colliding.
    QJsonObject doc{
        {"outbounds", QJsonArray{QJsonObject{{"type", "vless"}, {"tag", "node-a"}},
                                 QJsonObject{{"type", "vless"}, {"tag", "node-b"}}, selector,
                                 QJsonObject{{"type", "direct"}, {"tag", "direct"}}}},
        {"dns", QJsonObject{{"servers", QJsonArray{QJsonObject{{"tag", "google"}, {"detour", "proxy"}},
                                                   QJsonObject{{"tag", "alibaba"}}}}}},
        {"inbounds", QJsonArray{QJsonObject{{"type", "mixed"}, {"tag", "mixed-in"}, {"listen", "127.0.0.1"},
                                            {"listen_port", 0}}}},
        {"route", QJsonObject{{"final", "proxy"},
                              {"rule_set", QJsonArray{QJsonObject{{"tag", "geoip-cn"}, {"type", "local"},
                                                                  {"path", m_rules.filePath("geoip-cn.srs")}}}}}}};
    if (controller)
        doc["experimental"] =
            QJsonObject{{"clash_api", QJsonObject{{"external_controller", "127.0.0.1:0"}, {"secret", secret}}}};
    return doc;
}

quint16 TestEngine::listeningPort(const QString &type)
{
    for (const QJsonValue v : report()["listening"].toArray())
        if (v["type"].toString() == type)
            return quint16(v["address"].toString().section(':', -1).toUInt());
    return 0;
}

void TestEngine::startRunning(const QJsonObject &config)
{
    const Result r = start(config);
    // Checked before the text, because a null result also yields an empty text and would pass the
    // next comparison.
    QVERIFY(!r.null);
    QCOMPARE(r.text, QString());
    // Polls, since with a readiness delay the engine is still at 1 when start returns. As in
    // configure, a failed check leaves this helper and not the test.
    QTRY_COMPARE_WITH_TIMEOUT(status(), 2, 3000);
}

HttpAnswer TestEngine::http(const QByteArray &method, const QString &path, const QByteArray &body,
                            const QByteArray &authorization)
{
    // The port is looked up for every request, because each start may get a different one.
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(listeningPort("clash-api")).arg(path)));
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // Takes the method by name, so one helper serves both GET and PUT.
    QNetworkReply *reply = m_nam.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after five seconds if the reply never finishes; the caller then sees status 0
    // and fails on its own comparison.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return answer;
}

void TestEngine::lifecycle()
{
    QCOMPARE(status(), 0);
    QCOMPARE(stopEngine().text, QString()); // stopping a stopped engine is accepted
    const Result started = start(config());
    QVERIFY(!started.null);
    QCOMPARE(started.text, QString());
    QCOMPARE(status(), 2); // running once start returns, like a release engine
    QCOMPARE(start(config()).text, QStringLiteral("sing-box is already running"));
    QCOMPARE(stopEngine().text, QString());

    // With a readiness delay the engine is starting first, then running on its own thread.
    configure({{"ready_delay_ms", 150}});
    QCOMPARE(start(config()).text, QString());
    // Has to be read within the 150 ms delay, before the engine reports 2.
    QCOMPARE(status(), 1);
    QCOMPARE(start(config()).text, QStringLiteral("sing-box is already running"));
    QTRY_COMPARE_WITH_TIMEOUT(status(), 2, 3000);
    QCOMPARE(start(config()).text, QStringLiteral("sing-box is already running"));
    // Read while the engine is running: after the stop the report lists no listeners.
    const quint16 mixedPort = listeningPort("mixed");
    QVERIFY(mixedPort > 0);

    const Result stopped = stopEngine();
    QVERIFY(!stopped.null);
    QCOMPARE(stopped.text, QString());
    QCOMPARE(status(), 0);
    QCOMPARE(stopEngine().text, QString());
    // The port is free again once stop has returned.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, mixedPort));
    probe.close();

    const QJsonObject r = report();
    // A lower bound, as the counters may include calls from other tests. This test alone calls
    // start five times, refused ones included, and stop four times.
    QVERIFY(r["start_calls"].toInt() >= 3);
    QVERIFY(r["stop_calls"].toInt() >= 3);
    // Even the refused starts passed the same document, so it does not matter which of them was
    // recorded last.
    QCOMPARE(r["last_config"].toObject(), config());
    QCOMPARE(r["listening"].toArray().size(), 0);
}

void TestEngine::invalidConfigurationIsRefused_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("error");

    // Starts from a valid configuration and lets the row change one thing, so the expected error
    // has a single cause.
    auto edit = [this](const std::function<void(QJsonObject &)> &change) {
        QJsonObject c = config();
        change(c);
        return QJsonDocument(c).toJson(QJsonDocument::Compact);
    };
    auto setOutbound = [](QJsonObject &c, int index, const QJsonObject &o) {
        // Qt's JSON arrays are values: the list taken out here is a copy and must be stored back,
        // or the change is lost.
        QJsonArray list = c["outbounds"].toArray();
        list[index] = o;
        c["outbounds"] = list;
    };
    QTest::newRow("not an object") << QByteArray("[1,2]") << "decode config: configuration is not a JSON object";
    // Only the beginning of the message is given, because the rest comes from the JSON parser. The
    // test compares prefixes for this reason.
    QTest::newRow("not JSON") << QByteArray("{\"outbounds\":") << "decode config: ";
    QTest::newRow("empty tag") << edit([&](QJsonObject &c) { setOutbound(c, 0, {{"type", "vless"}, {"tag", ""}}); })
                               << "initialize outbound[0]: missing tag";
    // The first use of the tag is fine, so the error names index 1, where it occurs again.
    QTest::newRow("duplicate tag")
        << edit([&](QJsonObject &c) { setOutbound(c, 1, {{"type", "vless"}, {"tag", "node-a"}}); })
        << "initialize outbound[1]: duplicate outbound tag: node-a";
    QTest::newRow("unknown member") << edit([&](QJsonObject &c) {
        setOutbound(c, 2, {{"type", "selector"}, {"tag", "proxy"}, {"outbounds", QJsonArray{"node-a", "node-x"}}});
    }) << "initialize outbound/selector[proxy]: outbound not found: node-x";
    // The outbound "node-b" does exist, but it is not a member of this selector, and the default
    // has to be one.
    QTest::newRow("unknown default") << edit([&](QJsonObject &c) {
        setOutbound(c, 2, {{"type", "selector"}, {"tag", "proxy"}, {"outbounds", QJsonArray{"node-a"}},
                           {"default", "node-b"}});
    }) << "initialize outbound/selector[proxy]: default outbound not found: node-b";
    QTest::newRow("unknown final") << edit([](QJsonObject &c) {
        QJsonObject route = c["route"].toObject();
        route["final"] = "missing";
        c["route"] = route;
    }) << "initialize router: default outbound not found: missing";
    QTest::newRow("unknown detour") << edit([](QJsonObject &c) {
        c["dns"] = QJsonObject{{"servers", QJsonArray{QJsonObject{{"tag", "g"}, {"detour", "nowhere"}}}}};
    }) << "initialize DNS server[0]: outbound detour not found: nowhere";
    QTest::newRow("missing rule file") << edit([](QJsonObject &c) {
        QJsonObject route = c["route"].toObject();
        route["rule_set"] = QJsonArray{QJsonObject{{"tag", "x"}, {"type", "local"}, {"path", "/nonexistent/x.srs"}}};
        c["route"] = route;
    }) << "initialize rule-set[0]: open /nonexistent/x.srs: no such file or directory";
}

void TestEngine::invalidConfigurationIsRefused()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, error);
    // Calls the export directly, because start takes a JSON object and some of these documents are
    // not even valid JSON.
    char *r = m_lib.start(document.constData());
    QVERIFY(r);
    const QString text = QString::fromUtf8(r);
    m_lib.freeString(r);
    QVERIFY2(text.startsWith(error), qPrintable(text));
    QCOMPARE(status(), 0);
    // The report keeps what was received, as a document when it parses and as text otherwise.
    const QJsonDocument parsed = QJsonDocument::fromJson(document);
    // "[1,2]" is refused as a configuration but still parses, so it is compared as a document; the
    // cut-off text has no parsed form and is compared as a string.
    if (parsed.isNull())
        QCOMPARE(report()["last_config"].toString(), QString::fromUtf8(document));
    else
        QCOMPARE(report()["last_config"].toVariant(), parsed.toVariant());
}

void TestEngine::portConflictIsTheStartError()
{
    // Keeps its port taken for the length of the test, so the engine's bind on the same address
    // must fail.
    QTcpServer occupant;
    QVERIFY(occupant.listen(QHostAddress::LocalHost));
    QJsonObject c = config();
    QJsonArray inbounds = c["inbounds"].toArray();
    QJsonObject mixed = inbounds[0].toObject();
    mixed["listen_port"] = occupant.serverPort();
    inbounds[0] = mixed;
    c["inbounds"] = inbounds;
    QCOMPARE(start(c).text, QStringLiteral("start inbound/mixed[mixed-in]: listen tcp 127.0.0.1:%1: bind: address "
                                           "already in use")
                                .arg(occupant.serverPort()));
    // The failed start leaves the engine at 0, so the next start needs no stop in between.
    QCOMPARE(status(), 0);

    // With the check switched off, a missing rule file does not stop the start.
    configure({{"check_rule_files", false}});
    // Built anew to get port 0 back; the old document still names the occupied port.
    c = config();
    QJsonObject route = c["route"].toObject();
    route["rule_set"] = QJsonArray{QJsonObject{{"tag", "x"}, {"type", "local"}, {"path", "/nonexistent/x.srs"}}};
    c["route"] = route;
    QCOMPARE(start(c).text, QString());
}

void TestEngine::tunInboundIsIgnoredAndReported()
{
    QJsonObject c = config();
    QJsonArray inbounds = c["inbounds"].toArray();
    // Placed before the mixed inbound, so skipping it must not keep the later one from starting.
    inbounds.prepend(QJsonObject{{"type", "tun"}, {"tag", "tun-in"}});
    c["inbounds"] = inbounds;
    startRunning(c);
    QCOMPARE(report()["tun_ignored"].toBool(), true);
    // The mixed inbound and the control interface; the ignored entry adds no listener.
    QCOMPARE(report()["listening"].toArray().size(), 2);
}

void TestEngine::controlInterface_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("now"); // the selector's member afterwards

    const QByteArray good = "Bearer s3";
    QTest::newRow("no secret") << QByteArray("PUT") << "/proxies/proxy" << QByteArray(R"({"name":"node-b"})")
                               << QByteArray() << 401 << "node-a";
    QTest::newRow("wrong secret") << QByteArray("PUT") << "/proxies/proxy" << QByteArray(R"({"name":"node-b"})")
                                  << QByteArray("Bearer nope") << 401 << "node-a";
    QTest::newRow("valid selection") << QByteArray("PUT") << "/proxies/proxy" << QByteArray(R"({"name":"node-b"})")
                                     << good << 204 << "node-b";
    QTest::newRow("unknown selector") << QByteArray("PUT") << "/proxies/other" << QByteArray(R"({"name":"node-b"})")
                                      << good << 404 << "node-a";
    // The outbound exists but is no selector, so there is nothing to switch and the answer is the
    // same as for an unknown name.
    QTest::newRow("non-selector outbound") << QByteArray("PUT") << "/proxies/node-a"
                                           << QByteArray(R"({"name":"node-b"})") << good << 404 << "node-a";
    QTest::newRow("bad body") << QByteArray("PUT") << "/proxies/proxy" << QByteArray("{name") << good << 400
                              << "node-a";
    QTest::newRow("name not a string") << QByteArray("PUT") << "/proxies/proxy" << QByteArray(R"({"name":3})")
                                       << good << 400 << "node-a";
    // "direct" is an outbound of the configuration, yet not a member of this selector. The
    // selector was found, so the fault lies in the body: 400, not 404.
    QTest::newRow("unknown member") << QByteArray("PUT") << "/proxies/proxy" << QByteArray(R"({"name":"direct"})")
                                    << good << 400 << "node-a";
    QTest::newRow("get without secret") << QByteArray("GET") << "/version" << QByteArray() << QByteArray() << 401
                                        << "node-a";
    QTest::newRow("version") << QByteArray("GET") << "/version" << QByteArray() << good << 200 << "node-a";
}

void TestEngine::controlInterface()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, authorization);
    QFETCH(int, httpStatus);
    QFETCH(QString, now);

    // Every row gets a newly started engine, so a selection made by one row cannot leak into the
    // next.
    startRunning(config());
    const HttpAnswer answer = http(method, path, body, authorization);
    QCOMPARE(answer.status, httpStatus);
    if (httpStatus == 401)
        QCOMPARE(QJsonDocument::fromJson(answer.body).object(), QJsonObject({{"message", "Unauthorized"}}));
    if (httpStatus == 404)
        QCOMPARE(QJsonDocument::fromJson(answer.body).object(), QJsonObject({{"message", "Resource not found"}}));

    // Read back with valid authorisation whatever the row used, since the point is to see whether
    // the request changed anything.
    const HttpAnswer selector = http("GET", "/proxies/proxy", {}, "Bearer s3");
    QCOMPARE(selector.status, 200);
    QCOMPARE(QJsonDocument::fromJson(selector.body).object(),
             QJsonObject({{"type", "Selector"}, {"name", "proxy"}, {"now", now}, {"all", QJsonArray{"node-a", "node-b"}}}));

    if (method == "PUT") {
        const QJsonArray puts = report()["selector_requests"].toArray();
        // Refused requests are recorded too, with the status they were given, so the list may not
        // be empty after a 401 or 400.
        QVERIFY(!puts.isEmpty());
        const QJsonObject last = puts.last().toObject();
        QCOMPARE(last["path"].toString(), path);
        QCOMPARE(last["authorization"].toString(), QString::fromLatin1(authorization));
        QCOMPARE(last["body"].toString(), QString::fromUtf8(body));
        QCOMPARE(last["status"].toInt(), httpStatus);
    }
    QCOMPARE(report()["selectors"].toObject()["proxy"].toObject()["now"].toString(), now);
}

void TestEngine::routeSwitchReachesConnections()
{
    OriginServer origin;
    startRunning(config(true, QString())); // an empty secret asks for no authorisation
    QCOMPARE(http("PUT", "/proxies/proxy", R"({"name":"node-b"})", {}).status, 204);

    // A tunnel that stays open shows up under /connections with the member that was current.
    QTcpSocket tunnel;
    tunnel.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", listeningPort("mixed")));
    tunnel.connectToHost("127.0.0.1", origin.port());
    // Blocking is fine here: the system completes the engine's connection to the origin from the
    // listen queue, even while this thread cannot accept it.
    QVERIFY(tunnel.waitForConnected(5000));
    QTRY_COMPARE_WITH_TIMEOUT(report()["connections"].toArray().size(), 1, 3000);

    const QJsonObject live = QJsonDocument::fromJson(http("GET", "/connections", {}, {}).body).object();
    const QJsonArray connections = live["connections"].toArray();
    QCOMPARE(connections.size(), 1);
    // The chain runs from the member used to the selector that chose it. It shows "node-b" because
    // the switch came before the tunnel was opened.
    QCOMPARE(connections[0]["chains"].toArray(), QJsonArray({"node-b", "proxy"}));
    QCOMPARE(connections[0]["metadata"]["destinationPort"].toString(), QString::number(origin.port()));

    // Stop closes live connections.
    QCOMPARE(stopEngine().text, QString());
    QTRY_COMPARE_WITH_TIMEOUT(tunnel.state(), QAbstractSocket::UnconnectedState, 3000);
    // A closed connection stays in the report with its flag cleared, so the history can be checked
    // after a stop.
    QCOMPARE(report()["connections"][0]["open"].toBool(), false);
}

void TestEngine::mixedInboundReachesOrigin_data()
{
    QTest::addColumn<int>("proxyType");
    QTest::addColumn<bool>("tunnel");
    QTest::addColumn<QString>("protocol");
    QTest::newRow("socks5") << int(QNetworkProxy::Socks5Proxy) << true << "socks5";
    QTest::newRow("http connect") << int(QNetworkProxy::HttpProxy) << true << "http";
    // Same proxy type as the row above, but a plain http request through QNetworkAccessManager is
    // sent with its full URL and opens no tunnel.
    QTest::newRow("http absolute form") << int(QNetworkProxy::HttpProxy) << false << "http";
}

void TestEngine::mixedInboundReachesOrigin()
{
    QFETCH(int, proxyType);
    QFETCH(bool, tunnel);
    QFETCH(QString, protocol);

    OriginServer origin;
    startRunning(config());
    const QNetworkProxy proxy(QNetworkProxy::ProxyType(proxyType), "127.0.0.1", listeningPort("mixed"));
    QByteArray body;
    if (tunnel) {
        // A raw socket through the proxy: SOCKS5 CONNECT, or HTTP CONNECT for an HTTP proxy.
        QTcpSocket socket;
        socket.setProxy(proxy);
        // Both proxy types resolve names on the proxy's side by default in Qt, so the engine
        // receives "localhost" as a name and not as an address.
        socket.connectToHost("localhost", origin.port());
        // The origin lives on this thread, so wait with the event loop running.
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::ConnectedState, 5000);
        socket.write("GET /through HTTP/1.1\r\nHost: localhost\r\n\r\n");
        // Each poll appends what has arrived, since the answer may come in parts. The text also
        // holds the response head, so only its end is compared.
        QTRY_VERIFY_WITH_TIMEOUT((body += socket.readAll()).endsWith("hello"), 5000);
        QCOMPARE(origin.heads.size(), 1);
        QVERIFY(origin.heads[0].startsWith("GET /through HTTP/1.1"));
    } else {
        // A separate manager, because the shared one is fixed to use no proxy.
        QNetworkAccessManager nam;
        nam.setProxy(proxy);
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/plain?q=1").arg(origin.port()))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // If the timer ended the wait, error() may still say NoError; comparing the body catches
        // that case.
        QCOMPARE(reply->readAll(), QByteArray("hello"));
        delete reply;
        QCOMPARE(origin.heads.size(), 1);
        // Forwarded in origin form, without the proxy's hop-by-hop headers, and closed after the answer.
        QVERIFY2(origin.heads[0].startsWith("GET /plain?q=1 HTTP/1.1\r\n"), origin.heads[0].constData());
        // The pattern has no line ending after the value, because this may be the last header of
        // the stored head.
        QVERIFY(origin.heads[0].contains("\r\nConnection: close"));
        QVERIFY(!origin.heads[0].contains("Proxy-Connection"));
    }
    const QJsonArray connections = report()["connections"].toArray();
    QCOMPARE(connections.size(), 1);
    QCOMPARE(connections[0]["protocol"].toString(), protocol);
    // No switch was made, so the default member carries the connection. The report calls this
    // field "chain", while the control interface calls it "chains".
    QCOMPARE(connections[0]["chain"].toArray(), QJsonArray({"node-a", "proxy"}));
    QCOMPARE(connections[0]["inbound"].toString(), QStringLiteral("mixed-in"));
}

void TestEngine::mixedInboundRefusesOtherRequests()
{
    startRunning(config());
    const quint16 port = listeningPort("mixed");
    // Sends raw bytes on a new connection and collects the answer until the engine closes it or
    // three seconds pass without data. Blocking waits suffice, as nothing on this thread takes
    // part.
    auto exchange = [port](const QByteArray &request) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (!s.waitForConnected(3000))
            return QByteArray("not connected");
        s.write(request);
        QByteArray answer;
        while (s.waitForReadyRead(3000))
            answer += s.readAll();
        return answer;
    };
    // A path without scheme and host tells a proxy nothing about where to go.
    QVERIFY(exchange("GET /relative HTTP/1.1\r\nHost: x\r\n\r\n").startsWith("HTTP/1.1 400"));
    QVERIFY(exchange("nonsense\r\n\r\n").startsWith("HTTP/1.1 400"));
    // SOCKS5 BIND (command 2) is not supported: reply code 7.
    const QByteArray bind("\x05\x01\x00\x05\x02\x00\x01\x7f\x00\x00\x01\x00\x50", 13);
    const QByteArray answer = exchange(bind);
    // The greeting and the request go out in one write, so the answer holds the two-byte method
    // choice followed by the start of the reply. The lengths are given explicitly because the data
    // contains zero bytes.
    QCOMPARE(answer.left(4), QByteArray("\x05\x00\x05\x07", 4));
    // No acceptable authentication method.
    QCOMPARE(exchange(QByteArray("\x05\x01\x02", 3)), QByteArray("\x05\xff", 2));
}

void TestEngine::startFaults()
{
    configure({{"start", "error:boom"}});
    // The text after "error:" comes back word for word as the start error.
    QCOMPARE(start(config()).text, QStringLiteral("boom"));
    QCOMPARE(status(), 0);
    configure({{"start", "null"}});
    QVERIFY(start(config()).null);
    QCOMPARE(status(), 0);

    configure({{"stuck_starting", true}});
    QCOMPARE(start(config()).text, QString());
    // Long enough for an engine without a delay to have become ready, so a state that is still 1
    // is really stuck.
    QTest::qWait(200);
    QCOMPARE(status(), 1);
    // A stop must also work on an engine that never finished starting.
    QCOMPARE(stopEngine().text, QString());

    configure({{"stopped_after_ms", 100}});
    // The engine stops by itself 100 ms after this start, so state 2 has to be seen within that
    // time.
    startRunning(config());
    QTRY_COMPARE_WITH_TIMEOUT(status(), 0, 3000);
    QCOMPARE(report()["listening"].toArray().size(), 0);
}

void TestEngine::failureAfterStart()
{
    configure({{"fail_after_ms", 150}, {"fail_text", "tun: device busy"}});
    startRunning(config());
    QTRY_COMPARE_WITH_TIMEOUT(status(), 4, 3000);
    QString text;
    // Read again for the text once the state has settled; the polling above looks at the number
    // alone.
    QCOMPARE(status(&text), 4);
    QCOMPARE(text, QStringLiteral("tun: device busy"));
    // A failed engine still accepts a new start only after a stop, which brings it to 0.
    QCOMPARE(stopEngine().text, QString());
    QCOMPARE(status(), 0);
}

void TestEngine::statusFaults()
{
    configure({{"status_value", 7}});
    // Uses start and not startRunning, which waits for state 2 and would time out while the status
    // is forced to 7.
    QCOMPARE(start(config()).text, QString());
    QCOMPARE(status(), 7);

    // Also drops the forced value from before, as each call replaces the whole set.
    configure({{"status_fill_full", true}});
    QCOMPARE(stopEngine().text, QString());
    QCOMPARE(start(config()).text, QString());
    QByteArray buf(4096, '\0');
    // Calls the export directly to look at the raw buffer: the whole 4096 bytes are filled, and a
    // reader that relies on a terminator would run past the end.
    QCOMPARE(m_lib.status(buf.data(), buf.size()), 4);
    QCOMPARE(buf.count('x'), 4096); // no terminating zero

    configure({{"stopping_polls", 2}});
    QCOMPARE(stopEngine().text, QString());
    startRunning(config());
    QCOMPARE(stopEngine().text, QString());
    // Each status call uses up one of the two polls, so the third reads 0. An extra call in
    // between would shift the sequence.
    QCOMPARE(status(), 3);
    QCOMPARE(status(), 3);
    QCOMPARE(status(), 0);
}

void TestEngine::stopFaults()
{
    configure({{"stop", "error:busy"}, {"stop_count", 2}});
    startRunning(config());
    QCOMPARE(stopEngine().text, QStringLiteral("busy"));
    // A refused stop leaves the engine running. The count of 2 covers the first two calls, and the
    // third goes through.
    QCOMPARE(status(), 2);
    QCOMPARE(stopEngine().text, QStringLiteral("busy"));
    QCOMPARE(stopEngine().text, QString());
    QCOMPARE(status(), 0);

    configure({{"stop", "null"}, {"stop_count", 1}});
    startRunning(config());
    QVERIFY(stopEngine().null);
    // The fault was set for one call, so the second stop succeeds and no longer returns null.
    QCOMPARE(stopEngine().text, QString());
}

void TestEngine::selectorFaults()
{
    configure({{"selector_status", 500}, {"selector_count", 2}});
    startRunning(config());
    QCOMPARE(http("PUT", "/proxies/proxy", R"({"name":"node-b"})", "Bearer s3").status, 500);
    QCOMPARE(http("PUT", "/proxies/proxy", R"({"name":"node-b"})", "Bearer s3").status, 500);
    // The two injected failures are used up, and the same request now takes effect.
    QCOMPARE(http("PUT", "/proxies/proxy", R"({"name":"node-b"})", "Bearer s3").status, 204);
    QCOMPARE(stopEngine().text, QString());

    configure({{"selector_reset", true}});
    startRunning(config());
    // A raw socket shows exactly which bytes came back, here none at all before the connection
    // closed.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, listeningPort("clash-api"));
    QVERIFY(s.waitForConnected(3000));
    // The body {"name":"node-b"} is 17 bytes long, matching the header, so the request is complete
    // and the missing answer comes from the fault.
    s.write("PUT /proxies/proxy HTTP/1.1\r\nAuthorization: Bearer s3\r\nContent-Length: 17\r\n\r\n{\"name\":\"node-b\"}");
    QTRY_COMPARE_WITH_TIMEOUT(s.state(), QAbstractSocket::UnconnectedState, 3000);
    QCOMPARE(s.readAll(), QByteArray());
    // The dropped request must not have switched the selector on its way out.
    QCOMPARE(report()["selectors"].toObject()["proxy"].toObject()["now"].toString(), QStringLiteral("node-a"));
}

void TestEngine::environmentFaultsAndReportFile()
{
    QTemporaryDir dir;
    const QString reportPath = dir.filePath("report.json");
    // Both variables are set before the start they are meant to affect, as the engine shares this
    // process's environment.
    qputenv("QUMO_ENGINE_REPORT", reportPath.toLocal8Bit());
    qputenv("QUMO_ENGINE_FAULTS", R"({"start":"error:from env"})");
    // The knobs set through configure are empty at this point, so the error can only come from the
    // environment.
    QCOMPARE(start(config()).text, QStringLiteral("from env"));
    // Must be gone before the next start, which is expected to succeed.
    qunsetenv("QUMO_ENGINE_FAULTS");
    startRunning(config());
    qunsetenv("QUMO_ENGINE_REPORT");

    QFile file(reportPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
    // The file already shows the running state, so it was written no earlier than the second start
    // and not left over from the failed one.
    QCOMPARE(written["state"].toInt(), 2);
    QCOMPARE(written["last_config"].toObject(), config());
    QCOMPARE(written["listening"].toArray().size(), 2);
    // The file repeats the configuration, including the control interface's secret, so neither
    // group nor others may read it.
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
