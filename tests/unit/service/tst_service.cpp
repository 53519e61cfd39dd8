#include "serviceFixture.h"

#include "localHttpServer.h"
#include "logCapture.h"
#include "platform/systemProxy.h"
#include "service/connectionDiagnostics.h"
#include "service/service.h"
#include "subscription/subscription.h"
#include "testProfile.h"
#include "zezova/authHandler.h"
#include "zezova/subscribeHandler.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace ServiceFixture;

namespace {

// Counts the quit events that get past the controller's filter (installed before it, so it
// runs after it).
class QuitWatcher : public QObject
{
public:
    int passed = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Quit)
            ++passed;
        return false;
    }
};

// The timers that fire on the main thread while it lives, as they were asked for: the interval
// and the kind of each, read from the event dispatcher just before the timer's event is
// delivered (a single-shot timer is unregistered once it has run).
class FiredTimers : public QObject
{
public:
    struct Fired
    {
        int intervalMs;
        Qt::TimerType type;
    };
    QList<Fired> fired;

    FiredTimers() { QCoreApplication::instance()->installEventFilter(this); }
    ~FiredTimers() override { QCoreApplication::instance()->removeEventFilter(this); }

    // The fired timers that asked for this interval.
    QList<Fired> ofInterval(int intervalMs) const
    {
        QList<Fired> out;
        for (const Fired &timer : fired) {
            if (timer.intervalMs == intervalMs)
                out << timer;
        }
        return out;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Timer)
            return false;
        const int id = static_cast<QTimerEvent *>(event)->timerId();
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(watched->thread());
        if (!dispatcher)
            return false;
        for (const QAbstractEventDispatcher::TimerInfo &info : dispatcher->registeredTimers(watched)) {
            if (info.timerId == id)
                fired << Fired{info.interval, info.timerType};
        }
        return false;
    }
};

QJsonArray selectorPuts(const QJsonObject &report)
{
    return report.value(QStringLiteral("selector_requests")).toArray();
}

QStringList configOutboundTags(const QJsonObject &report)
{
    QStringList tags;
    for (const QJsonValue &outbound : report.value(QStringLiteral("last_config")).toObject().value("outbounds").toArray())
        tags << outbound.toObject().value(QStringLiteral("tag")).toString();
    return tags;
}

} // namespace

class TestService : public QObject
{
    Q_OBJECT
    QUMO_TEST_INIT_MAIN

private:
    struct Started
    {
        std::unique_ptr<service> svc;
        std::unique_ptr<QSignalSpy> failures;
    };
    // A controller with the sample subscription selected, started under the given faults.
    Started startWith(const QJsonObject &faults)
    {
        Started started{makeService(), nullptr};
        if (!started.svc->selectSubscription(subscriptionUrl()))
            return {};
        setEngineFaults(faults);
        started.failures = std::make_unique<QSignalSpy>(started.svc.get(), &service::connectionFailed);
        started.svc->ToggleConnection();
        return started;
    }

private slots:
    void initTestCase() { QVERIFY(setUpSignedInProxyMode()); }

    void cleanup() { resetEngineAndProxy(); }

    void freshControllerState()
    {
        auto svc = makeService();
        QCOMPARE(svc->connectedSubscriptionIdString(), QString());
        QCOMPARE(svc->localProxyPortValue(), 1080);
        QVERIFY(!svc->connectionCleanupRequired());
        QVERIFY(!svc->isConnecting());
        QCOMPARE(svc->controllerAddress(), QStringLiteral("127.0.0.1:24601"));
    }

    // The whole road: selection, engine start with the subscription's outbounds, the
    // Bearer-authorised selector PUT, the system proxy, traffic through the mixed port on the
    // selected route, a route switch the engine sees, and the teardown.
    void connectRouteSwitchAndDisconnect()
    {
        LocalHttpServer destination;
        destination.setHandler([](const LocalHttpServer::Request &) {
            LocalHttpServer::Response response;
            response.body = "through-the-engine";
            return response;
        });
        QVERIFY(destination.listen());

        auto svc = makeService();
        QVERIFY(svc->selectSubscription(subscriptionUrl()));
        const QStringList routes = svc->proxyTagList();
        QVERIFY2(routes.size() >= 2, qPrintable(routes.join(',')));
        QSignalSpy connected(svc.get(), &service::isConnectedChanged);
        QSignalSpy failures(svc.get(), &service::connectionFailed);
        svc->ToggleConnection();
        QTRY_VERIFY_WITH_TIMEOUT(svc->isConnectedState(), 10000);
        QVERIFY2(failures.isEmpty(), failures.isEmpty() ? "" : qPrintable(failures.first().first().toString()));
        QCOMPARE(connected.size(), 1);
        QVERIFY(!svc->isConnecting());
        QCOMPARE(svc->connectedSubscriptionUrl(), subscriptionUrl());
        QCOMPARE(svc->connectedSubscriptionIdString(), QStringLiteral("101"));

        QJsonObject report = engineReport();
        QCOMPARE(report.value("state_name").toString(), QStringLiteral("running"));
        const QStringList tags = configOutboundTags(report);
        for (const QString &route : routes)
            QVERIFY2(tags.contains(route), qPrintable(route));
        const QString secret = report.value("last_config").toObject().value("experimental").toObject()
                                   .value("clash_api").toObject().value("secret").toString();
        QCOMPARE(secret.size(), 64);
        const QJsonArray puts = selectorPuts(report);
        QVERIFY(!puts.isEmpty());
        const QJsonObject firstPut = puts.last().toObject();
        QCOMPARE(firstPut.value("path").toString(), QStringLiteral("/proxies/proxy"));
        QCOMPARE(firstPut.value("authorization").toString(), QStringLiteral("Bearer ") + secret);
        QCOMPARE(firstPut.value("status").toInt(), 204);
        const QString selected = svc->selectedProxyTag();
        QCOMPARE(QJsonDocument::fromJson(firstPut.value("body").toString().toUtf8()).object().value("name").toString(),
                 selected);

        // The system proxy points at the engine's port.
        QVERIFY(SystemProxy::hasRecoveryRecord());
        QFile store(systemProxyFile());
        QVERIFY(store.open(QIODevice::ReadOnly));
        QVERIFY(store.readAll().contains(QByteArray::number(svc->localProxyPortValue())));
        store.close();

        QCOMPARE(fetchThroughProxy(svc->localProxyPortValue(), destination.url("/hello")), QByteArray("through-the-engine"));
        report = engineReport();
        QJsonArray connections = report.value("connections").toArray();
        QVERIFY(!connections.isEmpty());
        QCOMPARE(connections.last().toObject().value("chain").toArray().first().toString(), selected);

        const QString other = routes.at(routes.indexOf(selected) == 0 ? 1 : 0);
        QSignalSpy proxyChanged(svc.get(), &service::selectedProxyChanged);
        QVERIFY(svc->selectProxy(other));
        QCOMPARE(svc->selectedProxyTag(), other);
        QCOMPARE(proxyChanged.size(), 1);
        QCOMPARE(engineReport().value("selectors").toObject().value("proxy").toObject().value("now").toString(), other);
        QCOMPARE(fetchThroughProxy(svc->localProxyPortValue(), destination.url("/again")), QByteArray("through-the-engine"));
        connections = engineReport().value("connections").toArray();
        QCOMPARE(connections.last().toObject().value("chain").toArray().first().toString(), other);

        svc->ToggleConnection();
        QTRY_VERIFY_WITH_TIMEOUT(idle(*svc), 5000);
        QVERIFY(failures.isEmpty());
        QCOMPARE(engineReport().value("state_name").toString(), QStringLiteral("stopped"));
        QVERIFY(!SystemProxy::hasRecoveryRecord());
        QVERIFY(svc->proxyTagList().isEmpty());
        QCOMPARE(svc->connectedSubscriptionUrl(), QString());
        QCOMPARE(svc->selectedSubscriptionUrl(), subscriptionUrl());
    }

    // Engine faults of the start and the readiness phase: the user sees the text, the
    // connection is torn down and the controller returns to idle.
    void startFaults_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cleanupLeft");
        QTest::newRow("start error") << QJsonObject{{"start", "error:boom"}} << "boom" << false;
        QTest::newRow("start null") << QJsonObject{{"start", "null"}} << "sing-box start returned a null result" << false;
        QTest::newRow("stuck starting") << QJsonObject{{"stuck_starting", true}}
                                        << "sing-box did not finish startup within one minute" << false;
        QTest::newRow("failed while starting")
            << QJsonObject{{"ready_delay_ms", 800}, {"fail_after_ms", 100}, {"fail_text", "tun device busy"}}
            << "tun device busy" << false;
        QTest::newRow("stopped while starting") << QJsonObject{{"ready_delay_ms", 800}, {"stopped_after_ms", 100}}
                                                << "sing-box stopped before VPN startup completed" << false;
        QTest::newRow("unknown status") << QJsonObject{{"status_value", 7}}
                                        << "sing-box returned an unknown lifecycle state: 7" << true;
        QTest::newRow("selector refuses") << QJsonObject{{"selector_status", 500}, {"selector_count", 1000}}
                                          << "VPN service did not accept the selected route" << false;
        QTest::newRow("selector hangs") << QJsonObject{{"selector_delay_ms", 12000}}
                                        << "VPN service did not accept the selected route" << false;
    }
    void startFaults()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(QString, text);
        QFETCH(bool, cleanupLeft);
        auto [svc, failures] = startWith(faults);
        QVERIFY(svc);
        QTRY_VERIFY_WITH_TIMEOUT(!failures->isEmpty(), 10000);
        QCOMPARE(failures->first().first().toString(), text);
        if (cleanupLeft) {
            // An engine that never reports a known state cannot be confirmed stopped.
            QTRY_VERIFY_WITH_TIMEOUT(!svc->connectionTransitionActive(), 5000);
            QVERIFY(svc->connectionCleanupRequired());
            QCOMPARE(failures->last().first().toString(), QStringLiteral("vpn_disconnect_failed"));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(idle(*svc), 5000);
        QVERIFY(!svc->connectionCleanupRequired());
        QVERIFY(!SystemProxy::hasRecoveryRecord());
        QCOMPARE(engineReport().value("state_name").toString(), QStringLiteral("stopped"));
        QCOMPARE(failures->size(), 1);
    }

    // Proxy settings the recovery record could not give back exactly: connecting stops before
    // the system proxy changes, and the user is told why in words of their own.
    void unrestorableSystemProxySettingsAreLeftAlone()
    {
        const QByteArray user = R"({"mode":"system","http":{"host":"proxy.example","port":3128}})";
        {
            QFile store(systemProxyFile());
            QVERIFY(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
            store.write(user);
        }
        auto [svc, failures] = startWith({});
        QVERIFY(svc);
        QTRY_VERIFY_WITH_TIMEOUT(!failures->isEmpty(), 10000);
        QCOMPARE(failures->first().first().toString(), QStringLiteral("system_proxy_settings_unsupported"));
        QTRY_VERIFY_WITH_TIMEOUT(idle(*svc), 5000);
        QCOMPARE(failures->size(), 1);
        QVERIFY(!SystemProxy::hasRecoveryRecord());
        QCOMPARE(engineReport().value("state_name").toString(), QStringLiteral("stopped"));
        QFile store(systemProxyFile());
        QVERIFY(store.open(QIODevice::ReadOnly));
        QCOMPARE(store.readAll(), user);
        store.close();
        QVERIFY(store.remove());
    }

    // The user cancels while the route choice is still waiting for the engine's answer: the
    // teardown runs at once, and the late answer connects nothing.
    void cancelWhileTheRouteIsBeingChosen_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<bool>("cleanupLeft");
        QTest::newRow("engine stops") << QJsonObject{{"selector_delay_ms", 2000}} << false;
        QTest::newRow("engine never stops")
            << QJsonObject{{"selector_delay_ms", 2500}, {"stop", "error:busy"}, {"stop_count", 12}} << true;
    }
    void cancelWhileTheRouteIsBeingChosen()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(bool, cleanupLeft);
        LogCapture capture;
        auto svc = makeService();
        QVERIFY(svc->selectSubscription(subscriptionUrl()));
        setEngineFaults(faults);
        QSignalSpy failures(svc.get(), &service::connectionFailed);
        QSignalSpy connected(svc.get(), &service::isConnectedChanged);
        const int starts = engineReport().value("start_calls").toInt();
        // The route request waits inside a nested event loop, so the cancel comes from a timer
        // once the log shows the request about to go out to a running engine.
        bool wasConnecting = false, nowDisconnecting = false, cancelled = false;
        QTimer cancel;
        cancel.setInterval(20);
        connect(&cancel, &QTimer::timeout, svc.get(), [&] {
            const QList<QJsonObject> events = capture.diagnostics(QString::fromLatin1(kConnectionDiagnosticPrefix));
            for (const QJsonObject &event : events) {
                if (event.value("event").toString() == QLatin1String("readiness_attempt")
                    && event.value("nativeReady").toBool()) {
                    cancel.stop();
                    cancelled = true;
                    wasConnecting = svc->isConnecting();
                    svc->forceDisconnect(QStringLiteral("user_cancel_start"));
                    nowDisconnecting = svc->isDisconnecting() && !svc->isConnecting();
                    return;
                }
            }
        });
        cancel.start();
        svc->ToggleConnection();
        QTRY_VERIFY_WITH_TIMEOUT(cancelled, 10000);
        QVERIFY(wasConnecting);
        QVERIFY(nowDisconnecting);
        QTRY_VERIFY_WITH_TIMEOUT(!svc->connectionTransitionActive(), 10000);
        // Past the route request's late answer: still nothing connected.
        QTest::qWait(500);
        QVERIFY(!svc->connectionTransitionActive());
        QVERIFY(!SystemProxy::hasRecoveryRecord());
        QCOMPARE(engineReport().value("start_calls").toInt(), starts + 1);
        QCOMPARE(svc->connectionCleanupRequired(), cleanupLeft);
        if (!cleanupLeft) {
            QVERIFY(!svc->isConnectedState());
            QVERIFY(connected.isEmpty());
            QVERIFY(failures.isEmpty());
            QCOMPARE(engineReport().value("state_name").toString(), QStringLiteral("stopped"));
            return;
        }
        QCOMPARE(failures.last().first().toString(), QStringLiteral("vpn_disconnect_failed"));
        // Once the engine stops, the next toggle finishes the teardown instead of connecting.
        const int startsBefore = engineReport().value("start_calls").toInt();
        resetEngineAndProxy();
        svc->ToggleConnection();
        QTRY_VERIFY_WITH_TIMEOUT(idle(*svc) && !svc->connectionCleanupRequired(), 10000);
        QCOMPARE(engineReport().value("start_calls").toInt(), startsBefore);
    }

    // An engine that fails or stops on its own while connected ends the connection through the
    // failure path: the system proxy is put back and the engine stopped.
    void engineLostWhileConnected_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<QString>("text");
        QTest::newRow("fails") << QJsonObject{{"fail_after_ms", 1500}, {"fail_text", "engine crashed"}}
                               << "engine crashed";
        QTest::newRow("stops") << QJsonObject{{"stopped_after_ms", 1500}} << "sing-box stopped while connected";
    }
    void engineLostWhileConnected()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(QString, text);
        auto [svc, failures] = startWith(faults);
        QVERIFY(svc);
        QTRY_VERIFY_WITH_TIMEOUT(svc->isConnectedState(), 10000);
        QVERIFY(SystemProxy::hasRecoveryRecord());
        QVERIFY(failures->isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!failures->isEmpty(), 5000);
        QCOMPARE(failures->first().first().toString(), text);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*svc), 5000);
        QVERIFY(!svc->connectionCleanupRequired());
        QVERIFY(!SystemProxy::hasRecoveryRecord());
        QCOMPARE(engineReport().value("state_name").toString(), QStringLiteral("stopped"));
        QCOMPARE(failures->size(), 1);
    }

    // While idle the engine's status is not read at all.
    void idleControllerLeavesTheEngineAlone()
    {
        auto svc = makeService();
        const int statusCalls = engineReport().value("status_calls").toInt();
        QTest::qWait(3 * fastTimings().engineWatchIntervalMs);
        QCOMPARE(engineReport().value("status_calls").toInt(), statusCalls);
    }

    // Stop faults: retried on the schedule until the engine confirms, or given up after six
    // attempts with the cleanup state.
    void stopRetries_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<int>("stopCalls");
        QTest::addColumn<bool>("gaveUp");
        QTest::newRow("busy three times") << QJsonObject{{"stop", "error:busy"}, {"stop_count", 3}} << 4 << false;
        // Every status read counts as a poll, the diagnostics' too: at least one retry.
        QTest::newRow("stopping for two polls") << QJsonObject{{"stopping_polls", 2}} << -2 << false;
        QTest::newRow("never stops") << QJsonObject{{"stop", "error:busy"}, {"stop_count", 12}} << 6 << true;
    }
    void stopRetries()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(int, stopCalls);
        QFETCH(bool, gaveUp);
        auto [svc, failures] = startWith(faults);
        QVERIFY(svc);
        QTRY_VERIFY_WITH_TIMEOUT(svc->isConnectedState(), 10000);
        const int stopsBefore = engineReport().value("stop_calls").toInt();
        QSignalSpy cleanupChanged(svc.get(), &service::connectionCleanupRequiredChanged);
        svc->ToggleConnection();
        QTRY_VERIFY_WITH_TIMEOUT(!svc->connectionTransitionActive(), 5000);
        const QJsonObject report = engineReport();
        const int calls = report.value("stop_calls").toInt() - stopsBefore;
        if (stopCalls < 0)
            QVERIFY2(calls >= -stopCalls, qPrintable(QString::number(calls)));
        else
            QCOMPARE(calls, stopCalls);
        QCOMPARE(svc->connectionCleanupRequired(), gaveUp);
        if (gaveUp) {
            QCOMPARE(failures->size(), 1);
            QCOMPARE(failures->first().first().toString(), QStringLiteral("vpn_disconnect_failed"));
            QCOMPARE(cleanupChanged.size(), 1);
            // The engine was never confirmed stopped: the tunnel still counts as up.
            QVERIFY(svc->isConnectedState());
            // The waits between the stop calls follow the schedule.
            const QJsonArray times = report.value("stop_times_ms").toArray();
            const QList<int> delays = fastTimings().stopRetryDelaysMs;
            for (int i = 1; i < stopCalls; ++i) {
                const double gap = times.at(times.size() - stopCalls + i).toDouble()
                    - times.at(times.size() - stopCalls + i - 1).toDouble();
                QVERIFY2(gap + 2 >= delays.at(i - 1), qPrintable(QString::number(gap)));
            }
            // The next toggle tears down instead of connecting.
            const int startsBefore = report.value("start_calls").toInt();
            resetEngineAndProxy();
            svc->ToggleConnection();
            QTRY_VERIFY_WITH_TIMEOUT(idle(*svc) && !svc->connectionCleanupRequired(), 5000);
            QCOMPARE(engineReport().value("start_calls").toInt(), startsBefore);
        } else {
            QVERIFY(failures->isEmpty());
            QVERIFY(!svc->isConnectedState());
            QCOMPARE(report.value("state_name").toString(), QStringLiteral("stopped"));
        }
    }

    // Waits of two seconds and more keep to the schedule: Qt's default coarse timers would end
    // them up to 5 % early or late. Each wait is one precise timer of exactly the scheduled
    // interval, and no attempt comes before its wait is over. How late a timer fires is the
    // machine's load, so the gaps are not bounded from above here.
    void schedulesArePrecise_data()
    {
        QTest::addColumn<bool>("stopRetries"); // else the readiness retries
        QTest::newRow("readiness waits") << false;
        QTest::newRow("stop-retry waits") << true;
    }
    void schedulesArePrecise()
    {
        QFETCH(bool, stopRetries);
        ServiceTimings timings = fastTimings();
        timings.readinessBudgetMs = 15000;
        // One wait throughout, as the first readiness attempt may find the engine still starting.
        constexpr int wait = 2500;
        timings.readinessDelaysMs = {wait, wait, wait, wait, wait};
        timings.stopRetryDelaysMs = timings.readinessDelaysMs;
        const QJsonObject faults = stopRetries ? QJsonObject{{"stop", "error:busy"}, {"stop_count", 2}}
                                               : QJsonObject{{"selector_status", 500}, {"selector_count", 2}};
        LogCapture capture;
        FiredTimers timers;
        auto svc = makeService();
        svc->setTimings(timings);
        QVERIFY(svc->selectSubscription(subscriptionUrl()));
        setEngineFaults(faults);
        svc->ToggleConnection();
        QTRY_VERIFY_WITH_TIMEOUT(svc->isConnectedState(), 15000);
        if (stopRetries) {
            svc->ToggleConnection();
            QTRY_VERIFY_WITH_TIMEOUT(idle(*svc), 15000);
        }
        QList<double> gaps;
        if (stopRetries) {
            // From the stop call's failure to the next attempt, by the controller's own clock: the
            // restore that begins each attempt may take a moment on a busy machine.
            double failedAt = -1;
            for (const QJsonObject &event : capture.diagnostics(QString::fromLatin1(kConnectionDiagnosticPrefix))) {
                const QString name = event.value("event").toString();
                if (name == QLatin1String("native_stop_returned"))
                    failedAt = event.value("elapsedMs").toDouble();
                else if (name == QLatin1String("stop_attempt") && event.value("retry").toInt() > 0 && failedAt >= 0)
                    gaps << event.value("elapsedMs").toDouble() - failedAt;
            }
        } else {
            QList<double> times;
            for (const QJsonValue &put : selectorPuts(engineReport()))
                times << put.toObject().value("time_ms").toDouble();
            for (qsizetype i = 1; i < times.size(); ++i)
                gaps << times.at(i) - times.at(i - 1);
        }
        QVERIFY2(gaps.size() >= 2, qPrintable(QString::number(gaps.size())));
        const QList<double> checked = gaps.mid(gaps.size() - 2);
        for (const double gap : checked)
            QVERIFY2(gap >= wait, qPrintable(QStringLiteral("gap %1 ms for a wait of %2 ms").arg(gap).arg(wait)));
        const QList<FiredTimers::Fired> waits = timers.ofInterval(wait);
        QVERIFY2(waits.size() >= checked.size(),
                 qPrintable(QStringLiteral("%1 timers of %2 ms for %3 gaps").arg(waits.size()).arg(wait).arg(checked.size())));
        for (const FiredTimers::Fired &timer : waits)
            QCOMPARE(timer.type, Qt::PreciseTimer);
    }

    // Quit while connected: the first quit is held back, the teardown runs, then the quit
    // passes once. A teardown that cannot be confirmed (the engine's stop fails or never ends,
    // the system-proxy store is unreadable) still ends in the quit: the engine was told to stop,
    // the user is told, and a system proxy that could not be put back keeps its recovery record.
    void quitEndsWithinBound_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<bool>("unreadableStore");
        QTest::addColumn<int>("stopCalls"); // -1: at least one
        QTest::addColumn<int>("noticed");   // cleanup-pending notices: -1 none, 0 engine only, 1 system proxy
        QTest::newRow("clean stop") << QJsonObject{} << false << 1 << -1;
        QTest::newRow("stop fails") << QJsonObject{{"stop", "error:busy"}, {"stop_count", 12}} << false << 6 << 0;
        QTest::newRow("stop never confirmed") << QJsonObject{{"stopping_polls", 1000}} << false << -1 << 0;
        QTest::newRow("unreadable proxy store") << QJsonObject{} << true << -1 << 1;
        QTest::newRow("unreadable store and stop fails")
            << QJsonObject{{"stop", "error:busy"}, {"stop_count", 12}} << true << 6 << 1;
    }
    void quitEndsWithinBound()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(bool, unreadableStore);
        QFETCH(int, stopCalls);
        QFETCH(int, noticed);
        QuitWatcher watcher;
        qApp->installEventFilter(&watcher);
        auto [svc, failures] = startWith(faults);
        QVERIFY(svc);
        QTRY_VERIFY_WITH_TIMEOUT(svc->isConnectedState(), 10000);
        QFile store(systemProxyFile());
        QByteArray storeText;
        if (unreadableStore) {
            QVERIFY(store.open(QIODevice::ReadOnly));
            storeText = store.readAll();
            store.close();
            QVERIFY(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
            store.write("{ not the store's JSON");
            store.close();
        }
        const int stopCallsBefore = engineReport().value("stop_calls").toInt();
        QSignalSpy pending(svc.get(), &service::applicationExitCleanupPending);
        bool heldBack = false;
        const auto requestQuit = [&] {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
            heldBack = watcher.passed == 0 && svc->isExiting() && svc->connectionTransitionActive();
        };
        // The controller's own quit only acts inside the application's event loop.
        QObject guard;
        QTimer::singleShot(0, &guard, requestQuit);
        QTimer::singleShot(8000, &guard, [] { QCoreApplication::exit(99); });
        const int exitCode = QCoreApplication::exec();
        const bool recordKept = SystemProxy::hasRecoveryRecord();
        if (unreadableStore) {
            QVERIFY(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
            store.write(storeText);
            store.close();
        }
        qApp->removeEventFilter(&watcher);
        QCOMPARE(exitCode, 0);
        QVERIFY(heldBack);
        QCOMPARE(watcher.passed, 1);
        const QJsonObject report = engineReport();
        const int stopCallsMade = report.value("stop_calls").toInt() - stopCallsBefore;
        if (stopCalls < 0)
            QVERIFY(stopCallsMade >= 1);
        else
            QCOMPARE(stopCallsMade, stopCalls);
        if (!faults.contains("stop"))
            QCOMPARE(report.value("state_name").toString(), QStringLiteral("stopped"));
        QCOMPARE(pending.size(), noticed < 0 ? 0 : 1);
        if (noticed >= 0)
            QCOMPARE(pending.first().first().toBool(), noticed == 1);
        QCOMPARE(recordKept, unreadableStore);
        // No "vpn_disconnect_failed" over the exit: the notice says what happened.
        QVERIFY(failures->isEmpty());
        svc.reset();
    }

    // A refreshed subscription list that shows the running connection's subscription expired
    // ends the connection with that code.
    void healthCheckEndsExpiredConnection()
    {
        const QString listRoute = QStringLiteral("GET /v1/public/user/subscribe");
        const QJsonValue original = panelRoute(listRoute);
        auto [svc, failures] = startWith({});
        QVERIFY(svc);
        QTRY_VERIFY_WITH_TIMEOUT(svc->isConnectedState(), 10000);

        QJsonObject expired = original.toObject();
        QJsonObject json = expired.value("json").toObject();
        QJsonObject data = json.value("data").toObject();
        QJsonArray list = data.value("list").toArray();
        QJsonObject item = list.at(0).toObject();
        item.insert("expire_time", 1000);
        list.replace(0, item);
        data.insert("list", list);
        json.insert("data", data);
        expired.insert("json", json);
        setPanelRoute(listRoute, expired);
        QSignalSpy snapshots(&fetchedSubscriptions(), &SubscribeHandler::connectionValidationSnapshotUpdated);
        fetchedSubscriptions().fetchNodes();
        QTRY_VERIFY_WITH_TIMEOUT(!snapshots.isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*svc), 5000);
        QVERIFY(!failures->isEmpty());
        QCOMPARE(failures->first().first().toString(), QStringLiteral("subscription_expired"));

        setPanelRoute(listRoute, original);
        snapshots.clear();
        fetchedSubscriptions().fetchNodes();
        QTRY_VERIFY_WITH_TIMEOUT(!snapshots.isEmpty() && fetchedSubscriptions().hasFetchedNodes()
                                     && !fetchedSubscriptions().isLoading(), 10000);
        QVERIFY(SubscriptionHandler::instance().hasSubscription(subscriptionUrl()));
    }

};

QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
