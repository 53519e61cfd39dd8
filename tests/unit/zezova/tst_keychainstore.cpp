/*
 * Checks KeychainCredentialStore first alone and then under AuthHandler, with the secrets held by
 * a running Secret Service. initTestCase() must bring up the service before a store is used, and
 * the stores share one service name, so separate objects and a separate process see the same
 * entries. The second test follows one account through sign-in, a search of the profile's files,
 * restores, a recovery and sign-out.
 */
#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "authTestSupport.h"
#include "foundation/appSettings.h"
#include "privateSecretService.h"
#include "testProfile.h"
#include "zezova/authHandler.h"
#include "zezova/keychainCredentialStore.h"

using namespace AuthTestSupport;

namespace {

// The service is started with this name, and the stores and the probe process get it too. With a
// different name they would look among other entries.
const QString service = QStringLiteral("qumo-test");

// Every regular file under dir whose bytes contain needle.
QStringList filesContaining(const QString &dir, const QByteArray &needle)
{
    QStringList hits;
    // Hidden entries and subdirectories are included, so that dot directories are searched as
    // well.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // QDir::System also lists sockets and pipes. They are passed over before opening, as
        // opening a pipe to read can block until someone writes to it.
        if (!it.fileInfo().isFile())
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            hits << path;
    }
    return hits;
}

} // namespace

// The credential store on a real Secret Service: a private D-Bus session with an unlocked
// gnome-keyring, both under the test profile and ended with the test.
class TestKeychainStore : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    std::unique_ptr<PrivateSecretService> secretService = std::make_unique<PrivateSecretService>();
    std::unique_ptr<DevPanelServer> panel;

private slots:
    void initTestCase()
    {
        QVERIFY(secretService->start(service));
        panel = startPanel();
        QVERIFY(panel);
    }

    void cleanupTestCase()
    {
        // Ends both helpers here instead of leaving them to the destructor of the test object.
        panel.reset();
        secretService.reset();
    }

    // A missing key reads as an empty string, a second write replaces the first, and removing an
    // absent entry still succeeds.
    void roundTrip()
    {
        KeychainCredentialStore store(service);
        QCOMPARE(store.read("nobody/token"), QString());
        QVERIFY(store.write("a/token", "first value"));
        QVERIFY(store.write("a/token", "second value"));
        QVERIFY(store.write("b/token", "other"));
        // Reads through a fresh object, so the value must come from the service and not from
        // something the first object remembers.
        QCOMPARE(KeychainCredentialStore(service).read("a/token"), "second value");
        QVERIFY(store.remove("a/token"));
        QVERIFY(store.remove("a/token"));
        QCOMPARE(store.read("a/token"), QString());
        QCOMPARE(store.read("b/token"), "other");
        // An empty secret removes the entry.
        QVERIFY(store.write("b/token", QString()));
        QCOMPARE(store.read("b/token"), QString());
        QVERIFY(store.available());
    }

    // Follows one sign-in through its whole life. The password is a distinctive text, so that a
    // match in a file cannot be chance.
    void signInKeepsSecretsOutOfTheProfileFiles()
    {
        const QString password = QStringLiteral("Keychain-Only-Password-93");
        const QString issued = token(321, QDateTime::currentSecsSinceEpoch() + 86400, "keychain");
        setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(issued))}});
        {
            // The block destroys the handler before the files are searched, so whatever it writes
            // on its way out is covered too.
            AuthHandler auth(std::make_unique<KeychainCredentialStore>(service));
            QVERIFY(auth.login("key@example.com", password));
        }

        QCOMPARE(filesContaining(TestProfile::root(), password.toUtf8()), QStringList());
        QCOMPARE(filesContaining(TestProfile::root(), issued.toUtf8()), QStringList());
        // Shows that the sign-in did write its settings, which gives the two empty searches above
        // their meaning.
        QVERIFY(appSettings().contains("Auth/email"));

        // A new process restores the session from the keychain without asking the panel.
        const qsizetype before = panel->requestLog().size();
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The probe gets the service name as its argument and is found through QUMO_BUILD_DIR,
        // which must be set for this test.
        probe.start(qEnvironmentVariable("QUMO_BUILD_DIR") + "/tests/auth_restore_probe", {service});
        QVERIFY(probe.waitForFinished(20000));
        QCOMPARE(probe.exitCode(), 0);
        const QJsonObject report = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
        QCOMPARE(report.value("outcome").toString(), "restored");
        QCOMPARE(report.value("userId").toString(), "321");
        QCOMPARE(report.value("userEmail").toString(), "key@example.com");
        // The probe reports a SHA-256 of the token, enough to prove it is the same one without
        // printing it.
        QCOMPARE(report.value("tokenSha256").toString(),
                 QString::fromLatin1(QCryptographicHash::hash(issued.toUtf8(), QCryptographicHash::Sha256).toHex()));
        QCOMPARE(panel->requestLog().size(), before);

        // So does a new handler in this one, which then goes on to use the saved password.
        AuthHandler next(std::make_unique<KeychainCredentialStore>(service));
        QSignalSpy restored(&next, &AuthHandler::sessionRestored);
        next.initializeSession();
        QCOMPARE(restored.size(), 1);
        QCOMPARE(next.authToken(), issued);
        QCOMPARE(next.userId(), "321");
        QCOMPARE(panel->requestLog().size(), before);

        // Its recovery signs in with the password from the keychain.
        setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(token(321, 0, "again")))}});
        QVERIFY(next.recoverFromAuthFailure());
        // The count starts at the mark taken before the probe, so this one sign-in is the sole
        // request to that path across both restores and the recovery.
        const QList<QJsonObject> sent = requestsTo(*panel, loginPath, before);
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent[0].value("body").toString().contains(password));

        // Sign-out removes the secrets: the run after it has no session.
        next.logout();
        // Read through a new store object, so it is the service that must have lost the entry.
        QCOMPARE(KeychainCredentialStore(service).read("email:key@example.com/password"), QString());
        AuthHandler afterLogout(std::make_unique<KeychainCredentialStore>(service));
        QSignalSpy expired(&afterLogout, &AuthHandler::sessionExpired);
        afterLogout.initializeSession();
        QCOMPARE(expired.size(), 1);
        QVERIFY(!afterLogout.isLoggedIn());
    }
};

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "tst_keychainstore.moc"
