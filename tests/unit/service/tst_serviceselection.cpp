/*
 * Checks how the connection controller behaves when it refuses, cleans up or only selects, by
 * comparing its getters and signal counts with what the test engine and SystemProxy report. The
 * fixture is set up once for the class, and cleanup() resets the engine and proxy between tests.
 * Tests that need a different account state, such as signed out or about to sign out, build their
 * own AuthHandler and SubscribeHandler and pass both to a local controller. Signal spies are
 * created just before the step under test, so their counts leave out the preparation.
 */
#include "serviceFixture.h"

#include "localHttpServer.h"
#include "platform/systemProxy.h"
#include "service/service.h"
#include "subscription/subscription.h"
#include "testProfile.h"
#include "zezova/authHandler.h"
#include "zezova/subscribeHandler.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace ServiceFixture;

// The controller's rules outside a running connection: what refuses a start, the recovery
// record of an earlier run, route selection, the self-contained subscription download, sign-out
// and the log upload.
class TestServiceSelection : public QObject
{
    Q_OBJECT
    QUMO_TEST_INIT_MAIN

private slots:
    // A failed check here makes Qt Test skip the test functions, because they rely on the
    // fixture's subscription.
    void initTestCase() { QVERIFY(setUpSignedInProxyMode()); }

    // Qt Test calls this after each test function, also when a check failed and the function
    // returned early, so a half-open connection does not reach the next test.
    void cleanup() { resetEngineAndProxy(); }

    // The failure is counted right after the toggle with no event loop in between, so the refusal
    // has to be emitted inside ToggleConnection() itself.
    void refusedWithoutSignIn()
    {
        // The account, the handler and the controller are declared in order of dependency. Locals
        // are destroyed in reverse, so the controller goes before the objects it was built from.
        AuthHandler signedOut(std::make_unique<MemoryCredentials>());
        const std::unique_ptr<SubscribeHandler> nothingHolder = makeSubscribeHandler(signedOut);
        SubscribeHandler &nothing = *nothingHolder;
        service svc(signedOut, nothing);
        QSignalSpy failures(&svc, &service::connectionFailed);
        QSignalSpy transitions(&svc, &service::connectionTransitionChanged);
        svc.ToggleConnection();
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(), QStringLiteral("subscription_verify_failed"));
        QVERIFY(transitions.isEmpty());
        // The precondition check returns the same reason that the signal carried, without needing
        // a toggle.
        QCOMPARE(svc.checkConnectionPreconditions(), QStringLiteral("subscription_verify_failed"));
    }

    void updateInstallBlocksConnecting()
    {
        // A valid subscription is selected first, so a missing selection cannot be the cause of
        // the refusal.
        auto svc = makeService();
        QVERIFY(svc->selectSubscription(subscriptionUrl()));
        svc->updateInstalling = true;
        // The engine's counter is compared with a value read beforehand, since it may already
        // include starts from earlier tests.
        const int starts = engineReport().value("start_calls").toInt();
        svc->ToggleConnection();
        QVERIFY(!svc->isConnecting());
        QCOMPARE(svc->checkConnectionPreconditions(), QStringLiteral("application_exiting"));
        QCOMPARE(engineReport().value("start_calls").toInt(), starts);
    }

    // A recovery record left by an earlier run: cleanup is required before anything else, and
    // the first toggle restores the proxy instead of starting the engine.
    void recoveryRecordAtStart()
    {
        QString error;
        // Enabling the proxy with no controller involved stands for a run that ended without
        // restoring it. It has to happen before makeService(), because the new controller is asked
        // about cleanup straight after construction.
        QVERIFY2(SystemProxy::enable(error, 4321), qPrintable(error));
        const int starts = engineReport().value("start_calls").toInt();
        auto svc = makeService();
        QVERIFY(svc->connectionCleanupRequired());
        svc->ToggleConnection();
        // Restoring the proxy is asynchronous, so both conditions are polled together: the
        // controller is idle again and no longer asks for cleanup.
        QTRY_VERIFY_WITH_TIMEOUT(idle(*svc) && !svc->connectionCleanupRequired(), 5000);
        QVERIFY(!SystemProxy::hasRecoveryRecord());
        QCOMPARE(engineReport().value("start_calls").toInt(), starts);
    }

    // The hand-off state is a dynamic property on the application object, not a call on the
    // controller. The counts are read without waiting, so the controller has to follow the
    // property synchronously.
    void elevationHandoffMirrorsTransition()
    {
        auto svc = makeService();
        QSignalSpy transitions(svc.get(), &service::connectionTransitionChanged);
        qApp->setProperty("elevationHandoffPending", true);
        QCOMPARE(transitions.size(), 1);
        QVERIFY(svc->isConnecting());
        QVERIFY(svc->connectionTransitionActive());
        // Setting the same value again is not a change: the count stays at 1.
        qApp->setProperty("elevationHandoffPending", true);
        QCOMPARE(transitions.size(), 1);
        // A selection that is accepted in other tests is refused while the hand-off is pending.
        QVERIFY(!svc->selectSubscription(subscriptionUrl()));
        // The property belongs to the application and outlives this controller, so it is lowered
        // again before the test ends.
        qApp->setProperty("elevationHandoffPending", false);
        QCOMPARE(transitions.size(), 2);
        QVERIFY(!svc->isConnecting());
    }

    // The selection refusals and the rebuild with another starting route.
    void selectionRules()
    {
        auto svc = makeService();
        QVERIFY(!svc->selectSubscription(QStringLiteral("https://example.invalid/api/subscribe?token=none")));
        // The subscription is known, but an empty route with the automatic flag off names nothing
        // to start on, so this is refused too.
        QVERIFY(!svc->selectSubscriptionRoute(subscriptionUrl(), QString(), false));
        QVERIFY(svc->selectedSubscriptionUrl().isEmpty());

        QSignalSpy tagsChanged(svc.get(), &service::proxyTagsChanged);
        QSignalSpy subscriptionChanged(svc.get(), &service::selectedSubscriptionChanged);
        QVERIFY(svc->selectSubscription(subscriptionUrl()));
        QCOMPARE(tagsChanged.size(), 1);
        QCOMPARE(subscriptionChanged.size(), 1);
        const QString first = svc->selectedProxyTag();
        QVERIFY(svc->proxyTagList().contains(first));
        // The same selection again rebuilds without a signal.
        QVERIFY(svc->selectSubscriptionRoute(subscriptionUrl(), first, false));
        QCOMPARE(tagsChanged.size(), 1);
        QCOMPARE(subscriptionChanged.size(), 1);

        // The prepared configuration is kept as text so that a failed rebuild can be shown to
        // leave it exactly as it was.
        const QString config = QString::fromUtf8(QJsonDocument(svc->preparedConfiguration()).toJson());
        QVERIFY(!svc->prepareCurrentConfig(QStringLiteral("no such route")));
        QCOMPARE(QString::fromUtf8(QJsonDocument(svc->preparedConfiguration()).toJson()), config);
        QVERIFY(!svc->selectProxy(QStringLiteral("no such route")));
        QCOMPARE(svc->selectedProxyTag(), first);

        // Picks a route that differs from the current one: if the first selection is at index 0
        // this takes index 1, and if it is at index 2 this takes index 0. The list needs at least
        // two routes.
        const QString other = svc->proxyTagList().at(svc->proxyTagList().indexOf(first) == 0 ? 1 : 0);
        QSignalSpy autoChanged(svc.get(), &service::autoRouteChanged);
        QVERIFY(svc->selectProxy(other));
        QCOMPARE(svc->selectedProxyTag(), other);
        QVERIFY(!svc->isAutoRoute());
        const QJsonArray members = svc->preparedConfiguration().value("outbounds").toArray();
        // The new route must also reach the prepared configuration, as the default of the outbound
        // tagged "proxy". The flag starts false, so a configuration without such an outbound fails
        // as well.
        bool defaultMoved = false;
        for (const QJsonValue &outbound : members)
            if (outbound.toObject().value("tag").toString() == QLatin1String("proxy"))
                defaultMoved = outbound.toObject().value("default").toString() == other;
        QVERIFY(defaultMoved);
    }

    // The self-contained download path: lines without "://" are counted but not built, refused
    // lines are skipped, a second call keeps what the first added.
    void loadSubscription()
    {
        // The part before the @ is the Base64 form of method and password, and the fragment is the
        // percent-encoded name: "JP-VIP%2001" is "%20" followed by "01", which gives the tag
        // "JP-VIP 01".
        const QByteArray ssLink = "ss://" + QByteArray("aes-128-gcm:pass").toBase64() + "@127.0.0.1:8388#JP-VIP%2001";
        const QByteArray ssLink2 = "ss://" + QByteArray("aes-128-gcm:pass").toBase64() + "@127.0.0.1:8389#SG-VIP%2002";
        QByteArray body = "not a link\nfoo://refused\n" + ssLink + "\n";
        LocalHttpServer server;
        // The handler captures body by reference and encodes it on each request, so assigning a
        // new body later changes what the next download returns.
        server.setHandler([&body](const LocalHttpServer::Request &) {
            LocalHttpServer::Response response;
            response.body = body.toBase64();
            return response;
        });
        QVERIFY(server.listen());
        auto svc = makeService();
        QSignalSpy tagsChanged(svc.get(), &service::proxyTagsChanged);
        QSignalSpy subscriptionChanged(svc.get(), &service::selectedSubscriptionChanged);
        const QString url = server.url("/sub?token=load-test").toString();
        svc->LoadSubscription(url);
        // The list is read directly after the call, so LoadSubscription() has to finish the
        // download and the build before it returns. Of the three lines in the body only the last
        // yields a route.
        QCOMPARE(svc->proxyTagList(), QStringList{QStringLiteral("JP-VIP 01")});
        QCOMPARE(tagsChanged.size(), 1);
        QCOMPARE(subscriptionChanged.size(), 1);
        QCOMPARE(svc->selectedSubscriptionUrl(), url);
        QCOMPARE(svc->selectedProxyTag(), QStringLiteral("JP-VIP 01"));
        QVERIFY(!svc->preparedConfiguration().isEmpty());
        QVERIFY(SubscriptionHandler::instance().hasSubscription(url));

        // The second answer holds only the SG link, yet the list must then show both routes in
        // order of arrival, with the selection still on the first.
        body = ssLink2 + "\n";
        svc->LoadSubscription(url);
        QCOMPARE(svc->proxyTagList(), (QStringList{QStringLiteral("JP-VIP 01"), QStringLiteral("SG-VIP 02")}));
        QCOMPARE(svc->selectedProxyTag(), QStringLiteral("JP-VIP 01"));

        // A failed download leaves everything as it was.
        svc->LoadSubscription(QStringLiteral("http://127.0.0.1:1/sub"));
        QCOMPARE(svc->proxyTagList().size(), 2);
        QCOMPARE(svc->selectedSubscriptionUrl(), url);
    }

    // Signing out tears a running connection down (source "auth_lost"); while idle it clears
    // the selection with one signal per cleared value.
    void signOut()
    {
        // A separate account is used because logging out the fixture's account would break the
        // tests that run later.
        AuthHandler auth(std::make_unique<MemoryCredentials>());
        QVERIFY(auth.login(QStringLiteral("demo@example.com"), QStringLiteral("demo-password")));
        const std::unique_ptr<SubscribeHandler> subscribeHolder = makeSubscribeHandler(auth);
        SubscribeHandler &subscribe = *subscribeHolder;
        subscribe.fetchNodes();
        QTRY_VERIFY_WITH_TIMEOUT(subscribe.hasFetchedNodes() && !subscribe.isLoading(), 10000);
        const QString url = subscribe.subscriptionUrlAt(0);

        // Two controllers share one account, one with just a selection and one connected, so a
        // single logout() exercises both reactions.
        service idleService(auth, subscribe);
        QVERIFY(idleService.selectSubscription(url));
        service running(auth, subscribe);
        running.setTimings(fastTimings());
        QVERIFY(running.selectSubscription(url));
        running.ToggleConnection();
        QTRY_VERIFY_WITH_TIMEOUT(running.isConnectedState(), 10000);

        QSignalSpy tags(&idleService, &service::proxyTagsChanged);
        QSignalSpy subscription(&idleService, &service::selectedSubscriptionChanged);
        QSignalSpy proxy(&idleService, &service::selectedProxyChanged);
        auth.logout();
        // The teardown runs through the event loop. Engine state and recovery record are only
        // meaningful once the running controller is idle.
        QTRY_VERIFY_WITH_TIMEOUT(idle(running), 5000);
        QCOMPARE(engineReport().value("state_name").toString(), QStringLiteral("stopped"));
        QVERIFY(!SystemProxy::hasRecoveryRecord());
        QVERIFY(idleService.selectedSubscriptionUrl().isEmpty());
        QVERIFY(idleService.proxyTagList().isEmpty());
        QVERIFY(idleService.selectedProxyTag().isEmpty());
        QCOMPARE(tags.size(), 1);
        QCOMPARE(subscription.size(), 1);
        QCOMPARE(proxy.size(), 1);
    }

    // Without a known account identity the upload ends at once as not signed in.
    void logUploadWithoutIdentity()
    {
        auto svc = makeService();
        QSignalSpy uploading(svc.get(), &service::isUploadingLogsChanged);
        QSignalSpy succeeded(svc.get(), &service::logUploadSucceeded);
        QSignalSpy failed(svc.get(), &service::logUploadFailed);
        svc->uploadLogs();
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(0).toString(), QStringLiteral("not_logged_in"));
        QCOMPARE(failed.first().at(1).toInt(), 0);
        QVERIFY(succeeded.isEmpty());
        // Two changes mean the uploading flag went up and came down again, even though the upload
        // failed.
        QCOMPARE(uploading.size(), 2);
        QVERIFY(!svc->isUploadingLogsState());
    }
};

// The macro creates a QCoreApplication without a GUI, which provides qApp and the event loop the
// waits depend on. The moc include is needed because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestServiceSelection)
#include "tst_serviceselection.moc"
