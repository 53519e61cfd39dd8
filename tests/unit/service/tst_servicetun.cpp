/*
 * Exercises TUN mode on the connection controller: switching it, asking for privileges, and
 * storing a connect in the settings so that a later controller can resume it. The privilege level
 * is steered through QUMO_PRIVILEGE, which tests change while a controller is alive. A stored
 * connect is a set of keys in the "Service" settings group, written by preparePendingConnection()
 * or directly by writePending(), and a resume attempt removes them whether it succeeds or is
 * refused. The relaunch is imitated in one process by destroying one controller, raising the
 * privilege level and creating the next, so only the settings carry the request across.
 */
#include "serviceFixture.h"

#include "config/appConfig.h"
#include "foundation/appSettings.h"
#include "platform/systemProxy.h"
#include "service/pendingTunResume.h"
#include "service/service.h"
#include "testProfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace ServiceFixture;

namespace {

// A missing key gives an invalid QVariant, which lets callers tell "not stored" from "stored but
// empty".
QVariant pendingValue(const QString &key)
{
    // QSettings can be neither copied nor moved. This works because the returned temporary
    // initialises the local directly, which C++17 guarantees.
    QSettings settings = appSettings();
    return settings.value(QStringLiteral("Service/") + key);
}

// One key of the five is enough for true. A false result therefore proves that all are gone, while
// true does not prove that the set is complete.
bool hasPendingKeys()
{
    QSettings settings = appSettings();
    settings.beginGroup(QStringLiteral("Service"));
    for (const char *key : {"pendingConnectSubscription", "pendingConnectSubscriptionId", "pendingConnectUserId",
                            "pendingConnectOutbound", "pendingConnectAuto"})
        if (settings.contains(QLatin1String(key)))
            return true;
    return false;
}

// Stores the form based on the subscription id and leaves the URL key alone. An empty outbound or
// user is still written, so the key exists and hasPendingKeys() sees it.
void writePending(qint64 id, const QString &userId, const QString &outbound, bool automatic)
{
    QSettings settings = appSettings();
    settings.beginGroup(QStringLiteral("Service"));
    settings.setValue(QStringLiteral("pendingConnectSubscriptionId"), id);
    settings.setValue(QStringLiteral("pendingConnectUserId"), userId);
    settings.setValue(QStringLiteral("pendingConnectOutbound"), outbound);
    settings.setValue(QStringLiteral("pendingConnectAuto"), automatic);
}

// A missing "inbounds" entry, or one that is not an array, converts to an empty array, so an empty
// configuration simply gives false.
bool hasTunInbound(const QJsonObject &config)
{
    for (const QJsonValue &inbound : config.value(QStringLiteral("inbounds")).toArray())
        if (inbound.toObject().value(QStringLiteral("type")).toString() == QLatin1String("tun"))
            return true;
    return false;
}

} // namespace

// TUN mode, the privilege requests and the pending connection that carries a connect across
// an elevated relaunch.
class TestServiceTun : public QObject
{
    Q_OBJECT
    QUMO_TEST_INIT_MAIN

private slots:
    void initTestCase()
    {
        QVERIFY(setUp());
        QVERIFY(fetchedSubscriptions().hasFetchedNodes());
        // The mode lives in the shared AppConfig object, not in one controller, so the tests start
        // from a known value.
        AppConfig::instance().setTunEnabled(false);
        // The process id keeps the name distinct between test processes running at the same time:
        // process 4242 uses "qumo-test-4242".
        qApp->setProperty("singleInstanceServerName", QStringLiteral("qumo-test-%1").arg(QCoreApplication::applicationPid()));
    }

    void cleanup()
    {
        resetEngineAndProxy();
        qunsetenv("QUMO_PRIVILEGE");
        qunsetenv("QUMO_ELEVATION_LAUNCHER");
        QSettings settings = appSettings();
        // Removing the group name deletes the keys below it, so pending keys left by a failed test
        // cannot be resumed by the next one.
        settings.remove(QStringLiteral("Service"));
    }

    // The mode switch: the same value does nothing, TUN needs rights, a switch rebuilds the
    // prepared configuration with the TUN inbound and keeps the route, and an active
    // connection refuses it.
    void modeSwitch()
    {
        auto svc = makeService();
        QSignalSpy changed(svc.get(), &service::tunEnabledChanged);
        svc->setTunEnabled(false);
        QVERIFY(changed.isEmpty());

        // The variable changes while the controller exists and the next hasPrivileges() must
        // follow it, so the answer cannot be fixed at construction.
        qputenv("QUMO_PRIVILEGE", "user");
        QVERIFY(!svc->hasPrivileges());
        svc->setTunEnabled(true);
        QVERIFY(!svc->isTunEnabled());
        QVERIFY(changed.isEmpty());

        qputenv("QUMO_PRIVILEGE", "elevated");
        QVERIFY(svc->hasPrivileges());
        QVERIFY(svc->selectSubscription(subscriptionUrl()));
        // A route the user picked (an automatic one may be drawn anew by the switch).
        const QString route = svc->proxyTagList().last();
        QVERIFY(svc->selectSubscriptionRoute(subscriptionUrl(), route, false));
        QVERIFY(!svc->isAutoRoute());
        QVERIFY(!hasTunInbound(svc->preparedConfiguration()));
        svc->setTunEnabled(true);
        QVERIFY(svc->isTunEnabled());
        QCOMPARE(changed.size(), 1);
        // The configuration is read right after the switch, so setTunEnabled() has to rebuild it
        // before returning and not leave that to the next connect.
        QVERIFY(hasTunInbound(svc->preparedConfiguration()));
        QCOMPARE(svc->selectedProxyTag(), route);

        // Connected in TUN mode: the engine gets the TUN inbound, the system proxy stays alone.
        svc->ToggleConnection();
        QTRY_VERIFY_WITH_TIMEOUT(svc->isConnectedState(), 10000);
        QVERIFY(engineReport().value("tun_ignored").toBool());
        QVERIFY(!SystemProxy::hasRecoveryRecord());
        // Refused because the connection is up: the value stays true and the count stays at 1.
        svc->setTunEnabled(false);
        QVERIFY(svc->isTunEnabled());
        QCOMPARE(changed.size(), 1);
        svc->ToggleConnection();
        // Disconnecting takes time, and a switch made before it ends would meet the same refusal
        // as above.
        QTRY_VERIFY_WITH_TIMEOUT(!svc->isConnectedState() && !svc->connectionTransitionActive(), 5000);
        // Turning TUN off never needs rights.
        qputenv("QUMO_PRIVILEGE", "user");
        svc->setTunEnabled(false);
        QVERIFY(!svc->isTunEnabled());
        // One signal for turning the mode on and one for turning it off. The refused and repeated
        // calls added none.
        QCOMPARE(changed.size(), 2);
    }

    void privilegeRequests()
    {
        auto svc = makeService();
        QVERIFY(!svc->requiresPasswordInput());
        QVERIFY(!svc->usesNativeVpnApi());
        qputenv("QUMO_PRIVILEGE", "elevated");
        QSignalSpy privileges(svc.get(), &service::hasPrivilegesChanged);
        // With rights already held the request succeeds at once and sends no signal, because
        // nothing changed.
        QVERIFY(svc->requestPrivileges());
        QVERIFY(privileges.isEmpty());

        // The user declines the system prompt: the launcher answers "cancelled".
        qputenv("QUMO_PRIVILEGE", "user");
        const QString launcher = TestProfile::root() + QStringLiteral("/decline.sh");
        QFile script(launcher);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 126\n");
        // The script has to be closed and made executable before the launcher variable points to
        // it, or it could not be run.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("QUMO_ELEVATION_LAUNCHER", QFile::encodeName(launcher));
        QSignalSpy transitions(svc.get(), &service::connectionTransitionChanged);
        // Both ways of asking end in refusal, and the password makes no difference. Together they
        // may raise and lower the hand-over flag more than once, which is why the transition count
        // below has only a lower bound.
        QVERIFY(!svc->requestPrivileges());
        QVERIFY(!svc->requestPrivilegesWithPassword(QStringLiteral("ignored")));
        QVERIFY(privileges.isEmpty());
        // The hand-over flag went up and down again, and the controller followed it.
        QVERIFY(transitions.size() >= 2);
        QVERIFY(!svc->isConnecting());
    }

    // The page's pending connection: written for the signed-in account, resumed once by the
    // elevated instance in TUN mode, dropped when declined.
    void pendingConnectionAcrossRelaunch()
    {
        qputenv("QUMO_PRIVILEGE", "user");
        auto before = makeService();
        QVERIFY(before->selectSubscription(subscriptionUrl()));
        const QString route = before->selectedProxyTag();
        // Without rights the switch is refused. This is the situation in which the connect is
        // stored for an elevated instance.
        before->setTunEnabled(true);
        QVERIFY(!before->isTunEnabled());
        before->preparePendingConnection(subscriptionUrl(), route, false);
        // The subscription is stored by its id, 101, together with the user id, and the URL key
        // stays absent.
        QCOMPARE(pendingValue("pendingConnectSubscriptionId").toLongLong(), 101);
        QCOMPARE(pendingValue("pendingConnectUserId").toString(), signedInAuth().userId());
        QCOMPARE(pendingValue("pendingConnectOutbound").toString(), route);
        QCOMPARE(pendingValue("pendingConnectAuto").toBool(), false);
        QVERIFY(!pendingValue("pendingConnectSubscription").isValid());
        // Declined: the page clears the keys.
        before->clearPendingConnection();
        QVERIFY(!hasPendingKeys());
        before->preparePendingConnection(subscriptionUrl(), route, false);
        // Destroying the first controller leaves the settings as the only link to the next one.
        before.reset();

        // The elevated instance: its construction keeps the keys; start-up turns TUN on and resumes.
        qputenv("QUMO_PRIVILEGE", "elevated");
        auto after = makeService();
        QVERIFY(hasPendingKeys());
        // TUN is turned on before the resume so that the connect starts in that mode. The engine's
        // last configuration is checked for the TUN inbound further down.
        after->setTunEnabled(true);
        QVERIFY(after->isTunEnabled());
        QSignalSpy resumed(after.get(), &service::pendingConnectionResumeStarted);
        QVERIFY(after->resumePendingConnection());
        // The keys are already gone when the call returns, before the connection is up, so a
        // connect that fails later is not repeated at the next start.
        QVERIFY(!hasPendingKeys());
        QCOMPARE(resumed.size(), 1);
        // Only the id was stored, so the URL in the signal shows that 101 was resolved back
        // through the fetched list.
        QCOMPARE(resumed.first().first().toString(), subscriptionUrl());
        QTRY_VERIFY_WITH_TIMEOUT(after->isConnectedState(), 10000);
        QCOMPARE(after->selectedProxyTag(), route);
        QCOMPARE(after->connectedSubscriptionIdString(), QStringLiteral("101"));
        const QJsonObject report = engineReport();
        QVERIFY(report.value("tun_ignored").toBool());
        QVERIFY(hasTunInbound(report.value("last_config").toObject()));
        // Tried at most once.
        QVERIFY(!after->resumePendingConnection());
        QCOMPARE(resumed.size(), 1);
    }

    // The start-up step of an instance started with "--tun-enabled": it waits for the
    // subscription list, turns TUN on and resumes; signed out, it drops the pending keys.
    void resumptionAtStartup()
    {
        qputenv("QUMO_PRIVILEGE", "elevated");
        writePending(101, signedInAuth().userId(), QString(), false);
        auto svc = makeService();
        armPendingTunResume(*svc, signedInAuth(), fetchedSubscriptions());
        // The list was already fetched in initTestCase(), yet the keys must survive this wait: the
        // armed step acts on a fetch that finishes after arming, not on the list it finds.
        QTest::qWait(20);
        QVERIFY(hasPendingKeys());
        fetchedSubscriptions().fetchNodes();
        QTRY_VERIFY_WITH_TIMEOUT(svc->isConnectedState(), 15000);
        QVERIFY(svc->isTunEnabled());
        QVERIFY(!hasPendingKeys());
        QVERIFY(engineReport().value("tun_ignored").toBool());
        svc->ToggleConnection();
        QTRY_VERIFY_WITH_TIMEOUT(!svc->connectionTransitionActive(), 5000);

        // The second half uses its own account, because it ends with a logout that the shared one
        // must not see.
        AuthHandler other(std::make_unique<MemoryCredentials>());
        const std::unique_ptr<SubscribeHandler> otherSubscriptionsHolder = makeSubscribeHandler(other);
        SubscribeHandler &otherSubscriptions = *otherSubscriptionsHolder;
        service otherService(other, otherSubscriptions);
        armPendingTunResume(otherService, other, otherSubscriptions);
        QVERIFY(other.login(QStringLiteral("demo@example.com"), QStringLiteral("demo-password")));
        // Written after the login because the user id is only known then. No list has been fetched
        // for this account, so the keys wait until the logout drops them.
        writePending(101, other.userId(), QString(), false);
        QTest::qWait(20);
        QVERIFY(hasPendingKeys());
        other.logout();
        QTRY_VERIFY(!hasPendingKeys());
        QVERIFY(!otherService.isConnecting());
    }

    // An empty failure column means the refusal is silent. In the user column a null QString()
    // stands for the signed-in user, while "" is stored as it is.
    void pendingConnectionRefusals_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<qint64>("subscriptionId");
        QTest::addColumn<QString>("failure");
        QTest::newRow("other account") << "999" << qint64(101) << "subscription_verify_failed";
        QTest::newRow("subscription gone") << QString() << qint64(77) << "subscription_verify_failed";
        QTest::newRow("no user") << "" << qint64(101) << "";
    }
    void pendingConnectionRefusals()
    {
        QFETCH(QString, userId);
        QFETCH(qint64, subscriptionId);
        QFETCH(QString, failure);
        // The test is for null, not for empty: the "subscription gone" row gets the real user id,
        // and the "no user" row keeps its empty string.
        const QString storedUser = userId.isNull() ? signedInAuth().userId() : userId;
        writePending(subscriptionId, storedUser, QString(), false);
        auto svc = makeService();
        QSignalSpy failures(svc.get(), &service::connectionFailed);
        QSignalSpy resumed(svc.get(), &service::pendingConnectionResumeStarted);
        QVERIFY(!svc->resumePendingConnection());
        // A refused request is used up as well, so it is not tried again at the next start.
        QVERIFY(!hasPendingKeys());
        QVERIFY(resumed.isEmpty());
        QVERIFY(!svc->isConnecting());
        if (failure.isEmpty()) {
            QVERIFY(failures.isEmpty());
        } else {
            QCOMPARE(failures.size(), 1);
            QCOMPARE(failures.first().first().toString(), failure);
        }
    }

    void pendingConnectionNeedsAccountAndSubscription()
    {
        AuthHandler signedOut(std::make_unique<MemoryCredentials>());
        const std::unique_ptr<SubscribeHandler> nothingHolder = makeSubscribeHandler(signedOut);
        SubscribeHandler &nothing = *nothingHolder;
        service svc(signedOut, nothing);
        writePending(101, QStringLiteral("1"), QString(), false);
        // Without an account there is nothing valid to store, and the keys from an earlier request
        // are removed instead of being left behind.
        svc.preparePendingConnection(subscriptionUrl(), QStringLiteral("x"), true);
        QVERIFY(!hasPendingKeys());
        // Resuming before the subscription list arrived removes the keys and does nothing.
        writePending(101, QStringLiteral("1"), QString(), false);
        QVERIFY(!svc.resumePendingConnection());
        QVERIFY(!hasPendingKeys());
        // The obsolete URL form is removed with all its keys at construction.
        writePending(101, QStringLiteral("1"), QString(), false);
        {
            QSettings settings = appSettings();
            settings.setValue(QStringLiteral("Service/pendingConnectSubscription"), QStringLiteral("https://old"));
        }
        // The URL key makes the constructor drop the whole set. With only the id-based keys,
        // construction keeps them, as the relaunch test relies on.
        service fresh(signedOut, nothing);
        QVERIFY(!hasPendingKeys());
    }
};

QTEST_GUILESS_MAIN(TestServiceTun)
#include "tst_servicetun.moc"
