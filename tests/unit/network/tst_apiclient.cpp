/*
 * Drives the API client against real servers on this machine and checks which endpoint gets which
 * request, what the caller receives and which diagnostic events are logged. The first half calls
 * sendWithFailover with a pool and hosts of its own. The second half goes through send and
 * sendBlocking, which take their hosts from the remote configuration served by a panel. Time
 * limits are reached by moving a fake clock, while delays of answers pass in real time. The panel
 * tests build on each other: the configuration names no host at first and two panels later, and
 * the interrupted call has to come last.
 */
#include <QJsonArray>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "api/urls.h"
#include "devPanelFixture.h"
#include "localHttpServer.h"
#include "logCapture.h"
#include "foundation/appSettings.h"
#include "network/apiClient.h"
#include "network/elapsedClock.h"
#include "network/endpointPool.h"
#include "network/networkHandler.h"
#include "network/remoteConfig.h"
#include "testProfile.h"

namespace {

using Request = LocalHttpServer::Request;
using Response = LocalHttpServer::Response;

const QString apiTag = QStringLiteral("[Network][ApiClient]: ");
// The pool stores its preferred endpoint under this key, so init removes it before each test and
// row; a winner left from the one before would make the probe unnecessary.
const QString poolKey = QStringLiteral("test/preferred/pool");

// The same host:port form as the pool's endpoints, so results can be compared as text.
QString hostOf(const LocalHttpServer &server)
{
    return server.url().host() + QLatin1Char(':') + QString::number(server.port());
}

// Probe lines are left out by default, so the expected lists name just what happened to the call
// itself.
QStringList events(const LogCapture &capture, bool withProbes = false)
{
    QStringList out;
    for (const QJsonObject &line : capture.diagnostics(apiTag)) {
        const QString event = line.value("event").toString();
        if (withProbes || event != QLatin1String("api_probe"))
            out << event;
    }
    return out;
}

// Decides whether an endpoint is working, not whether the request succeeded: 404, 401 and 500 come
// from a live server and count, while 502, 503, 504 and a missing status (0) do not.
bool responded(const NetworkResult &r)
{
    return r.ok() || (r.httpStatus > 0 && r.httpStatus != 502 && r.httpStatus != 503 && r.httpStatus != 504);
}

// An answer: status, or -1 to drop the connection without one; after delayMs.
Response answer(int status, int delayMs = 0)
{
    Response response;
    response.status = status;
    response.delayMs = delayMs;
    response.closeWithoutAnswer = status < 0;
    response.body = "{}";
    return response;
}

quint16 closedPort()
{
    // The system picks a free port, which is then given up, so a connection to it is refused
    // before any request is sent.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Where the call under test is a PUT or POST, GET counts the probes and the other method counts
// the real attempts.
int count(const LocalHttpServer &server, const QByteArray &method)
{
    int n = 0;
    for (const Request &r : server.requests())
        n += r.method == method ? 1 : 0;
    return n;
}

struct Outcome
{
    QList<NetworkResult> results;
    std::function<void(const NetworkResult &)> callback()
    {
        // The callback holds a pointer to this object, so the object must stay where it is until
        // the call has ended. Results are collected in a list so that a second delivery would show
        // up too.
        return [this](const NetworkResult &r) { results.append(r); };
    }
};

} // namespace

class TestApiClient : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    LocalHttpServer a, b, c;
    LocalHttpServer remote; // 127.0.0.2: the dispatcher aborts it on tunnel changes
    // Milliseconds read by ElapsedClock. It moves only where a test adds to it, so a limit can be
    // hit to the millisecond without waiting.
    qint64 now = 1000000;
    std::unique_ptr<DevPanelServer> configPanel, p1, p2;

    // The client calls the builder with an endpoint to get the request for it. The body and the
    // X-Test header are there so that a probe, which must carry neither, can be told from an
    // attempt.
    std::function<NetworkRequest(const QString &)> putBuilder(const QByteArray &body = "payload")
    {
        return [body](const QString &endpoint) {
            return NetworkRequest::put(QUrl("http://" + endpoint + "/thing"))
                .setJsonBody(body)
                .setHeader("X-Test", "1");
        };
    }

    static std::function<NetworkRequest(const QString &)> builder(const QByteArray &method)
    {
        return [method](const QString &endpoint) {
            return NetworkRequest(method, QUrl("http://" + endpoint + "/thing")).setJsonBody("{\"n\":1}");
        };
    }

    int attemptsAt(const DevPanelServer &panel, const QString &path)
    {
        int n = 0;
        // Probes drop the caller's headers, so a request with Authorization is a real attempt.
        for (const QJsonObject &entry : panel.requestLog())
            n += entry.value("path").toString() == path && entry.value("headers").toObject().contains("Authorization");
        return n;
    }

    int configRequests() const
    {
        int n = 0;
        for (const QJsonObject &entry : configPanel->requestLog())
            n += entry.value("path").toString() == QLatin1String("/qumo.json");
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!DevPanelFixture::certificateDir().isEmpty());
        QVERIFY(a.listen());
        QVERIFY(b.listen());
        QVERIFY(c.listen());
        QVERIFY(remote.listen(QHostAddress("127.0.0.2")));
        // Set before any request is made, so that the times the client remembers all come from the
        // fake clock. The source captures this object and is therefore removed again in
        // cleanupTestCase.
        ElapsedClock::setSource([this] { return now; });

        // The client's configuration host first brings no API host, later two panels.
        p1 = DevPanelFixture::startInProcess({});
        p2 = DevPanelFixture::startInProcess(
            {{"routes", QJsonObject{{"/v1/public/user/info",
                                     QJsonObject{{"json", QJsonObject{{"code", 200}, {"msg", "success"}}}}}}}});
        QVERIFY(p1 && p2);
        // The array holds successive answers: the first fetch gets a document without api_domains,
        // the next one gets both panels. apiSendWithoutApiHosts depends on that order.
        configPanel = DevPanelFixture::startInProcess(
            {{"routes",
              QJsonObject{{"GET /qumo.json",
                           QJsonArray{QJsonObject{{"json", QJsonObject{{"version_url", "https://v.example/v.json"}}}},
                                      QJsonObject{{"json", QJsonObject{{"api_domains",
                                                                        QJsonArray{p1->host(), p2->host()}}}}}}}}}});
        QVERIFY(configPanel);
        // Has to be in place before a test first makes the client fetch its configuration.
        qputenv("QUMO_CONFIG_DOMAINS", configPanel->host().toUtf8());
    }

    void init()
    {
        a.clear();
        b.clear();
        c.clear();
        remote.clear();
        appSettings().remove(poolKey);
    }

    void cleanupTestCase() { ElapsedClock::setSource({}); }

    void probe_data()
    {
        QTest::addColumn<QList<int>>("statuses"); // probe answers of A, B, C
        QTest::addColumn<QList<int>>("delays");
        QTest::addColumn<int>("winner"); // index, -1 for none
        QTest::addColumn<QString>("ranking"); // afterwards
        QTest::addColumn<bool>("allFailed");

        // B answers at once and the others after 300 ms. B moves to the front, and A and C keep
        // their order behind it, which gives BAC.
        QTest::newRow("404 first wins") << QList<int>{200, 404, 200} << QList<int>{300, 0, 300} << 1 << "BAC" << false;
        // A's 503 comes first but only counts against A. C answers after 150 ms, before B's 400,
        // and wins. B has no failure and stays ahead of A, hence CBA.
        QTest::newRow("503 first is scored, next answer wins")
            << QList<int>{503, 200, 200} << QList<int>{0, 400, 150} << 2 << "CBA" << false;
        // Three gateway errors leave all the endpoints equally bad, so the original order stands.
        QTest::newRow("no usable answer") << QList<int>{503, 502, 504} << QList<int>{0, 50, 100} << -1 << "ABC" << true;
    }

    void probe()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QList<int>, delays);
        QFETCH(int, winner);
        QFETCH(QString, ranking);
        QFETCH(bool, allFailed);
        LocalHttpServer *servers[] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            const int status = statuses[i];
            const int delay = delays[i];
            servers[i]->setHandler([status, delay](const Request &r) {
                // Probes get the status of the row. The real attempt gets 200, except where the
                // row has the server failing with a gateway error, which then hits the attempt
                // too.
                return r.method == "GET" ? answer(status, delay) : answer(status >= 502 ? status : 200);
            });
        }
        // Nothing is stored and no success is recorded, so the pool has no preferred endpoint and
        // the call has to probe first.
        EndpointPool pool(poolKey, {hostOf(a), hostOf(b), hostOf(c)});
        LogCapture capture;
        Outcome outcome;
        ApiClient::sendWithFailover(pool, putBuilder(), responded, nullptr, outcome.callback());
        QTRY_COMPARE_WITH_TIMEOUT(outcome.results.size(), 1, 10000);

        for (LocalHttpServer *server : servers) {
            // The probe is a bare GET to the same path, sent once to each endpoint. It must not
            // carry the body or headers of the call, as it goes to servers that the call itself
            // may never use.
            QCOMPARE(count(*server, "GET"), 1);
            const Request probe = server->requests().first();
            QCOMPARE(probe.method, QByteArray("GET"));
            QCOMPARE(probe.target, QByteArray("/thing"));
            QVERIFY(probe.body.isEmpty());
            QVERIFY(!probe.headers.contains("x-test"));
        }
        // Without a winner this is an empty string, which is also what a missing or empty "pinned"
        // reads as.
        const QString pinned = winner >= 0 ? hostOf(*servers[winner]) : QString();
        const QList<QJsonObject> probes = [&] {
            QList<QJsonObject> out;
            for (const QJsonObject &line : capture.diagnostics(apiTag))
                if (line.value("event") == QLatin1String("api_probe"))
                    out << line;
            return out;
        }();
        // Three requests, but one log line for the probe as a whole.
        QCOMPARE(probes.size(), 1);
        QCOMPARE(probes.first().value("pinned").toString(), pinned);

        if (winner >= 0) {
            // The attempt goes to the winner, which is now preferred and stored.
            QCOMPARE(count(*servers[winner], "PUT"), 1);
            QCOMPARE(outcome.results.first().httpStatus, 200);
            QCOMPARE(pool.rankedEndpoints().first(), pinned);
            QVERIFY(pool.hasUsablePreferred());
            QVERIFY(!appSettings().value(poolKey).toString().isEmpty());
            QVERIFY(events(capture).isEmpty());
        } else {
            // Without a winner the call still tries every endpoint once.
            for (LocalHttpServer *server : servers)
                QCOMPARE(count(*server, "PUT"), 1);
            // Three failed attempts give two changes of endpoint and one final failure.
            QCOMPARE(events(capture), QStringList({"api_failover", "api_failover", "api_request_failed"}));
            QVERIFY(!outcome.results.first().ok());
        }
        // The slowest answer takes 400 ms, so after this wait the losers have answered as well and
        // could have upset the ranking.
        QTest::qWait(500); // late probe answers change nothing
        QStringList expected;
        // The letter is turned into an index into the servers, 'C' giving 2.
        for (QChar letter : ranking)
            expected << hostOf(*servers[letter.unicode() - 'A']);
        QCOMPARE(pool.rankedEndpoints(), expected);
        QCOMPARE(pool.allFailed(), allFailed);
    }

    void callsJoinARunningProbe()
    {
        for (LocalHttpServer *server : {&a, &b, &c})
            server->setHandler([](const Request &r) { return answer(200, r.method == "GET" ? 100 : 0); });
        EndpointPool pool(poolKey, {hostOf(a), hostOf(b), hostOf(c)});
        Outcome first, second;
        ApiClient::sendWithFailover(pool, putBuilder("1"), responded, nullptr, first.callback());
        ApiClient::sendWithFailover(pool, putBuilder("2"), responded, nullptr, second.callback());
        QTRY_COMPARE(first.results.size() + second.results.size(), 2);
        // Three and not six: the second call waits for the running probe instead of starting its
        // own.
        QCOMPARE(count(a, "GET") + count(b, "GET") + count(c, "GET"), 3);
        const QString preferred = pool.rankedEndpoints().first();
        // The three answer equally fast, so which one wins is left open and read from the pool.
        LocalHttpServer *winner = preferred == hostOf(a) ? &a : preferred == hostOf(b) ? &b : &c;
        QCOMPARE(count(*winner, "PUT"), 2);
        // Request ids are given out when sent: the first caller's attempt went first.
        QVERIFY(first.results.first().requestId.toLongLong() < second.results.first().requestId.toLongLong());
    }

    void unwantedProbeIsReplacedAndItsCallDropped()
    {
        for (LocalHttpServer *server : {&a, &b})
            server->setHandler([](const Request &r) { return answer(200, r.method == "GET" ? 150 : 0); });
        EndpointPool pool(poolKey, {hostOf(a), hostOf(b)});
        auto context = std::make_unique<QObject>();
        Outcome dropped, kept;
        ApiClient::sendWithFailover(pool, putBuilder("dropped"), responded, context.get(), dropped.callback());
        // Both probes must have reached the servers before the context goes, otherwise there would
        // be nothing running to replace.
        QTRY_COMPARE(a.requests().size() + b.requests().size(), 2);
        context.reset();
        ApiClient::sendWithFailover(pool, putBuilder("kept"), responded, nullptr, kept.callback());
        QTRY_COMPARE(kept.results.size(), 1);
        QTest::qWait(300);
        // Two probes for the dropped call and two for the new one. The old probe is not reused
        // once nobody wants its result, and the single PUT shows that the dropped call sent
        // nothing.
        QCOMPARE(count(a, "GET") + count(b, "GET"), 4);
        QCOMPARE(count(a, "PUT") + count(b, "PUT"), 1);
        QVERIFY(dropped.results.isEmpty());
    }

    void failover_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("firstAnswer"); // -1 drop, 0 connection refused
        QTest::addColumn<int>("finalStatus");
        QTest::addColumn<QStringList>("expectedEvents");

        const QStringList over{"api_failover"};
        const QStringList failed{"api_request_failed"};
        QTest::newRow("GET 503") << QByteArray("GET") << 503 << 200 << over;
        QTest::newRow("GET dropped") << QByteArray("GET") << -1 << 200 << over;
        QTest::newRow("PUT 504") << QByteArray("PUT") << 504 << 200 << over;
        // A refused connection means that the request never left, so even a POST may go to the
        // next endpoint.
        QTest::newRow("POST refused before sending") << QByteArray("POST") << 0 << 200 << over;
        // Once it has been sent, the server may have carried it out although a gateway error came
        // back. Repeating a POST could do the work twice, so the caller gets the 503; a GET or PUT
        // in the same place is repeated.
        QTest::newRow("POST 503 after sending") << QByteArray("POST") << 503 << 503 << failed;
        QTest::newRow("POST dropped after sending") << QByteArray("POST") << -1 << 0 << failed;
        // A 500 or 401 comes from the service itself. It is delivered as it is, without an event
        // and without trying the second endpoint.
        QTest::newRow("GET 500 is an answer") << QByteArray("GET") << 500 << 500 << QStringList();
        QTest::newRow("GET 401 is an answer") << QByteArray("GET") << 401 << 401 << QStringList();
    }

    void failover()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, firstAnswer);
        QFETCH(int, finalStatus);
        QFETCH(QStringList, expectedEvents);
        a.setHandler([firstAnswer](const Request &) { return answer(firstAnswer); });
        b.setHandler([](const Request &) { return answer(200); });
        // For 0 the first endpoint is a port with no listener, and server A takes no part.
        const QString first = firstAnswer == 0 ? "127.0.0.1:" + QString::number(closedPort()) : hostOf(a);
        EndpointPool pool(poolKey, {first, hostOf(b)});
        pool.recordSuccess(first); // preferred and healthy: no probe
        LogCapture capture;
        Outcome outcome;
        ApiClient::sendWithFailover(pool, builder(method), responded, nullptr, outcome.callback());
        QTRY_COMPARE(outcome.results.size(), 1);
        QCOMPARE(outcome.results.first().httpStatus, finalStatus);
        QCOMPARE(events(capture), expectedEvents);
        const bool failedOver = expectedEvents == QStringList{"api_failover"};
        QCOMPARE(b.requests().size(), failedOver ? 1 : 0);
        if (failedOver)
            QCOMPARE(b.requests().first().method, method);
        // A scored endpoint is never preferred-and-usable after a failure.
        QCOMPARE(pool.hasUsablePreferred(), failedOver || expectedEvents.isEmpty());
        // After a failure B leads the ranking even if it was not tried, because the first endpoint
        // now has a failure against it.
        QCOMPARE(pool.rankedEndpoints().first(), expectedEvents.isEmpty() ? first : hostOf(b));
        const QJsonObject line = capture.diagnostics(apiTag).value(0);
        if (!expectedEvents.isEmpty()) {
            QCOMPARE(line.value("round").toInt(), 1);
            QCOMPARE(line.value("endpoint").toString(), first);
            // QJsonObject returns its keys sorted, so this fixes the full set of logged fields:
            // adding one, such as a header or a body, fails here.
            QCOMPARE(line.keys(), QStringList({"elapsedMs", "endpoint", "event", "httpStatus", "qtErrorCode",
                                               "requestId", "requestSent", "round", "termination"}));
        }
    }

    void budget_data()
    {
        QTest::addColumn<int>("elapsedAtSecondFailure");
        QTest::addColumn<bool>("thirdTried");
        // Another endpoint is tried as long as less than 20000 ms have passed since the start of
        // the call; at exactly 20000 the call ends with the last failure.
        QTest::newRow("19999 ms") << 19999 << true;
        QTest::newRow("20000 ms") << 20000 << false;
    }

    void budget()
    {
        QFETCH(int, elapsedAtSecondFailure);
        QFETCH(bool, thirdTried);
        a.setHandler([](const Request &) { return answer(503); });
        b.setHandler([this, elapsedAtSecondFailure](const Request &) {
            // The clock moves while B is handling the request. A's failure costs no time, so the
            // whole amount counts at the second failure.
            now += elapsedAtSecondFailure;
            return answer(503);
        });
        c.setHandler([](const Request &) { return answer(200); });
        EndpointPool pool(poolKey, {hostOf(a), hostOf(b), hostOf(c)});
        pool.recordSuccess(hostOf(a));
        LogCapture capture;
        Outcome outcome;
        ApiClient::sendWithFailover(pool, builder("GET"), responded, nullptr, outcome.callback());
        QTRY_COMPARE(outcome.results.size(), 1);
        QCOMPARE(c.requests().size(), thirdTried ? 1 : 0);
        QCOMPARE(outcome.results.first().ok(), thirdTried);
        QCOMPARE(events(capture), thirdTried ? QStringList({"api_failover", "api_failover"})
                                             : QStringList({"api_failover", "api_request_failed"}));
        // The last line is the one for B's failure in both rows: a failover at 19999, the final
        // failure at 20000.
        QCOMPARE(capture.diagnostics(apiTag).last().value("elapsedMs").toInt(), elapsedAtSecondFailure);
    }

    void routeChange_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("secondCut");
        QTest::addColumn<QStringList>("expectedEvents");
        QTest::addColumn<int>("requests");
        // After a change of route the GET is repeated at the same endpoint, which was cut off but
        // did not fail. One repeat is allowed; a second cut ends the call.
        QTest::newRow("GET repeated once") << QByteArray("GET") << false << QStringList{"api_route_retry"} << 2;
        QTest::newRow("GET cut twice") << QByteArray("GET") << true
                                       << QStringList{"api_route_retry", "api_request_cancelled"} << 2;
        // The POST had already gone out when it was cut, so it is cancelled rather than sent
        // twice.
        QTest::newRow("POST not repeated") << QByteArray("POST") << false << QStringList{"api_request_cancelled"}
                                           << 1;
    }

    void routeChange()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, secondCut);
        QFETCH(QStringList, expectedEvents);
        QFETCH(int, requests);
        remote.setHandler([this, secondCut](const Request &) {
            // The request is already recorded when the handler runs, so a size of 1 means the
            // first one. With secondCut the repeat is cut as well.
            if (remote.requests().size() == 1 || secondCut) {
                // Switch once the client has seen its request go out: the server can read a
                // request before the client has processed the end of its own upload.
                QTimer::singleShot(100, [] { NetworkHandler::setTunnelActive(!NetworkHandler::tunnelActive()); });
                Response hang;
                // No answer is sent, so the request is still open when the tunnel state changes.
                hang.answer = false;
                return hang;
            }
            return answer(200);
        });
        // A is a healthy spare. That it gets no request shows that a route change is not treated
        // as a failure of the endpoint.
        EndpointPool pool(poolKey, {hostOf(remote), hostOf(a)});
        pool.recordSuccess(hostOf(remote));
        LogCapture capture;
        Outcome outcome;
        ApiClient::sendWithFailover(pool, builder(method), responded, nullptr, outcome.callback());
        QTRY_COMPARE(outcome.results.size(), 1);
        // One switch leaves the tunnel active and two leave it inactive; the next row has to start
        // from the same state.
        NetworkHandler::setTunnelActive(false);
        QCOMPARE(events(capture), expectedEvents);
        QCOMPARE(remote.requests().size(), requests);
        QVERIFY(a.requests().isEmpty());
        const NetworkResult &result = outcome.results.first();
        QCOMPARE(result.ok(), expectedEvents.last() == QLatin1String("api_route_retry"));
        if (!result.ok())
            QCOMPARE(result.error->terminationReason(), QStringLiteral("route_changed"));
        // Neither outcome scores the endpoint.
        QVERIFY(pool.hasUsablePreferred());
        QVERIFY(!pool.allFailed());
    }

    void lostInterest()
    {
        bool wanted = true;
        a.setHandler([&wanted](const Request &) {
            // The caller loses interest while its request is at the server, so the 503 arrives
            // when nobody wants it any more.
            wanted = false;
            return answer(503);
        });
        EndpointPool pool(poolKey, {hostOf(a), hostOf(b)});
        pool.recordSuccess(hostOf(a));
        LogCapture capture;
        Outcome outcome;
        ApiClient::sendWithFailover(pool, builder("GET"), responded, nullptr, outcome.callback(),
                                    [&wanted] { return wanted; });
        // The callback must stay silent, so the log is the only sign that the call has ended.
        QTRY_COMPARE(events(capture), QStringList{"api_request_superseded"});
        QTest::qWait(100);
        QVERIFY(outcome.results.isEmpty());
        QVERIFY(b.requests().isEmpty());
        QVERIFY(pool.hasUsablePreferred()); // not scored

        // A context destroyed during the probe: no attempt is ever sent.
        for (LocalHttpServer *server : {&a, &b})
            server->setHandler([](const Request &) { return answer(200, 100); });
        // A key of its own, since the first pool may have stored its preferred endpoint under the
        // other one and this pool has to start with a probe.
        EndpointPool probed(poolKey + "2", {hostOf(a), hostOf(b)});
        auto context = std::make_unique<QObject>();
        ApiClient::sendWithFailover(probed, builder("POST"), responded, context.get(), outcome.callback());
        context.reset();
        // Longer than the 100 ms the probes take, so a POST sent after them would have been seen.
        QTest::qWait(400);
        QCOMPARE(count(a, "POST") + count(b, "POST"), 0);
        QVERIFY(outcome.results.isEmpty());
    }

    void apiSendWithoutApiHosts()
    {
        // The first document names no API host.
        Outcome outcome;
        ApiClient::send(NetworkRequest::get(QUrl(API::Urls::publicUserInfo)), nullptr, outcome.callback());
        // The result may not come from within send here: the hosts are unknown until the
        // configuration has been fetched.
        QVERIFY(outcome.results.isEmpty()); // waits for the configuration
        QTRY_COMPARE_WITH_TIMEOUT(outcome.results.size(), 1, 10000);
        const NetworkResult &result = outcome.results.first();
        QVERIFY(result.error);
        QCOMPARE(result.error->qtErrorCode(), 99);
        QCOMPARE(result.error->message(), QStringLiteral("No endpoints configured"));
        QCOMPARE(result.error->userMessage(), QStringLiteral("Unable to connect to server"));
        // There was no endpoint to send to, and the result has to say so, because requestSent
        // tells whether a call may already have had an effect.
        QVERIFY(!result.requestSent);
        QCOMPARE(configRequests(), 1);

        // The configuration is at hand now: the answer comes before send returns.
        Outcome immediate;
        ApiClient::send(NetworkRequest::get(QUrl(API::Urls::publicUserInfo)), nullptr, immediate.callback());
        QCOMPARE(immediate.results.size(), 1);
        QVERIFY_THROWS_EXCEPTION(NetworkError, ApiClient::sendBlocking(NetworkRequest::get(QUrl(API::Urls::authConfig))));
        // Neither the immediate answer nor the blocking call fetched the configuration again.
        QCOMPARE(configRequests(), 1);

        // Later the configuration host names two panels.
        now += 300000;
        RemoteConfig::instance().refreshIfStale();
        // The tests that follow need both panels in the pool, so this waits until they are there.
        QTRY_COMPARE_WITH_TIMEOUT(RemoteConfig::instance().apiDomainPool().endpoints(),
                                  QStringList({p1->host(), p2->host()}), 10000);
    }

    void apiSendOverPanels_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QJsonObject>("firstAnswer");
        QTest::addColumn<int>("finalStatus");
        QTest::addColumn<bool>("secondTried");
        const QJsonObject body{{"json", QJsonObject{{"code", 200}, {"msg", "success"}}}};
        // The same rules as in failover, now through send with the hosts from the configuration.
        // The second panel answers 200, so a final 200 means that the call got there.
        QTest::newRow("401 is delivered") << QByteArray("GET") << QJsonObject{{"status", 401}} << 401 << false;
        QTest::newRow("500 is delivered") << QByteArray("GET") << QJsonObject{{"status", 500}} << 500 << false;
        QTest::newRow("GET 503 fails over") << QByteArray("GET") << QJsonObject{{"status", 503}} << 200 << true;
        QTest::newRow("GET dropped fails over") << QByteArray("GET") << QJsonObject{{"drop", true}} << 200 << true;
        QTest::newRow("POST 503 is not repeated") << QByteArray("POST") << QJsonObject{{"status", 503}} << 503
                                                  << false;
        QTest::newRow("POST dropped is not repeated") << QByteArray("POST") << QJsonObject{{"drop", true}} << 0
                                                      << false;
    }

    void apiSendOverPanels()
    {
        QFETCH(QByteArray, method);
        QFETCH(QJsonObject, firstAnswer);
        QFETCH(int, finalStatus);
        QFETCH(bool, secondTried);
        const QString path = QStringLiteral("/v1/public/user/info");
        p1->scenario().setDocument({{"routes", QJsonObject{{path, firstAnswer}}}});
        // Makes the first panel preferred and healthy whatever the row before did to it, so the
        // call goes there without a probe.
        RemoteConfig::instance().apiDomainPool().recordSuccess(p1->host());
        // The panel's log runs on across rows, so only the difference counts.
        const int before = attemptsAt(*p2, path);

        Outcome outcome;
        ApiClient::send(NetworkRequest(method, QUrl(API::Urls::publicUserInfo))
                            .setJsonBody("{}")
                            .setHeader("Authorization", "sample-token"),
                        nullptr, outcome.callback());
        QTRY_COMPARE_WITH_TIMEOUT(outcome.results.size(), 1, 10000);
        QCOMPARE(outcome.results.first().httpStatus, finalStatus);
        QCOMPARE(attemptsAt(*p2, path) - before, secondTried ? 1 : 0);
        QCOMPARE(p1->requestLog().last().value("method").toString(), QString::fromLatin1(method));
        QCOMPARE(p1->requestLog().last().value("path").toString(), path);
    }

    void sendBlockingThrowsTheResultsError()
    {
        p1->scenario().setDocument({{"routes", QJsonObject{{"/v1/public/user/info", QJsonObject{{"status", 401}}}}}});
        RemoteConfig::instance().apiDomainPool().recordSuccess(p1->host());
        // The blocking form has no result to inspect: a status such as 401 has to come out as the
        // exception, with the status kept in it.
        try {
            ApiClient::sendBlocking(NetworkRequest::get(QUrl(API::Urls::publicUserInfo)));
            QFAIL("expected a NetworkError");
        } catch (const NetworkError &e) {
            QVERIFY(e.isAuthError());
            QCOMPARE(e.httpStatus(), 401);
        }
    }

    void apiFailureOnEveryHostRefreshesTheConfiguration()
    {
        const QJsonObject gateway{{"routes", QJsonObject{{"/v1/public/user/info", QJsonObject{{"status", 502}}}}}};
        p1->scenario().setDocument(gateway);
        p2->scenario().setDocument(gateway);
        EndpointPool &pool = RemoteConfig::instance().apiDomainPool();
        auto failEverywhere = [&] {
            // Clears the first panel's failure from the round before. The call then starts there,
            // goes on to the second panel and leaves both failed.
            pool.recordSuccess(p1->host());
            Outcome outcome;
            ApiClient::send(NetworkRequest::get(QUrl(API::Urls::publicUserInfo)), nullptr, outcome.callback());
            QTRY_COMPARE_WITH_TIMEOUT(outcome.results.size(), 1, 10000);
            QCOMPARE(outcome.results.first().httpStatus, 502);
            QVERIFY(pool.allFailed());
        };
        const int before = configRequests();
        failEverywhere(); // the last refresh started less than 300 s ago
        // A request that must not come cannot be awaited, so it is given 100 ms to show up.
        QTest::qWait(100);
        QCOMPARE(configRequests(), before);

        // One millisecond short of 300000 since the last refresh began, as the clock has stood
        // still since then. The single millisecond added below reaches the limit.
        now += 299999;
        failEverywhere();
        QTest::qWait(100);
        QCOMPARE(configRequests(), before);

        now += 1;
        failEverywhere();
        QTRY_COMPARE(configRequests(), before + 1);
        // Both hosts fail again, but the refresh just made has restarted the 300 seconds, so
        // repeated failures do not turn into a stream of configuration requests.
        failEverywhere();
        QTest::qWait(100);
        QCOMPARE(configRequests(), before + 1);
    }

    // Last: leaving the event loops from outside ends this run's loops.
    void sendBlockingInterrupted()
    {
        p1->scenario().setDocument(
            {{"routes", QJsonObject{{"/v1/public/user/info", QJsonObject{{"delayMs", 3000}}}}}});
        RemoteConfig::instance().apiDomainPool().recordSuccess(p1->host());
        // Fires while sendBlocking waits in its own event loop, long before the answer due after
        // 3000 ms. The loop then ends without a result, and that must become an error rather than
        // an empty success.
        QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(0); });
        try {
            ApiClient::sendBlocking(NetworkRequest::get(QUrl(API::Urls::publicUserInfo)));
            QFAIL("expected a NetworkError");
        } catch (const NetworkError &e) {
            QCOMPARE(e.message(), QStringLiteral("Request interrupted"));
            QCOMPARE(e.qtErrorCode(), 5);
        }
    }
};

// Network and settings need no GUI, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_apiclient.moc"
