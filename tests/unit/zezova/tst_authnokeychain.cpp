#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "authTestSupport.h"
#include "foundation/appSettings.h"
#include "testProfile.h"
#include "zezova/authHandler.h"
#include "zezova/keychainCredentialStore.h"

using namespace AuthTestSupport;

// No keychain answers (the session bus address leads nowhere): the secrets stay in memory for
// the run, nothing secret reaches the settings file, and the next run signs out cleanly.
class TestAuthNoKeychain : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    std::unique_ptr<DevPanelServer> panel;

private slots:
    void initTestCase()
    {
        QVERIFY(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains("nonexistent"));
        panel = startPanel();
        QVERIFY(panel);
    }

    void storeGivesUpAtOnce()
    {
        KeychainCredentialStore store(QStringLiteral("qumo-test"));
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!store.write("k", "v"));
        QVERIFY(!store.available());
        QCOMPARE(store.read("k"), QString());
        QVERIFY(!store.remove("k"));
        QVERIFY(elapsed.elapsed() < 4000);
    }

    void sessionLastsForTheRunOnly()
    {
        const QString issued = token(5, QDateTime::currentSecsSinceEpoch() + 86400);
        setRoutes(*panel, {{"POST /v1/auth/login", json(tokenReply(issued))}});
        AuthHandler auth(std::make_unique<KeychainCredentialStore>(QStringLiteral("qumo-test")));
        QVERIFY(auth.login("mem@example.com", "memory-only-pw"));
        QCOMPARE(auth.authToken(), issued);
        {
            QSettings settings = appSettings();
            QVERIFY(!settings.contains("Auth/token"));
            QVERIFY(!settings.contains("Auth/password"));
            QCOMPARE(settings.value("Auth/email").toString(), "mem@example.com");
        }
        // In this run the password still serves a recovery.
        setRoutes(*panel, {{"POST /v1/auth/login", json(tokenReply(token(5, 0, "renewed")))}});
        QVERIFY(auth.recoverFromAuthFailure());

        const qsizetype before = panel->requestLog().size();
        AuthHandler next(std::make_unique<KeychainCredentialStore>(QStringLiteral("qumo-test")));
        QSignalSpy expired(&next, &AuthHandler::sessionExpired);
        QSignalSpy restored(&next, &AuthHandler::sessionRestored);
        next.initializeSession();
        QVERIFY(expired.size() >= 1);
        QCOMPARE(restored.size(), 0);
        QVERIFY(!next.isLoggedIn());
        QCOMPARE(next.userEmail(), QString());
        QCOMPARE(next.authRecoveryError(), "Authentication expired, please log in again");
        QVERIFY(!appSettings().contains("Auth/email"));
        QCOMPARE(panel->requestLog().size(), before);
    }

    void cleanupTestCase() { panel.reset(); }
};

QTEST_GUILESS_MAIN(TestAuthNoKeychain)
#include "tst_authnokeychain.moc"
