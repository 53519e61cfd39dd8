// The content shell of the module with the real account, subscription and connection objects,
// against the in-process development panel and the development engine beside the test: the side
// menu while signed out, signing in through the shell's login page, the subscription list the
// shell fetches, connecting from the home page and a logout from the menu that waits for the
// real disconnect. The functions run in order, each from the state the one before left.
#include <QFile>
#include <QJsonDocument>
#include <QQuickItem>
#include <QtTest>

#include "clientObjects.h"
#include "config/appConfig.h"
#include "testProfile.h"

namespace {

const QString subscribePath = QStringLiteral("/v1/public/user/subscribe");

QJsonObject systemProxyStore()
{
    QFile file(ServiceFixture::systemProxyFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

int requestsTo(const QString &path, qsizetype from)
{
    int count = 0;
    const QList<QJsonObject> log = ServiceFixture::panel().requestLog();
    for (qsizetype i = from; i < log.size(); ++i)
        count += log.at(i).value(QStringLiteral("path")).toString() == path ? 1 : 0;
    return count;
}

} // namespace

class TestShellE2E : public QObject, public ClientObjects
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    QQuickItem *shell = nullptr;

    QQuickItem *item(const char *name, QQuickItem *within = nullptr) const
    {
        return host->find(QLatin1String(name), within);
    }
    QQuickItem *menuEntry(const char *name) const { return item(name, item("menuPage")); }
    QQuickItem *loginField(const char *name) const { return item(name, item("loginViewSlot")); }

    int section() const { return shell->property("currentSection").toInt(); }
    QString authPage() const { return shell->property("authPage").toString(); }
    int stackIndex() const { return item("pageStack")->property("currentIndex").toInt(); }
    bool titleShown(const QString &key) const
    {
        QQuickItem *title = host->find(QStringLiteral("headerTitle_") + key);
        return title && title->isVisible();
    }

    void click(QQuickItem *target, const char *what) { host->click(target, what); }
    void typeInto(QQuickItem *field, const QString &text) { host->typeInto(field, text, "field"); }

    // The menu slides; it is clicked only once it rests where it is going.
    void openMenu()
    {
        click(item("menuButton"), "menuButton");
        QVERIFY(shell->property("showingMenu").toBool());
        QTRY_COMPARE(item("menuOverlay")->x(), 0.0);
    }
    void waitForMenuClosed()
    {
        QTRY_VERIFY(!shell->property("showingMenu").toBool());
        QQuickItem *overlay = item("menuOverlay");
        QTRY_COMPARE(overlay->x(), -overlay->width());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ServiceFixture::setUp());
        // System-proxy mode through the file-backed store: no elevation involved.
        AppConfig::instance().setTunEnabled(false);

        makeClient();
        QVERIFY(!auth->isLoggedIn());
        controller->setTimings(ServiceFixture::fastTimings());

        shell = host->create("MainView { width: 440; height: 900 }", QSize(440, 900));
        QVERIFY2(shell, qPrintable(host->errorString()));
        QTRY_VERIFY(item("menuOverlay")->property("initialized").toBool());
    }

    void cleanupTestCase()
    {
        shell = nullptr;
        host.reset();
        if (controller && (controller->isConnectedState() || controller->connectionTransitionActive()))
            controller->forceDisconnect(QStringLiteral("test_cleanup"));
        if (controller)
            QTRY_VERIFY_WITH_TIMEOUT(!controller->connectionTransitionActive(), 10000);
        releaseClient();
        ServiceFixture::resetEngineAndProxy();
    }

    // Signed out, the store and announcements are locked in the menu; other sections open, and
    // the profile row leads to the login page.
    void signedOutMenuLocksEntriesAndLeadsToLogin()
    {
        QCOMPARE(section(), 0);
        QCOMPARE(authPage(), QString());
        openMenu();
        QCOMPARE(item("profileTitle", item("menuPage"))->property("text").toString(), QStringLiteral("Please log in"));
        for (const char *locked : {"storeButton", "announcementButton"}) {
            QQuickItem *entry = menuEntry(locked);
            QVERIFY2(entry && !entry->isEnabled(), locked);
            QVERIFY2(item("lockIcon", entry)->isVisible(), locked);
        }
        QVERIFY(menuEntry("ticketButton")->isEnabled());
        QVERIFY(!item("lockIcon", menuEntry("ticketButton"))->isVisible());

        click(menuEntry("storeButton"), "storeButton");
        QTest::qWait(50);
        QVERIFY2(shell->property("showingMenu").toBool(), "a locked entry leaves the menu open");
        QCOMPARE(section(), 0);

        click(menuEntry("ticketButton"), "ticketButton");
        waitForMenuClosed();
        QTRY_COMPARE(section(), 2);
        QCOMPARE(stackIndex(), 2);
        QVERIFY(titleShown(QStringLiteral("tickets")));

        openMenu();
        click(item("profileLoginArea", item("menuPage")), "profileLoginArea");
        waitForMenuClosed();
        QCOMPARE(authPage(), QStringLiteral("login"));
        QCOMPARE(stackIndex(), 7);
        QVERIFY(titleShown(QStringLiteral("login")));
        QCOMPARE(section(), 2);
    }

    // The login page signs in through the account object; the shell returns to the home section,
    // which fetches the subscription list, and the menu unlocks.
    void signInReturnsHomeAndFetchesSubscriptions()
    {
        QCOMPARE(authPage(), QStringLiteral("login"));
        QVERIFY(!subscriptions->hasFetchedNodes());
        const qsizetype from = ServiceFixture::panel().requestLog().size();

        typeInto(loginField("emailField"), QStringLiteral("demo@example.com"));
        typeInto(loginField("passwordField"), QStringLiteral("demo-password"));
        click(loginField("loginButton"), "loginButton");

        QTRY_VERIFY_WITH_TIMEOUT(auth->isLoggedIn(), 10000);
        QTRY_COMPARE(authPage(), QString());
        QCOMPARE(section(), 0);
        QCOMPARE(stackIndex(), 0);
        QVERIFY(titleShown(QStringLiteral("connect")));
        QTRY_VERIFY_WITH_TIMEOUT(subscriptions->hasFetchedNodes() && !subscriptions->isLoading(), 10000);
        QVERIFY(subscriptions->subscriptionCount() > 0);
        QVERIFY(requestsTo(subscribePath, from) >= 1);
        QTRY_VERIFY(item("subscriptionCard"));

        openMenu();
        QCOMPARE(item("profileTitle", item("menuPage"))->property("text").toString(), auth->userEmail());
        QVERIFY(!auth->userEmail().isEmpty());
        QVERIFY(menuEntry("storeButton")->isEnabled());
        QVERIFY(!item("lockIcon", menuEntry("storeButton"))->isVisible());
        click(menuEntry("storeButton"), "storeButton");
        waitForMenuClosed();
        QTRY_COMPARE(section(), 1);
        QVERIFY(titleShown(QStringLiteral("store")));
        // The store's first load covers the window and takes no clicks until it ends.
        QTRY_VERIFY_WITH_TIMEOUT(!item("pageLoadingOverlay")->property("active").toBool(), 10000);

        openMenu();
        click(menuEntry("connectButton"), "connectButton");
        waitForMenuClosed();
        QTRY_COMPARE(section(), 0);
        QCOMPARE(stackIndex(), 0);
    }

    // Connected through the engine, a logout from the menu first takes the connection down and
    // puts the system proxy back; only then is the account signed out and the login page shown.
    void logoutWhileConnectedWaitsForTheDisconnect()
    {
        QVERIFY(auth->isLoggedIn());
        QCOMPARE(section(), 0);
        QTRY_VERIFY(shell->property("subscriptionsPage").value<QQuickItem *>()->property("hasDisplaySubscription").toBool());

        click(item("powerMouseArea"), "powerMouseArea");
        QTRY_VERIFY_WITH_TIMEOUT(controller->isConnectedState(), 20000);
        QTRY_VERIFY(!controller->connectionTransitionActive());
        QCOMPARE(controller->connectedSubscriptionUrl(), subscriptions->subscriptionUrlAt(0));
        const QJsonObject proxied = systemProxyStore();
        QCOMPARE(proxied.value("mode").toString(), QStringLiteral("manual"));
        const QJsonObject http = proxied.value("http").toObject();
        QCOMPARE(http.value("host").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(http.value("port").toInt(), controller->localProxyPortValue());

        // What each side saw when it changed, in order.
        QStringList events;
        const QMetaObject::Connection connectedWatch =
            connect(controller.get(), &service::isConnectedChanged, this, [&] {
                events << QStringLiteral("connected=%1 signedIn=%2")
                              .arg(controller->isConnectedState())
                              .arg(auth->isLoggedIn());
            });
        const QMetaObject::Connection signedInWatch = connect(auth.get(), &AuthHandler::isLoggedInChanged, this, [&] {
            events << QStringLiteral("signedIn=%1 connected=%2")
                          .arg(auth->isLoggedIn())
                          .arg(controller->isConnectedState());
        });

        openMenu();
        click(menuEntry("logoutButton"), "logoutButton");
        QTRY_VERIFY_WITH_TIMEOUT(!auth->isLoggedIn(), 10000);
        disconnect(connectedWatch);
        disconnect(signedInWatch);

        QCOMPARE(events, QStringList({QStringLiteral("connected=0 signedIn=1"), QStringLiteral("signedIn=0 connected=0")}));
        QVERIFY(!controller->connectionTransitionActive());
        QVERIFY(!controller->connectionCleanupRequired());
        QVERIFY(!shell->property("logoutPending").toBool());
        QVERIFY(systemProxyStore().value("mode").toString() != QStringLiteral("manual"));
        QCOMPARE(authPage(), QStringLiteral("login"));
        QCOMPARE(section(), 0);
        QCOMPARE(stackIndex(), 7);
        QVERIFY(!item("loggedOutDisconnectButton")->isVisible());
        waitForMenuClosed();
        openMenu();
        QVERIFY(!menuEntry("storeButton")->isEnabled());
    }
};

QTEST_MAIN(TestShellE2E)
#include "tst_e2e_shell.moc"
