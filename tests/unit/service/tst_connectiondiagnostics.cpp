/*
 * Runs connection attempts and environment snapshots, then checks the JSON they leave behind. The
 * service tests do not look at return values: they drive a service, flush the log, decrypt it and
 * pick records out by prefix and event name. The snapshot tests mostly call the collector
 * directly, and one compares its result with what the `ip` tool and /proc report. Log lookups go
 * from the newest record back, so an older record of the same event does not hide the one a test
 * has just caused. The shared fixture has to be set up, with its subscriptions fetched, before any
 * service is built.
 */
#include "serviceFixture.h"

#include "config/appConfig.h"
#include "logTestKey.h"
#include "logger/encryptedLogStore.h"
#include "service/environmentSnapshot.h"
#include "service/service.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <net/if.h>
#include <unistd.h>

using namespace ServiceFixture;

namespace {

// The JSON objects of the decrypted application log lines that carry the prefix, oldest first.
QList<QJsonObject> loggedObjects(const char *prefix)
{
    // The flush has to come before the read, or records still queued by the code under test would
    // be missing from the result.
    flushPendingRecords();
    QList<QJsonObject> objects;
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    for (const QString &message : LogTestKey::messagesIn(directory)) {
        const qsizetype at = message.indexOf(QLatin1String(prefix));
        // The prefix may stand anywhere in a message, but all text after it must be one JSON
        // object. If it does not parse, an empty object is still added, so the size of the list
        // counts the lines with the prefix, not the valid records.
        if (at >= 0)
            objects << QJsonDocument::fromJson(message.mid(at + qsizetype(strlen(prefix))).toUtf8()).object();
    }
    return objects;
}

// Takes every decrypted line whatever its prefix, so a search for secrets also covers messages
// that are not diagnostic records.
QString allMessages()
{
    flushPendingRecords();
    return LogTestKey::messagesIn(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).join('\n');
}

// Gives an empty object when no record has the event. Reading a key from that yields an empty
// string, 0 or false, so a test that expects a key to be absent must first show that the record
// was found.
QJsonObject lastEvent(const QList<QJsonObject> &records, const QString &event)
{
    for (qsizetype i = records.size() - 1; i >= 0; --i)
        if (records.at(i).value(QStringLiteral("event")).toString() == event)
            return records.at(i);
    return {};
}

// An empty array stands for several outcomes alike: `ip` is not installed, it took over five
// seconds, its output was not a JSON array, or it had nothing to list.
QJsonArray runIp(const QStringList &arguments)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), QStringList{QStringLiteral("-j")} + arguments);
    if (!ip.waitForFinished(5000))
        return {};
    return QJsonDocument::fromJson(ip.readAllStandardOutput()).array();
}

} // namespace

class TestConnectionDiagnostics : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls initMain before it creates the application object, so the isolation is in
    // place before any test code asks for a standard path.
    static void initMain() { LogTestKey::isolateProcess(); }

private slots:
    void initTestCase()
    {
        // If a check fails here, Qt Test does not run the test functions, so they can rely on the
        // fixture and on fetched nodes.
        QVERIFY(setUp());
        QVERIFY(fetchedSubscriptions().hasFetchedNodes());
        AppConfig::instance().setTunEnabled(false);
        // With the geographic rules, so the attempt record lists the rule-set files.
        AppConfig::instance().setNoRules(false);
    }

    // Qt Test runs this after each test function, even one that a failed check has left early, so
    // a reset placed here cannot be jumped over.
    void cleanup() { resetEngineAndProxy(); }

    void beforeAnyAttempt()
    {
        service svc(signedInAuth(), fetchedSubscriptions());
        svc.recordConnectionFailurePopup(QStringLiteral("main_view"), QStringLiteral("service_connection_failed"));
        const QJsonObject popup = lastEvent(loggedObjects(kConnectionDiagnosticPrefix), QStringLiteral("failure_popup"));
        QCOMPARE(popup.value("source").toString(), QStringLiteral("main_view"));
        QCOMPARE(popup.value("reasonCode").toString(), QStringLiteral("service_connection_failed"));
        // -1 means there is no attempt to measure from. A missing key would read as 0, so this
        // comparison also proves that the field was written.
        QCOMPARE(popup.value("elapsedMs").toInt(), -1);
        QVERIFY(!popup.contains("startupAttemptGeneration"));
        QVERIFY(!popup.contains("exiting"));
        // Unlike the toggle event below, this record reports an error and so has the selection
        // context, even though nothing is selected.
        QVERIFY(popup.contains("selectedOutbound"));
        QCOMPARE(popup.value("authenticated").toBool(), true);
        QCOMPARE(popup.value("native").toObject().value("reporting").toString(), QStringLiteral("singbox_status"));

        // A Compact event without an error carries no selection context.
        svc.ToggleConnection(); // nothing selected: refused before anything starts
        const QJsonObject toggle = lastEvent(loggedObjects(kConnectionDiagnosticPrefix), QStringLiteral("toggle_requested"));
        // Needed before the loop: an empty object contains none of the keys, so without this check
        // a missing record would pass.
        QVERIFY(!toggle.isEmpty());
        for (const char *key : {"selectedOutbound", "configuredDefault", "authenticated", "subscriptionSnapshotLoaded",
                                "controller", "lastSelector"})
            QVERIFY2(!toggle.contains(QLatin1String(key)), key);
    }

    // The records of a failed attempt: the attempt record, its end with the engine's log files,
    // the failure and its signal, the environment snapshot; and no secret in any decrypted line.
    void failedAttemptRecords()
    {
        service svc(signedInAuth(), fetchedSubscriptions());
        svc.setTimings(fastTimings());
        QVERIFY(svc.selectSubscription(subscriptionUrl()));
        // Set before the toggle, so that the attempt's first selector request already meets the
        // 401 checked further down.
        setEngineFaults({{"selector_status", 401}, {"selector_count", 1000}});
        // The spy must be connected before the toggle, as it does not see signals emitted earlier.
        QSignalSpy failures(&svc, &service::connectionFailed);
        svc.ToggleConnection();
        QTRY_VERIFY_WITH_TIMEOUT(!failures.isEmpty() && !svc.connectionTransitionActive(), 10000);
        const QString secret = engineReport().value("last_config").toObject().value("experimental").toObject()
                                   .value("clash_api").toObject().value("secret").toString();
        // The search for leaks below needs a real value. Every string contains the empty string,
        // so a secret that could not be read would show up there as a leak; here it fails for its
        // true cause.
        QCOMPARE(secret.size(), 64);

        const QList<QJsonObject> records = loggedObjects(kConnectionDiagnosticPrefix);
        const QJsonObject begin = lastEvent(records, "startup_begin");
        const QJsonObject startup = begin.value("startup").toObject();
        // Tests for presence only, because a valid value can equal the default of a missing key:
        // "tun" is false in this run.
        for (const char *key : {"startedAtUtc", "attemptGeneration", "source", "subscriptionId", "outbound", "auto", "tun",
                                "localProxyPort", "elevated", "routeCount", "config", "configSource", "configController",
                                "ruleFiles"})
            QVERIFY2(startup.contains(QLatin1String(key)), key);
        QCOMPARE(startup.value("source").toString(), QStringLiteral("desktop_start"));
        // The id has to be logged as a JSON string, since toString() on a number gives an empty
        // string.
        QCOMPARE(startup.value("subscriptionId").toString(), QStringLiteral("101"));
        QCOMPARE(startup.value("config").toObject().value("storage").toString(), QStringLiteral("memory"));
        QVERIFY(startup.value("config").toObject().value("bytes").toInt() > 0);
        // The sample's servers are 127.0.0.1, which the configuration builder registers as sensitive.
        const QString port = QLatin1Char(':') + svc.controllerAddress().section(QLatin1Char(':'), -1);
        // The colon is part of the suffix so that the whole port is compared: with port 9090, an
        // address ending in ":19090" does not match.
        QVERIFY(startup.value("configController").toString().endsWith(port));
        // Depends on initTestCase having left the geographic rules on.
        QVERIFY(!startup.value("ruleFiles").toArray().isEmpty());
        QVERIFY(startup.value("ruleFiles").toArray().first().toObject().value("exists").toBool());

        // The first selector request (a later one may run out of the readiness budget before
        // its answer): an error status comes back as a failed send, with its status.
        QJsonObject selector;
        // Walks forward, unlike lastEvent(), to stop at the oldest match. With no match the object
        // stays empty and the comparison with "failed" fails.
        for (const QJsonObject &record : records) {
            if (record.value("event").toString() == QLatin1String("selector_result")) {
                selector = record.value("request").toObject();
                break;
            }
        }
        QCOMPARE(selector.value("result").toString(), QStringLiteral("failed"));
        QCOMPARE(selector.value("httpStatus").toInt(), 401);
        QCOMPARE(selector.value("startupVerification").toBool(), true);

        const QJsonObject finished = lastEvent(records, "startup_finished");
        QCOMPARE(finished.value("outcome").toString(), QStringLiteral("failed"));
        QCOMPARE(finished.value("reason").toString(), QStringLiteral("VPN service did not accept the selected route"));
        const QJsonArray logs = finished.value("nativeLogReferences").toArray();
        // The order of the references is checked too, as the entries are read by index.
        QCOMPARE(logs.size(), 3);
        QCOMPARE(logs.at(0).toObject().value("file").toString(), QStringLiteral("kernel.log.enc"));
        QCOMPARE(logs.at(2).toObject().value("correlation").toString(),
                 QStringLiteral("time_window_only_not_native_attempt_id"));
        // Ties the end of the attempt to its beginning: both records hold the same generation,
        // under different keys.
        QCOMPARE(finished.value("startupAttemptGeneration").toString(), startup.value("attemptGeneration").toString());
        QVERIFY(finished.value("lastSelector").toObject().contains("result"));

        const QJsonObject failure = lastEvent(records, "active_failure");
        QCOMPARE(failure.value("reason").toString(), QStringLiteral("VPN service did not accept the selected route"));
        QVERIFY(failure.value("controller").toString().endsWith(port));
        QVERIFY(failure.contains("subscriptionSnapshotLoaded"));
        // The reason was compared with its literal text just above, so this cannot pass on two
        // missing values.
        QCOMPARE(lastEvent(records, "failure_signal").value("reason").toString(), failure.value("reason").toString());
        QVERIFY(!lastEvent(records, "disconnected_state_applying").isEmpty());

        // The environment snapshot: queued at once, collected on the pool.
        QTRY_VERIFY_WITH_TIMEOUT(!environmentSnapshotInFlight(), 5000);
        const QList<QJsonObject> snapshots = loggedObjects(kEnvironmentSnapshotPrefix);
        // Guards the index size() - 2 below. The last two records must be the queued one and then
        // the collected one; earlier snapshots do not matter.
        QVERIFY(snapshots.size() >= 2);
        QCOMPARE(snapshots.at(snapshots.size() - 2).value("result").toString(), QStringLiteral("queued"));
        const QJsonObject collected = snapshots.last();
        QCOMPARE(collected.value("result").toString(), QStringLiteral("collected"));
        QCOMPARE(collected.value("attemptGeneration").toString(), startup.value("attemptGeneration").toString());
        // The controller address is a bare host and port, so a scheme is put in front for QUrl to
        // find the port.
        QCOMPARE(collected.value("controllerPort").toInt(), QUrl("http://" + svc.controllerAddress()).port());

        // Nothing secret in the clear: the control secret, the session token, the subscription
        // token, the share links and their passwords.
        const QString text = allMessages();
        QVERIFY(!text.contains(secret));
        QVERIFY(!text.contains(signedInAuth().authToken()));
        QVERIFY(!text.contains(QLatin1String("sample-subscription-token")));
        QVERIFY(!text.contains(QLatin1String("ss://")));
        QVERIFY(!text.contains(QLatin1String("sample-password")));
    }

    void expectedTunAddresses()
    {
        const QJsonObject snapshot = collectEnvironmentSnapshot(
            {}, 0, {QStringLiteral("172.19.0.1/30"), QStringLiteral("fdfe:dcba:9876::1/126"), QStringLiteral("10.1.2.3"),
                    QStringLiteral("nonsense/12")});
        const QJsonArray expected = snapshot.value("expectedTunAddresses").toArray();
        QCOMPARE(expected.size(), 2);
        QCOMPARE(expected.at(0).toObject().value("address").toString(), QStringLiteral("172.19.0.1"));
        QCOMPARE(expected.at(0).toObject().value("prefixLength").toInt(), 30);
        QCOMPARE(expected.at(0).toObject().value("scope").toString(), QStringLiteral("local"));
        QCOMPARE(expected.at(1).toObject().value("prefixLength").toInt(), 126);
        // Port 0 turns off only the owner lookup; the snapshot as a whole still counts as
        // collected.
        QCOMPARE(snapshot.value("controllerOwnersResult").toString(), QStringLiteral("invalid_port"));
        QCOMPARE(snapshot.value("result").toString(), QStringLiteral("collected"));
        QCOMPARE(addressScope(QHostAddress()).value("scope").toString(), QStringLiteral("unavailable"));
        QCOMPARE(addressScope(QHostAddress("8.8.8.8")).value("scope").toString(), QStringLiteral("nonlocal"));
        // The scope id after the percent sign is cut from the logged address.
        QCOMPARE(addressScope(QHostAddress("fe80::1%2")).value("address").toString(), QStringLiteral("fe80::1"));
    }

    // The snapshot against what `ip` and /proc show on this machine.
    void snapshotMatchesSystem()
    {
        QTcpServer listener;
        // With no port given the system picks a free one. The listener must stay open while the
        // snapshot is collected, because its socket is what the owner lookup has to find.
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        const QJsonObject snapshot = collectEnvironmentSnapshot({}, listener.serverPort(), {QStringLiteral("127.0.0.1/8")});
        QCOMPARE(snapshot.value("adaptersStatus").toInt(), 0);
        const QJsonArray ipAddresses = runIp({QStringLiteral("addr")});
        if (ipAddresses.isEmpty())
            QSKIP("ip -j addr gives nothing here");

        QSet<QString> fromIp;
        QHash<int, int> mtuFromIp;
        for (const QJsonValue &link : ipAddresses) {
            const int index = link.toObject().value("ifindex").toInt();
            mtuFromIp.insert(index, link.toObject().value("mtu").toInt());
            for (const QJsonValue &info : link.toObject().value("addr_info").toArray())
                fromIp << QStringLiteral("%1 %2/%3").arg(index).arg(QHostAddress(info.toObject().value("local").toString()).toString())
                              .arg(info.toObject().value("prefixlen").toInt());
        }
        QSet<QString> fromSnapshot;
        bool loopbackMatches = false;
        for (const QJsonValue &adapter : snapshot.value("adapters").toArray()) {
            const int index = adapter.toObject().value("interfaceIndex").toInt();
            // An index that `ip` did not list gives 0 here, so an adapter unknown to `ip` fails
            // unless its MTU is 0 as well.
            QCOMPARE(adapter.toObject().value("mtu").toInt(), mtuFromIp.value(index));
            for (const QJsonValue &address : adapter.toObject().value("addresses").toArray()) {
                const QJsonObject a = address.toObject();
                fromSnapshot << QStringLiteral("%1 %2/%3").arg(index).arg(a.value("address").toString()).arg(a.value("prefixLength").toInt());
                if (a.value("address").toString() == QLatin1String("127.0.0.1"))
                    loopbackMatches = a.value("matchesExpectedTunAddress").toBool() && a.value("overlapsExpectedTunSubnet").toBool();
            }
        }
        // Comparing sets ignores order and fails on an address missing from either side.
        QCOMPARE(fromSnapshot, fromIp);
        QVERIFY(loopbackMatches);

        // Default routes: interface and next hop of every default route `ip route` lists.
        QSet<QString> routesFromIp;
        // Without -6 `ip route` lists IPv4 routes only, so each family needs its own call.
        for (const QStringList &family : {QStringList{"route", "show", "default"}, QStringList{"-6", "route", "show", "default"}})
            for (const QJsonValue &route : runIp(family)) {
                const QJsonObject r = route.toObject();
                // `ip` leaves the type out for ordinary unicast routes, so an empty type counts as
                // unicast, while kinds such as unreachable are skipped. It names the device,
                // whereas the snapshot has an index, hence the conversion.
                if (r.value("type").toString().isEmpty() || r.value("type").toString() == QLatin1String("unicast"))
                    routesFromIp << QStringLiteral("%1 %2").arg(if_nametoindex(r.value("dev").toString().toUtf8().constData()))
                                        .arg(r.value("gateway").toString());
            }
        QSet<QString> routesFromSnapshot;
        for (const QJsonValue &route : snapshot.value("defaultRoutes").toArray()) {
            const QJsonObject r = route.toObject();
            const QString hop = r.value("nextHop").toObject().value("address").toString();
            routesFromSnapshot << QStringLiteral("%1 %2").arg(r.value("interfaceIndex").toInt())
                                      .arg(hop == QLatin1String("0.0.0.0") || hop == QLatin1String("::") ? QString() : hop);
        }
        QCOMPARE(routesFromSnapshot, routesFromIp);

        // The listening socket of this process on the control port.
        const QJsonArray owners = snapshot.value("controllerOwners").toArray();
        QCOMPARE(owners.size(), 1);
        const QJsonObject owner = owners.first().toObject();
        QCOMPARE(owner.value("pid").toInteger(), qint64(::getpid()));
        QVERIFY(owner.value("isCurrentProcess").toBool());
        QFile comm(QStringLiteral("/proc/self/comm"));
        QVERIFY(comm.open(QIODevice::ReadOnly));
        // The kernel ends comm with a newline, hence the trim, and cuts it to 15 bytes:
        // "tst_connectiondiagnostics" would read "tst_connectiond". The snapshot must report that
        // short form, not the full file name.
        QCOMPARE(owner.value("process").toString(), QString::fromUtf8(comm.readAll().trimmed()));
        QCOMPARE(owner.value("localAddress").toObject().value("address").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(snapshot.value("controllerOwnerQueries").toArray().size(), 2);
    }
};

// Creates a QCoreApplication, which gives the tests an event loop without needing a display.
QTEST_GUILESS_MAIN(TestConnectionDiagnostics)
#include "tst_connectiondiagnostics.moc"
