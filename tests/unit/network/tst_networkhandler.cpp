#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest>

#include <memory>

#include "localHttpServer.h"
#include "logCapture.h"
#include "network/networkHandler.h"
#include "network/networkSeams.h"
#include "testProfile.h"

namespace {

using Response = LocalHttpServer::Response;
using Request = LocalHttpServer::Request;

// Collects the results a callback receives.
struct Results
{
    // Kept in arrival order and never deduplicated, so a second callback for the same request
    // shows up as an extra entry.
    QList<NetworkResult> list;
    std::function<void(const NetworkResult &)> callback()
    {
        // The lambda holds a pointer to this object, so a Results must keep its address and
        // outlive the requests it was handed to.
        return [this](const NetworkResult &r) { list.append(r); };
    }
};

const QString diagnosticTag = QStringLiteral("[Network][RequestDiagnostic]: ");

// Returns a list and not just the first match, so that a test can assert that a request logged
// exactly one finish line. Matching on the id keeps out other requests in the same capture, as in
// the tunnel test, which has three.
QList<QJsonObject> finishLines(const LogCapture &capture, const QString &requestId)
{
    QList<QJsonObject> out;
    for (const QJsonObject &line : capture.diagnostics(diagnosticTag)) {
        if (line.value("event").toString() == QLatin1String("request_finished")
            && line.value("requestId").toString() == requestId)
            out.append(line);
    }
    return out;
}

} // namespace

// Tests share one NetworkHandler and two servers, so a change to global state made in one slot is
// visible to the next unless init() undoes it.
class TestNetworkHandler : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    LocalHttpServer loopback; // 127.0.0.1: loopback by the dispatcher's rule
    LocalHttpServer other;    // 127.0.0.2: treated like any remote host
    // Managers handed to the configurer since the last reset. Zero after a request means that it
    // ran on a manager that already existed.
    int configured = 0;
    int systemFlushes = 0;
    int dnsClears = 0;
    // Milliseconds. It has an effect only while routeRecoveryWindowNeverShrinks has its clock
    // installed; init() removes that clock again.
    qint64 fakeNow = 0;

    static NetworkHandler &handler() { return NetworkHandler::instance(); }

    // Spins the event loop until the result is there. On timeout it returns a default-constructed
    // result and does not fail the test, so the caller has to assert on the fields it needs.
    static NetworkResult waitFor(const NetworkRequest &request)
    {
        Results results;
        handler().send(request, nullptr, results.callback());
        // 20 s is well above the 5 s default of QTRY_COMPARE, because the 30 MB bodies go through
        // here.
        if (!QTest::qWaitFor([&] { return !results.list.isEmpty(); }, 20000))
            return {};
        return results.list.first();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(loopback.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        QVERIFY(other.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
        NetworkSeams::setManagerConfigurer([this](QNetworkAccessManager *m) {
            ++configured;
            // Without this a proxy set on the machine could take the requests, and the local
            // servers would never see them.
            m->setProxy(QNetworkProxy::NoProxy);
        });
        // The two DNS hooks only count, so a test can tell how often a flush was asked for without
        // touching the real caches through these lambdas.
        NetworkSeams::setSystemDnsFlusher([this] { ++systemFlushes; });
        NetworkSeams::setApplicationDnsCacheClearer([this] { ++dnsClears; });
    }

    void init()
    {
        // With no handler set a server still answers with success and an empty body, which
        // requestIdsCountFromOneAcrossManagers and connectionHandling rely on.
        loopback.setHandler({});
        other.setHandler({});
        loopback.clear();
        other.clear();
        NetworkSeams::setClock({});
        // Ends a tunnel state left by the previous test, even one that failed halfway. Turning the
        // tunnel off is itself a route change and can clear the DNS cache.
        NetworkHandler::setTunnelActive(false);
        NetworkHandler::startRouteRecovery(0);
        // Has to come last, since the two resets above may bump these counters themselves.
        configured = systemFlushes = dnsClears = 0;
    }

    // Must stay the first test that sends: ids count from 1 for the whole process.
    void requestIdsCountFromOneAcrossManagers()
    {
        Results results;
        handler().send(NetworkRequest::get(loopback.url("/a")), nullptr, results.callback());
        QTRY_COMPARE(results.list.size(), 1);
        handler().send(NetworkRequest::get(other.url("/b")), nullptr, results.callback());
        QTRY_COMPARE(results.list.size(), 2);
        NetworkHandler::setTunnelActive(true); // the next one runs on a fresh manager
        handler().send(NetworkRequest::get(other.url("/c")), nullptr, results.callback());
        QTRY_COMPARE(results.list.size(), 3);
        // The third request ran on a different manager and still got 3, so the counter belongs to
        // the process and not to a manager.
        QCOMPARE(results.list[0].requestId, QStringLiteral("1"));
        QCOMPARE(results.list[1].requestId, QStringLiteral("2"));
        QCOMPARE(results.list[2].requestId, QStringLiteral("3"));
        QVERIFY(results.list[2].ok());
        QCOMPARE(results.list[2].body, QByteArray());
    }

    void successCarriesBodyAndDiagnostics()
    {
        // Created before the request is sent, otherwise the start line would be missed and the
        // count of two below would be wrong.
        LogCapture capture;
        loopback.setHandler([](const Request &) { return Response{200, {}, "hello"}; });
        Results results;
        handler().send(NetworkRequest::get(loopback.url("/ok?q=1")).setAttemptTimeout(5000), nullptr,
                       results.callback());
        QTRY_COMPARE(results.list.size(), 1);
        // Refers to an element inside the list, so it is good only until another callback appends
        // and the list may reallocate.
        const NetworkResult &r = results.list[0];
        QVERIFY(r.ok());
        QCOMPARE(r.httpStatus, 200);
        QCOMPARE(r.body, QByteArray("hello"));
        QVERIFY(r.requestSent);

        const QList<QJsonObject> lines = capture.diagnostics(diagnosticTag);
        QCOMPARE(lines.size(), 2);
        const QJsonObject start = lines[0];
        QCOMPARE(start.value("event").toString(), QStringLiteral("request_start"));
        QCOMPARE(start.value("requestId").toString(), r.requestId);
        QCOMPARE(start.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(start.value("url").toString(), loopback.url("/ok?q=1").toString());
        // Only the attempt timeout was set on this request, so 15000 is the default transfer
        // timeout.
        QCOMPARE(start.value("transferTimeoutMs").toInt(), 15000);
        QCOMPARE(start.value("attemptTimeoutMs").toInt(), 5000);
        // True for send(); sendBlocking() logs false here, which the last test checks.
        QCOMPARE(start.value("asynchronous").toBool(), true);
        QCOMPARE(start.value("tunnelActive").toBool(), false);
        QCOMPARE(start.value("routeRecovery").toBool(), false);
        const QJsonObject finish = lines[1];
        QCOMPARE(finish.value("event").toString(), QStringLiteral("request_finished"));
        QCOMPARE(finish.value("outcome").toString(), QStringLiteral("success"));
        QCOMPARE(finish.value("layer").toString(), QStringLiteral("transport"));
        QCOMPARE(finish.value("termination").toString(), QStringLiteral("completed"));
        QCOMPARE(finish.value("httpStatus").toInt(), 200);
        QCOMPARE(finish.value("consumerAlive").toBool(), true);
        // On success the key is missing altogether, not present with an empty text.
        QVERIFY(!finish.contains("error"));
    }

    void notFoundIsAFailureWithoutBody()
    {
        LogCapture capture;
        loopback.setHandler([](const Request &) { return Response{404, {}, "missing"}; });
        Results results;
        handler().send(NetworkRequest::get(loopback.url("/nope")), nullptr, results.callback());
        QTRY_COMPARE(results.list.size(), 1);
        const NetworkResult &r = results.list[0];
        QVERIFY(!r.ok());
        QCOMPARE(r.httpStatus, 404);
        // The server did send "missing", but the body of a failed reply is not handed on.
        QVERIFY(r.body.isEmpty());
        // The status is repeated in the error because sendBlocking() throws just the NetworkError,
        // and its caller has no NetworkResult to read.
        QCOMPARE(r.error->httpStatus(), 404);
        QCOMPARE(r.error->qtErrorCode(), int(QNetworkReply::ContentNotFoundError));
        QVERIFY(r.requestSent);
        const QList<QJsonObject> finish = finishLines(capture, r.requestId);
        QCOMPARE(finish.size(), 1);
        QCOMPARE(finish[0].value("outcome").toString(), QStringLiteral("failure"));
        QCOMPARE(finish[0].value("termination").toString(), QStringLiteral("http_error"));
        QCOMPARE(finish[0].value("qtErrorCode").toInt(), int(QNetworkReply::ContentNotFoundError));
        QVERIFY(!finish[0].value("error").toString().isEmpty());
    }

    void attemptDeadlineCallsBackOnce()
    {
        LogCapture capture;
        // The false in the fourth field keeps the reply from completing, so the deadline is what
        // has to end this request.
        other.setHandler([](const Request &) { return Response{200, {}, {}, false}; });
        Results results;
        QElapsedTimer timer;
        timer.start();
        handler().send(NetworkRequest::get(other.url("/hang")).setAttemptTimeout(300), nullptr, results.callback());
        QTRY_COMPARE(results.list.size(), 1);
        const qint64 elapsed = timer.elapsed();
        // The lower bound gives the 300 ms timer 10 ms of slack. The upper bound stays far below
        // the default transfer timeout of 15000 ms, so passing shows that the attempt timeout
        // fired.
        QVERIFY2(elapsed >= 290 && elapsed < 5000, qPrintable(QString::number(elapsed)));
        const NetworkResult &r = results.list[0];
        // Qt reports an aborted reply with this one code whatever led to the abort. A route change
        // gives the same code, so the termination reason is what tells the two apart.
        QCOMPARE(r.error->qtErrorCode(), int(QNetworkReply::OperationCanceledError));
        QCOMPARE(r.error->terminationReason(), QStringLiteral("attempt_deadline_exceeded"));
        QVERIFY(r.error->isTimeout());
        QVERIFY(r.requestSent); // the server had the request
        // Leaves time for a second callback, such as one from the reply finishing after its abort,
        // before the count is checked again.
        QTest::qWait(200);
        QCOMPARE(results.list.size(), 1);
        const QList<QJsonObject> finish = finishLines(capture, r.requestId);
        QCOMPARE(finish.size(), 1);
        QCOMPARE(finish[0].value("termination").toString(), QStringLiteral("attempt_deadline_exceeded"));
        // The literal is the numeric value of OperationCanceledError, so the log is checked
        // against the plain number as well as the enum.
        QCOMPARE(finish[0].value("qtErrorCode").toInt(), 5);
    }

    // However slowly the bytes arrive, an attempt ends at its deadline: the attempt timeout
    // when one is set, else the transfer timeout, which a trickle would otherwise keep resetting.
    void tricklingReplyEndsAtItsDeadline_data()
    {
        QTest::addColumn<int>("attemptTimeoutMs");
        QTest::addColumn<int>("transferTimeoutMs");
        QTest::addColumn<int>("deadlineMs");
        // An attempt timeout of 0 means none is set. Bytes come 100 ms apart, well inside 800 ms,
        // so a pure inactivity timer would not fire here.
        QTest::newRow("transfer timeout bounds the attempt") << 0 << 800 << 800;
        QTest::newRow("attempt timeout") << 600 << 15000 << 600;
    }
    void tricklingReplyEndsAtItsDeadline()
    {
        QFETCH(int, attemptTimeoutMs);
        QFETCH(int, transferTimeoutMs);
        QFETCH(int, deadlineMs);
        other.setHandler([](const Request &) {
            Response response{200, {}, QByteArray(200, 'x')};
            response.trickleMs = 100; // 20 s for the whole body
            return response;
        });
        Results results;
        QElapsedTimer timer;
        timer.start();
        handler().send(NetworkRequest::get(other.url("/slow"))
                           .setTransferTimeout(transferTimeoutMs)
                           .setAttemptTimeout(attemptTimeoutMs),
                       nullptr, results.callback());
        // Longer than the latest end accepted below (800 + 4000 = 4800 ms), so a late finish is
        // reported with its elapsed time and not as a bare wait failure.
        QTRY_COMPARE_WITH_TIMEOUT(results.list.size(), 1, 8000);
        const qint64 elapsed = timer.elapsed();
        // For the 800 ms row this accepts 790 up to 4799 ms, far short of the 20 s the full body
        // takes.
        QVERIFY2(elapsed >= deadlineMs - 10 && elapsed < deadlineMs + 4000, qPrintable(QString::number(elapsed)));
        const NetworkResult &r = results.list[0];
        QVERIFY(!r.ok());
        QCOMPARE(r.error->terminationReason(), QStringLiteral("attempt_deadline_exceeded"));
        QVERIFY(r.error->isTimeout());
    }

    // A reply is read only up to a bound: past it the read stops and the request fails with
    // its own error, whatever the status and whether or not the length is announced.
    void oversizedRepliesFail_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<qint64>("bound"); // 0: the default
        constexpr qint64 mb = 1000 * 1000;
        // The casts on the small numbers are needed: QtTest checks a value's type against its
        // column, and a plain int does not match qint64.
        QTest::newRow("30 MB reply") << 200 << 30 * mb << false << qint64(0);
        // The size failure wins over the HTTP error: the reason must be response_too_large
        // although the status is 400.
        QTest::newRow("30 MB error reply") << 400 << 30 * mb << false << qint64(0);
        QTest::newRow("30 MB reply without a length") << 200 << 30 * mb << true << qint64(0);
        QTest::newRow("above the request's own bound") << 200 << qint64(5000) << false << qint64(4096);
    }
    void oversizedRepliesFail()
    {
        QFETCH(int, status);
        QFETCH(qint64, bodyBytes);
        QFETCH(bool, chunked);
        QFETCH(qint64, bound);
        const QByteArray text(bodyBytes, 'x');
        QByteArray body = text;
        QList<QPair<QByteArray, QByteArray>> headers;
        if (chunked) {
            headers.append(qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked")));
            // A single chunk: its size in hex, the data, then the zero-length chunk that ends the
            // body. For 30000000 bytes the size line reads 1c9c380.
            body = QByteArray::number(text.size(), 16) + "\r\n" + text + "\r\n0\r\n\r\n";
        }
        // Captured by value because the handler stays installed after this function returns, until
        // init() replaces it. QByteArray shares its data, so the capture does not copy 30 MB.
        loopback.setHandler([status, headers, body](const Request &) { return Response{status, headers, body}; });
        LogCapture capture;
        NetworkRequest request = NetworkRequest::get(loopback.url("/big"));
        // Zero in the table means that the setter is not called and the default bound applies.
        if (bound > 0)
            request.setMaxResponseBytes(bound);
        const NetworkResult r = waitFor(request);
        QVERIFY(!r.ok());
        QVERIFY(r.body.isEmpty());
        // The headers were read before the body passed the bound, so the status is still reported.
        QCOMPARE(r.httpStatus, status);
        QCOMPARE(r.error->terminationReason(), QStringLiteral("response_too_large"));
        QCOMPARE(r.error->message(), QStringLiteral("Response too large"));
        QCOMPARE(r.error->userMessage(), QStringLiteral("Response too large"));
        QVERIFY(!r.error->isTimeout());
        const QList<QJsonObject> finish = finishLines(capture, r.requestId);
        QCOMPARE(finish.size(), 1);
        QCOMPARE(finish[0].value("termination").toString(), QStringLiteral("response_too_large"));
    }

    // The bound is inclusive: 4096 bytes against a bound of 4096 succeed, while the 5000 bytes in
    // the table above fail.
    void replyAtTheBoundIsRead()
    {
        loopback.setHandler([](const Request &) { return Response{200, {}, QByteArray(4096, 'y')}; });
        const NetworkResult r = waitFor(NetworkRequest::get(loopback.url("/fits")).setMaxResponseBytes(4096));
        QVERIFY2(r.ok(), r.error ? r.error->what() : "");
        QCOMPARE(r.body, QByteArray(4096, 'y'));
    }

    void destroyedContextGetsNoCallback_data()
    {
        QTest::addColumn<bool>("tunnel");
        QTest::addColumn<QString>("termination");
        // The shared manager outlives the context, so the request runs to its normal end and just
        // has nobody to call.
        QTest::newRow("shared manager") << false << "completed";
        // On a fresh manager the context owned the manager's last reference: the request goes with it.
        QTest::newRow("fresh manager") << true << "reply_destroyed_before_finished";
    }
    void destroyedContextGetsNoCallback()
    {
        QFETCH(bool, tunnel);
        QFETCH(QString, termination);
        LogCapture capture;
        NetworkHandler::setTunnelActive(tunnel);
        other.setHandler([](const Request &) {
            Response r{200, {}, "late"};
            // The delay leaves a gap in which the context can be destroyed while the reply is
            // still pending.
            r.delayMs = 300;
            return r;
        });
        auto context = std::make_unique<QObject>();
        int calls = 0;
        handler().send(NetworkRequest::get(other.url("/slow")), context.get(),
                       [&calls](const NetworkResult &) { ++calls; });
        // Destroying the context before the request has reached the server would test a different
        // case from one in flight.
        QTRY_COMPARE(other.requests().size(), 1);
        context.reset();

        QString requestId;
        // The id normally comes with the result, but no callback runs here, so it is taken from
        // the finish line in the log.
        QTRY_VERIFY([&] {
            for (const QJsonObject &line : capture.diagnostics(diagnosticTag)) {
                if (line.value("event").toString() == QLatin1String("request_finished")) {
                    requestId = line.value("requestId").toString();
                    return true;
                }
            }
            return false;
        }());
        // Longer than the server's 300 ms delay, so a reply that still got through would have been
        // counted by now.
        QTest::qWait(400);
        QCOMPARE(calls, 0);
        const QList<QJsonObject> finish = finishLines(capture, requestId);
        QCOMPARE(finish.size(), 1);
        QCOMPARE(finish[0].value("consumerAlive").toBool(), false);
        QCOMPARE(finish[0].value("termination").toString(), termination);
    }

    void tunnelChangeAbortsTrackedRepliesOnce()
    {
        LogCapture capture;
        other.setHandler([](const Request &) { return Response{200, {}, {}, false}; });
        loopback.setHandler([](const Request &) {
            Response r{200, {}, "local"};
            // Keeps the loopback request in flight while the tunnel state flips; an instant answer
            // would prove nothing about it being left alone.
            r.delayMs = 200;
            return r;
        });
        Results remote;
        Results local;
        handler().send(NetworkRequest::get(other.url("/hang")), nullptr, remote.callback());
        handler().send(NetworkRequest::get(loopback.url("/slow")), nullptr, local.callback());
        // Both requests must be at their servers before the switch, so that the abort meets
        // replies in progress.
        QTRY_COMPARE(other.requests().size(), 1);
        QTRY_COMPARE(loopback.requests().size(), 1);

        NetworkHandler::setTunnelActive(true);
        // Clearing the DNS cache happens inside setTunnelActive(), unlike the abort, which needs
        // the event loop.
        QCOMPARE(dnsClears, 1);
        QCOMPARE(remote.list.size(), 0); // the abort is queued, never inside the caller
        QTRY_COMPARE(remote.list.size(), 1);
        QCOMPARE(remote.list[0].error->qtErrorCode(), int(QNetworkReply::OperationCanceledError));
        QCOMPARE(remote.list[0].error->terminationReason(), QStringLiteral("route_changed"));
        QTRY_COMPARE(local.list.size(), 1);
        QVERIFY(local.list[0].ok()); // loopback replies are never tracked
        QCOMPARE(local.list[0].body, QByteArray("local"));

        // A repeated state is no change: the reply started under the tunnel survives it.
        handler().send(NetworkRequest::get(other.url("/hang")), nullptr, remote.callback());
        QTRY_COMPARE(other.requests().size(), 2);
        NetworkHandler::setTunnelActive(true);
        // An abort would be queued, so the loop has to run for a while before its absence means
        // something.
        QTest::qWait(200);
        QCOMPARE(remote.list.size(), 1);
        QCOMPARE(dnsClears, 1);

        // Switching off is a route change too: it aborts the reply started under the tunnel and
        // clears the DNS cache a second time.
        NetworkHandler::setTunnelActive(false);
        QTRY_COMPARE(remote.list.size(), 2);
        QCOMPARE(remote.list[1].error->terminationReason(), QStringLiteral("route_changed"));
        QCOMPARE(dnsClears, 2);
        QTest::qWait(100);
        QCOMPARE(remote.list.size(), 2);
        // value(0) gives an empty object if no finish line was logged, so the comparison fails
        // where an index would run out of range.
        QCOMPARE(finishLines(capture, remote.list[1].requestId).value(0).value("termination").toString(),
                 QStringLiteral("route_changed"));
    }

    // In this table fresh means a new manager per request, and close means that the request
    // carries "Connection: close". Loopback requests keep the shared manager in all rows, but
    // during a tunnel or recovery they still ask for the connection to be closed.
    void connectionHandling_data()
    {
        QTest::addColumn<bool>("tunnel");
        QTest::addColumn<bool>("recovery");
        QTest::addColumn<bool>("remoteHost");
        QTest::addColumn<bool>("fresh");
        QTest::addColumn<bool>("close");
        QTest::addColumn<int>("flushes");
        QTest::newRow("idle, remote host") << false << false << true << false << false << 0;
        QTest::newRow("idle, loopback") << false << false << false << false << false << 0;
        // Under a tunnel the system DNS is flushed for both remote requests, hence 2. In the
        // recovery rows the flush belongs to startRouteRecovery(), before the counters are zeroed,
        // hence 0.
        QTest::newRow("tunnel, remote host") << true << false << true << true << true << 2;
        QTest::newRow("tunnel, loopback") << true << false << false << false << true << 0;
        QTest::newRow("recovery, remote host") << false << true << true << true << true << 0;
        QTest::newRow("recovery, loopback") << false << true << false << false << true << 0;
    }
    void connectionHandling()
    {
        QFETCH(bool, tunnel);
        QFETCH(bool, recovery);
        QFETCH(bool, remoteHost);
        QFETCH(bool, fresh);
        QFETCH(bool, close);
        NetworkHandler::setTunnelActive(tunnel);
        if (recovery)
            NetworkHandler::startRouteRecovery(75000);
        // The setup above has side effects of its own, such as the flush when recovery starts, and
        // these must not count as the requests' work.
        systemFlushes = configured = 0;

        LocalHttpServer &server = remoteHost ? other : loopback;
        Results results;
        // Two requests, one after the other, because reuse of a manager or a connection can be
        // seen only on the second.
        for (int i = 0; i < 2; ++i) {
            handler().send(NetworkRequest::get(server.url("/n")), nullptr, results.callback());
            QTRY_COMPARE(results.list.size(), i + 1);
            QVERIFY(results.list[i].ok());
        }
        QCOMPARE(server.requests().size(), 2);
        // A missing header reads as an empty value and so counts as not closing, the same as
        // keep-alive.
        for (const Request &r : server.requests())
            QCOMPARE(r.headers.value("connection").compare("close", Qt::CaseInsensitive) == 0, close);
        // Two remote requests on managers of their own give 2. The shared manager already exists
        // and is not configured again, which gives 0.
        QCOMPARE(configured, fresh ? 2 : 0);
        QTEST(systemFlushes, "flushes");
        // The shared manager keeps its connection alive; otherwise every request opens its own.
        QCOMPARE(server.requests()[0].connection == server.requests()[1].connection, !close);
    }

    void routeRecoveryWindowNeverShrinks()
    {
        fakeNow = 1'700'000'000'000;
        NetworkSeams::setClock([this] { return fakeNow; });
        QVERIFY(!NetworkHandler::routeRecoveryActive());

        NetworkHandler::startRouteRecovery(75000);
        QCOMPARE(systemFlushes, 1);
        QCOMPARE(dnsClears, 1);
        QVERIFY(NetworkHandler::routeRecoveryActive());
        fakeNow += 10000;
        // The first window ends at start + 75000. This call comes at start + 10000 and would end
        // at start + 15000, so it must be ignored.
        NetworkHandler::startRouteRecovery(5000); // shorter: the first window stays
        // Now start + 74999, the last millisecond inside the window. One more reaches the deadline
        // itself, which already counts as over.
        fakeNow += 64999;
        QVERIFY(NetworkHandler::routeRecoveryActive());
        fakeNow += 1;
        // This query also changes state: finding the deadline passed, it drops it, which is what
        // the step back in time below shows.
        QVERIFY(!NetworkHandler::routeRecoveryActive());
        fakeNow -= 1000; // the passed deadline was cleared, not just compared
        QVERIFY(!NetworkHandler::routeRecoveryActive());

        NetworkHandler::startRouteRecovery(75000);
        NetworkHandler::startRouteRecovery(90000); // longer: extends
        // Past the 75000 ms window and 1 ms short of the 90000 ms one, so it is active only if the
        // second call extended the window.
        fakeNow += 89999;
        QVERIFY(NetworkHandler::routeRecoveryActive());
        NetworkHandler::startRouteRecovery(0); // below 1 ends the window
        QVERIFY(!NetworkHandler::routeRecoveryActive());
    }

    // requestSent tells whether the request got out, not whether it was answered: a connection
    // closed without a reply still counts as sent, a refused one does not. An empty body must not
    // blur the two cases.
    void requestSent_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("sent");
        QTest::newRow("POST, empty body, closed unanswered") << QByteArray("POST") << QByteArray() << false << true;
        QTest::newRow("DELETE, empty body, closed unanswered") << QByteArray("DELETE") << QByteArray() << false << true;
        QTest::newRow("POST, empty body, refused") << QByteArray("POST") << QByteArray() << true << false;
        QTest::newRow("GET, refused") << QByteArray("GET") << QByteArray() << true << false;
        QTest::newRow("POST with body, refused") << QByteArray("POST") << QByteArray("{}") << true << false;
    }
    void requestSent()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        QFETCH(bool, refused);
        QUrl url = loopback.url("/drop");
        if (refused) {
            QTcpServer probe;
            // Listening without a port number lets the system pick a free one, which gives a port
            // that the server under test is not using.
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            url.setPort(probe.serverPort());
            probe.close(); // nothing listens there now
        } else {
            loopback.setHandler([](const Request &) {
                Response r;
                r.closeWithoutAnswer = true;
                return r;
            });
        }
        Results results;
        handler().send(NetworkRequest(method, url).setBody(body, body.isEmpty() ? "" : "application/json"), nullptr,
                       results.callback());
        QTRY_COMPARE(results.list.size(), 1);
        const NetworkResult &r = results.list[0];
        QVERIFY(r.error.has_value());
        if (refused)
            QCOMPARE(r.error->qtErrorCode(), int(QNetworkReply::ConnectionRefusedError));
        // QTEST compares with the named column of the current row, so "sent" needs no QFETCH.
        QTEST(r.requestSent, "sent");
    }

    // Failure takes another path than in send(): a 404 is thrown as a NetworkError, where send()
    // would pass a result holding the error to its callback.
    void sendBlockingReturnsOrThrows()
    {
        loopback.setHandler([](const Request &req) {
            return req.target == "/ok" ? Response{200, {}, "fine"} : Response{404, {}, "missing"};
        });
        const NetworkResult r = handler().sendBlocking(NetworkRequest::get(loopback.url("/ok")));
        QCOMPARE(r.body, QByteArray("fine"));
        try {
            handler().sendBlocking(NetworkRequest::get(loopback.url("/other")));
            QFAIL("expected a NetworkError");
        } catch (const NetworkError &e) {
            QCOMPARE(e.httpStatus(), 404);
        }
    }

    // Last on purpose: once the application has been told to quit, no later event loop runs.
    void sendBlockingInterruptedByQuit()
    {
        LogCapture capture;
        loopback.setHandler([](const Request &) { return Response{200, {}, {}, false}; });
        // exit() rather than quit(): quit() is ignored while no main loop runs, as in a test.
        QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(0); });
        try {
            // The reply never completes and the timeout is far beyond the 100 ms timer, so the
            // exit is what ends the wait. A timeout would not give the "Request interrupted"
            // message checked below.
            handler().sendBlocking(NetworkRequest::get(loopback.url("/hang")).setTransferTimeout(5000));
            QFAIL("expected a NetworkError");
        } catch (const NetworkError &e) {
            QCOMPARE(e.message(), QStringLiteral("Request interrupted"));
            QCOMPARE(e.qtErrorCode(), 5);
            QCOMPARE(e.httpStatus(), 0);
            // An interruption is classed as a timeout and carries the cancel code with no HTTP
            // status, so callers that need to tell them apart must look beyond isTimeout().
            QVERIFY(e.isTimeout());
        }
        // The default of true makes a missing log line or field fail the comparison, where a
        // default of false would let it pass unnoticed.
        QCOMPARE(capture.diagnostics(diagnosticTag).value(0).value("asynchronous").toBool(true), false);
    }
};

// Sets up a QCoreApplication without a GUI, enough for sockets and timers. The moc include after
// it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestNetworkHandler)
#include "tst_networkhandler.moc"
