/*
 * Runs SubscriptionPresentation against an in-process development panel and checks when it fetches
 * its plan document, what it keeps and when it asks again. A test builds a scenario as JSON,
 * starts a Run from it, triggers ensureLoaded() and waits until captured log lines show the
 * outcome. It then compares three views: the client's log, the requests the panel received, and
 * the revision, data and change signals of the presentation. Network waits use real time, while
 * the retry delay follows a counter the tests move by hand.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "devPanelFixture.h"
#include "logCapture.h"
#include "network/elapsedClock.h"
#include "network/remoteConfig.h"
#include "presentationDocuments.h"
#include "subscription/subscriptionPresentation.h"
#include "testProfile.h"

namespace {

// Both texts stop right after "requestId=", so a test can count them as they are for any request,
// or append an id to tie a line to one request.
const QString appliedLine = QStringLiteral("[SubscriptionPresentation]: applied, requestId=");
const QString failedLine =
    QStringLiteral("[SubscriptionPresentation]: fetch failed, retaining available presentation, requestId=");
const QString planPath = QStringLiteral("/plan-groups.json");

// A valid document without an svip group. As full() has one, an empty svip label shows that the
// data of full() is gone.
const QByteArray kOtherDocument = R"({"groups":{"standard":{"order":1,"name":{"en":"Standard"}}}})";

// Sends the body as it is written, so it can carry JSON that is malformed or has duplicate keys.
QJsonObject text(const QByteArray &body)
{
    return {{"body", QString::fromUtf8(body)}};
}

// Parses the body first, so it suits valid documents only: input that isn't a JSON object would
// silently become an empty one.
QJsonObject document(const QByteArray &body)
{
    return {{"json", QJsonDocument::fromJson(body).object()}};
}

// A panel whose remote configuration names the given plan paths, each answered as given.
QJsonObject panelServingPaths(const QList<QPair<QString, QJsonValue>> &plans)
{
    QJsonArray urls;
    QJsonObject routes;
    // For "/plan-a.json" this adds the URL "${ORIGIN}/plan-a.json" and the route "GET
    // /plan-a.json". URLs keep the order of the list, but routes are keyed, so a repeated path
    // would keep only its last answer.
    for (const auto &[path, answers] : plans) {
        urls.append("${ORIGIN}" + path);
        routes.insert("GET " + path, answers);
    }
    return {{"remoteConfig", QJsonObject{{"subscription_plan_url", urls}}}, {"routes", routes}};
}

// The answers may be a single object or an array, whose entries answer successive requests in
// turn.
QJsonObject panelServing(const QJsonValue &answers)
{
    return panelServingPaths({{planPath, answers}});
}

// Messages carry the time and source location before the text.
int lines(const LogCapture &capture, const QString &text)
{
    int n = 0;
    for (const QString &message : capture.messages())
        n += message.contains(": " + text) ? 1 : 0;
    return n;
}

// Counts both outcomes, so a wait on it ends as soon as a fetch fails instead of running into its
// timeout. Follow it with lines() to learn which outcome it was.
int completions(const LogCapture &capture)
{
    return lines(capture, appliedLine) + lines(capture, failedLine);
}

// Requests the client started towards a path; logged synchronously when a request starts.
QList<QJsonObject> started(const LogCapture &capture, const QString &path, const QString &event = "request_start")
{
    QList<QJsonObject> out;
    for (const QJsonObject &entry : capture.diagnostics("[Network][RequestDiagnostic]: ")) {
        // Only the path of the URL is compared, so the panel's host and port don't matter.
        if (entry.value("event").toString() == event && QUrl(entry.value("url").toString()).path() == path)
            out.append(entry);
    }
    return out;
}

// What reached the panel, which can be more than started() reports for the client, for example
// when Qt resends after a dropped connection.
QList<QJsonObject> received(const DevPanelServer &panel, const QString &path)
{
    QList<QJsonObject> out;
    for (const QJsonObject &entry : panel.requestLog()) {
        if (entry.value("path").toString() == path)
            out.append(entry);
    }
    return out;
}

// One development panel, a remote configuration that reaches only it, and a presentation.
struct Run
{
    // Members are destroyed in reverse order: the presentation goes before the configuration it
    // was built on, and the panel goes last. Keep this order.
    std::unique_ptr<DevPanelServer> panel;
    std::unique_ptr<RemoteConfig> config;
    std::unique_ptr<SubscriptionPresentation> presentation;

    bool start(const QJsonObject &scenario)
    {
        panel = DevPanelFixture::startInProcess(scenario);
        if (!panel)
            return false;
        // Set before RemoteConfig is created, so the panel is its domain from the start. The
        // variable belongs to the whole process and stays set until a later start() overwrites it.
        qputenv("QUMO_CONFIG_DOMAINS", panel->host().toUtf8());
        config = std::make_unique<RemoteConfig>();
        presentation = std::make_unique<SubscriptionPresentation>(*config);
        return true;
    }

    // The remote configuration applied before the presentation exists.
    bool startConfigured(const QJsonObject &scenario)
    {
        panel = DevPanelFixture::startInProcess(scenario);
        if (!panel)
            return false;
        config = DevPanelFixture::appliedRemoteConfig(*panel);
        // Without plan URLs no fetch would begin, so the setup fails here rather than in a later
        // timeout.
        if (!config || config->subplanUrlPool().endpoints().isEmpty())
            return false;
        presentation = std::make_unique<SubscriptionPresentation>(*config);
        return true;
    }

    // Configured, with a fetch under way whose document is answered only after delayMs.
    bool startSlowFetch(int delayMs)
    {
        QJsonObject slow = document(PresentationDocuments::full());
        slow.insert("delayMs", delayMs);
        if (!startConfigured(panelServing(slow)))
            return false;
        presentation->ensureLoaded();
        // Returns once the panel has logged the request, while its answer is still held back. The
        // caller has roughly delayMs left to act before the reply comes.
        return QTest::qWaitFor([&] { return received(*panel, planPath).size() == 1; }, 10000);
    }
};

} // namespace

class TestSubscriptionPresentationFetch : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    // Milliseconds, shared by all tests and only ever increased. Nothing resets it between tests;
    // each Run has a new presentation, so only differences within a test count.
    qint64 now = 7000000;

private slots:
    void initTestCase()
    {
        QVERIFY(!DevPanelFixture::certificateDir().isEmpty());
        QVERIFY(!PresentationDocuments::full().isEmpty());
        // The source reads the member on each call, so adding to now takes effect at once.
        ElapsedClock::setSource([this] { return now; });
    }

    // The source captures this test object, so it must be removed before the object is gone.
    void cleanupTestCase() { ElapsedClock::setSource({}); }

    // Start-up order: the call comes before any remote configuration, waits for it, fetches
    // once and keeps the document for the rest of the run.
    void appliedOnce()
    {
        // Created before the Run so that it catches the first request, and therefore also
        // destroyed after it.
        LogCapture capture;
        Run run;
        QVERIFY(run.start(panelServing(document(PresentationDocuments::full()))));
        QSignalSpy changes(run.presentation.get(), &SubscriptionPresentation::changed);

        run.presentation->ensureLoaded();
        // The second call comes while the first is still waiting for the configuration. The single
        // request checked below shows that the two calls share one fetch.
        run.presentation->ensureLoaded();
        QVERIFY(QTest::qWaitFor([&] { return completions(capture) == 1; }, 10000));
        QCOMPARE(run.presentation->revision(), 1);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(run.presentation->group("group:svip", "en").value("label").toString(), QString("SVIP"));

        const QList<QJsonObject> requests = received(*run.panel, planPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().value("method").toString(), QString("GET"));
        QCOMPARE(DevPanelServer::requestHeader(requests.first(), "Accept"), QString("application/json"));
        const QList<QJsonObject> starts = started(capture, planPath);
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts.first().value("transferTimeoutMs").toInt(), 10000);
        QCOMPARE(starts.first().value("attemptTimeoutMs").toInt(), 10000);
        QCOMPARE(lines(capture, appliedLine + starts.first().value("requestId").toString()), 1);
        QCOMPARE(received(*run.panel, "/qumo.json").size(), 1);

        // One hour, 120 times the 30 s retry delay: a document that was applied doesn't expire.
        now += 3600000;
        run.presentation->ensureLoaded();
        // Can be checked without waiting, because a new request would already be in the log when
        // ensureLoaded() returns.
        QCOMPARE(started(capture, planPath).size(), 1);
        QCOMPARE(changes.size(), 1);
    }

    // Whatever is wrong with the reply, the held document stays and nothing is asked again
    // until 30 s have passed.
    void rejectedReply_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        for (const PresentationDocuments::Named &row : PresentationDocuments::rejected())
            QTest::newRow(row.name) << text(row.body);
        // The body is a valid document, so only the status can be the reason for refusing it.
        QTest::newRow("HTTP 500") << QJsonObject{{"status", 500}, {"json", document(kOtherDocument).value("json")}};
        QTest::newRow("HTTP 404") << QJsonObject{{"status", 404}, {"body", "{}"}};
        QTest::newRow("connection dropped") << QJsonObject{{"drop", true}};
    }

    void rejectedReply()
    {
        QFETCH(QJsonObject, answer);
        LogCapture capture;
        Run run;
        QVERIFY(run.startConfigured(panelServing(answer)));
        // Gives the presentation something to lose and brings it to revision 1. It doesn't count
        // as a fetch: ensureLoaded() below still sends a request.
        QVERIFY(run.presentation->applyDocument(PresentationDocuments::full()));
        const QVariantMap held = run.presentation->plan("", "12", "", "zh");
        QVERIFY(!held.isEmpty());
        // Attached after applyDocument(), whose own change would otherwise be counted.
        QSignalSpy changes(run.presentation.get(), &SubscriptionPresentation::changed);

        run.presentation->ensureLoaded();
        QVERIFY(QTest::qWaitFor([&] { return completions(capture) == 1; }, 10000));
        QCOMPARE(lines(capture, failedLine), 1);
        QCOMPARE(run.presentation->revision(), 1);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(run.presentation->plan("", "12", "", "zh"), held);
        // One request of the client (Qt itself may resend on a dropped connection).
        QCOMPARE(started(capture, planPath).size(), 1);

        // The counter hasn't moved since the failure, so this is 1 ms short of the 30000 ms delay.
        now += 29999;
        run.presentation->ensureLoaded();
        QCOMPARE(started(capture, planPath).size(), 1);
    }

    void retryAfterThirtySeconds()
    {
        LogCapture capture;
        Run run;
        // The first answer is refused because order is the string "1" instead of a number; the
        // second is valid.
        QVERIFY(run.startConfigured(panelServing(
            QJsonArray{text("{\"groups\":{\"a\":{\"order\":\"1\"}}}"), document(PresentationDocuments::full())})));

        run.presentation->ensureLoaded();
        QVERIFY(QTest::qWaitFor([&] { return completions(capture) == 1; }, 10000));
        QCOMPARE(run.presentation->revision(), 0);

        now += 29999;
        run.presentation->ensureLoaded();
        QCOMPARE(started(capture, planPath).size(), 1);
        // Reaches exactly 30000 ms, which is already enough for a new attempt. The delay applied
        // although no document was held.
        now += 1;
        run.presentation->ensureLoaded();
        QCOMPARE(started(capture, planPath).size(), 2);
        QVERIFY(QTest::qWaitFor([&] { return completions(capture) == 2; }, 10000));
        QCOMPARE(lines(capture, appliedLine), 1);
        QCOMPARE(run.presentation->revision(), 1);
        QCOMPARE(received(*run.panel, planPath).size(), 2);
    }

    // New plan URLs: the old data goes at once (one change), then the new document comes.
    void urlSetChanged()
    {
        LogCapture capture;
        Run run;
        QVERIFY(run.start(panelServing(document(PresentationDocuments::full()))));
        run.presentation->ensureLoaded();
        QVERIFY(QTest::qWaitFor([&] { return lines(capture, appliedLine) == 1; }, 10000));
        QCOMPARE(run.presentation->revision(), 1);

        QStringList seen;
        // Records revision, svip label and standard label from inside the signal, so the data must
        // already be in place when changed is emitted. "2::" means revision 2 with both labels
        // empty; "3::Standard" is the new document.
        connect(run.presentation.get(), &SubscriptionPresentation::changed, this, [&] {
            seen.append(QString::number(run.presentation->revision()) + ":"
                        + run.presentation->group("svip", "en").value("label").toString() + ":"
                        + run.presentation->group("standard", "en").value("label").toString());
        });
        // The panel must have the new scenario before refresh() asks for it.
        run.panel->scenario().setDocument(panelServingPaths({{"/plan-groups-b.json", document(kOtherDocument)}}));
        run.config->refresh();
        QVERIFY(QTest::qWaitFor([&] { return lines(capture, appliedLine) == 2; }, 10000));
        QCOMPARE(seen, (QStringList{"2::", "3::Standard"}));
        QCOMPARE(received(*run.panel, "/plan-groups-b.json").size(), 1);
        QCOMPARE(received(*run.panel, planPath).size(), 1);
    }

    // A reply for the URLs of before is dropped, without a log line.
    void staleReplyDropped()
    {
        LogCapture capture;
        Run run;
        // The 300 ms must outlast the refresh below. If the first reply came before the new URLs
        // applied, it would be accepted and the revision would end at 3, as in urlSetChanged().
        QVERIFY(run.startSlowFetch(300));

        run.panel->scenario().setDocument(panelServingPaths({{"/plan-groups-b.json", document(kOtherDocument)}}));
        run.config->refresh();
        QVERIFY(QTest::qWaitFor([&] { return started(capture, planPath, "request_finished").size() == 1; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return completions(capture) == 1; }, 10000));
        // Lets handlers still queued for the old reply run before the count is checked again.
        QCoreApplication::processEvents();
        QCOMPARE(completions(capture), 1);
        QCOMPARE(lines(capture, appliedLine + started(capture, "/plan-groups-b.json").value(0).value("requestId").toString()), 1);
        // Not 2, because nothing was held when the URLs changed and so there was nothing to clear.
        QCOMPARE(run.presentation->revision(), 1);
        QVERIFY(run.presentation->group("svip", "en").isEmpty());
        QCOMPARE(run.presentation->group("standard", "en").value("label").toString(), QString("Standard"));
    }

    // A refused document counts against its URL; the next URL is tried within the same fetch.
    void failsOverToNextUrl()
    {
        LogCapture capture;
        Run run;
        // The delay makes /plan-b.json the slower URL, so /plan-a.json is tried first and its
        // refusal is really exercised.
        QJsonObject slowValid = document(PresentationDocuments::full());
        slowValid.insert("delayMs", 200);
        // The first document is refused because its keys "VIP" and "vip" differ only in case.
        QVERIFY(run.startConfigured(
            panelServingPaths({{"/plan-a.json", text("{\"groups\":{\"VIP\":{\"order\":1},\"vip\":{\"order\":2}}}")},
                          {"/plan-b.json", slowValid}})));
        run.presentation->ensureLoaded();
        QVERIFY(QTest::qWaitFor([&] { return completions(capture) == 1; }, 10000));
        // The refusal logs no failure of its own while another URL remains to be tried.
        QCOMPARE(lines(capture, appliedLine), 1);
        QCOMPARE(run.presentation->revision(), 1);
        QCOMPARE(run.presentation->storePlanName("SVIP Plus", "zh"), QString("超级会员 Plus"));
        // The probe of both, then the refused attempt and the accepted one.
        QCOMPARE(received(*run.panel, "/plan-a.json").size(), 2);
        QCOMPARE(received(*run.panel, "/plan-b.json").size(), 2);
    }

    // A configuration without plan URLs ends the wait; URLs that come later start the fetch.
    void planUrlsArriveLater()
    {
        LogCapture capture;
        Run run;
        const QJsonObject withoutPlans{{"remoteConfig", QJsonObject{{"api_domains", "${HOST}"}}}};
        QVERIFY(run.start(withoutPlans));
        run.presentation->ensureLoaded();
        // This scenario's configuration holds only API domains, so their arrival shows that it has
        // been applied.
        QVERIFY(QTest::qWaitFor([&] { return !run.config->apiDomainPool().endpoints().isEmpty(); }, 10000));
        run.presentation->ensureLoaded();
        QCOMPARE(received(*run.panel, "/qumo.json").size(), 1);
        QCOMPARE(run.presentation->revision(), 0);

        run.panel->scenario().setDocument(panelServing(document(kOtherDocument)));
        // No ensureLoaded() follows: the earlier request for data is still remembered and the new
        // URLs are enough to start the fetch.
        run.config->refresh();
        QVERIFY(QTest::qWaitFor([&] { return completions(capture) == 1; }, 10000));
        QCOMPARE(lines(capture, appliedLine), 1);
        QCOMPARE(run.presentation->revision(), 1);
        QCOMPARE(started(capture, planPath).size(), 1);
    }

    void destroyedWhileFetching()
    {
        LogCapture capture;
        Run run;
        QVERIFY(run.startSlowFetch(100));
        // Only the presentation goes; the configuration and the panel live on, so the request
        // still gets its finish entry. Neither an applied nor a failed line may follow.
        run.presentation.reset();
        QVERIFY(QTest::qWaitFor([&] { return started(capture, planPath, "request_finished").size() == 1; }, 10000));
        QCoreApplication::processEvents();
        QCOMPARE(completions(capture), 0);
    }

    // The development panel's own sample serves a document the client accepts.
    void developmentPanelSample()
    {
        // Needs QUMO_SOURCE_DIR in the environment; when it is unset the path starts at the root
        // and the open check fails.
        QFile file(qEnvironmentVariable("QUMO_SOURCE_DIR") + "/tests/fixtures/devpanel/sample.json");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject sample = QJsonDocument::fromJson(file.readAll()).object();
        // Malformed JSON parses to an empty object, so this also catches a broken sample.
        QVERIFY(!sample.isEmpty());

        LogCapture capture;
        Run run;
        QVERIFY(run.start(sample));
        run.presentation->ensureLoaded();
        QVERIFY(QTest::qWaitFor([&] { return completions(capture) == 1; }, 10000));
        QCOMPARE(lines(capture, appliedLine), 1);
        QCOMPARE(run.presentation->group("standard", "zh").value("label").toString(), QString("标准"));
        QCOMPARE(run.presentation->plan("Any", "1", "vip", "en").value("label").toString(), QString("Standard"));
    }
};

// Provides an application object without a GUI, whose event loop the network waits need. The moc
// include below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSubscriptionPresentationFetch)
#include "tst_subscriptionpresentationfetch.moc"
