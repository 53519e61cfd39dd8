// The module's real window with the real version checker and updater against the development
// panel, whose version document no longer supports this build: the window asks for the version
// with the start-up check, shows the version blocker instead of the shell and never restores the
// session; the blocker's download button leads through the update dialog to a package downloaded
// into the cache folder and handed to the (recording) desktop launcher.
#include <QFile>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include "clientObjects.h"
#include "devPanelFixture.h"
#include "network/remoteConfig.h"
#include "recordingLauncher.h"
#include "testProfile.h"
#include "version/appUpdater.h"
#include "version/versionChecker.h"

namespace {

// Serves a fixed version document and package from the development panel, then drives the QML
// window by clicking its named items. The setup follows the dependencies: the remote configuration
// feeds the checker, the checker feeds the updater, and both are published to QML before the
// window is created. The two tests share that window and depend on their order, since the second
// starts from the blocker the first one waited for. The launcher records what would be opened and
// each request to quit, so the test can check the install step as numbers and paths.
const QString downloadPath = QStringLiteral("/downloads/qumo-9.1.0.exe");
// 2 + 8190 = 8192 bytes, all ASCII, so the package passes unchanged through the QString that the
// response body is built from.
const QByteArray package = "MZ" + QByteArray(8190, 'q');

// The update is required because min_version, 9.0.0, lies above the running build; latest_version,
// 9.1.0, matches the file name in downloadPath.
QJsonObject unsupportedVersion()
{
    return {{"json", QJsonObject{{"min_version", "9.0.0"},
                                 {"latest_version", "9.1.0"},
                                 {"update_url", "${ORIGIN}/"},
                                 {"download_urls", QJsonObject{{"windows", "${ORIGIN}" + downloadPath}}}}}};
}

} // namespace

// QObject has to be the first base class, as moc requires with multiple inheritance.
class TestVersionE2E : public QObject, public ClientObjects
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    // Declared in dependency order: the checker is built on the configuration and the updater on
    // the checker, so even implicit destruction, which runs in reverse, would take the users down
    // first.
    std::unique_ptr<RemoteConfig> config;
    std::unique_ptr<VersionChecker> checker;
    std::unique_ptr<AppUpdater> updater;
    // Not owned: the updater receives the launcher, so this pointer is valid only as long as the
    // updater lives.
    RecordingLauncher *launcher = nullptr;
    QQuickWindow *window = nullptr;

    QQuickItem *item(const char *name) const { return host->find(QLatin1String(name)); }

private slots:
    void initTestCase()
    {
        // Both routes must be in place before the window exists, because its start-up check
        // requests the version document without any call from the test.
        QVERIFY(ServiceFixture::setUp({{"GET /version.json", unsupportedVersion()},
                                       {"GET " + downloadPath, QJsonObject{{"body", QString::fromLatin1(package)}}}}));
        makeClient();
        config = DevPanelFixture::appliedRemoteConfig(ServiceFixture::panel());
        QVERIFY(config);
        checker = std::make_unique<VersionChecker>(*config);
        auto recording = std::make_unique<RecordingLauncher>(controller.get());
        // Taken before the move below, which leaves the unique_ptr empty.
        launcher = recording.get();
        updater = std::make_unique<AppUpdater>(controller.get(), *checker, std::move(recording));

        QQmlContext *context = host->context();
        // Set before the window is created, so that bindings in Main find both objects when they
        // are first evaluated.
        context->setContextProperty(QStringLiteral("versionChecker"), checker.get());
        context->setContextProperty(QStringLiteral("appUpdater"), updater.get());

        window = host->createWindow("Main {}");
        QVERIFY2(window, qPrintable(host->errorString()));
    }

    void cleanupTestCase()
    {
        // Teardown runs from user to used: first the QML that refers to checker and updater, then
        // the updater, the checker and its configuration, and last the client objects with the
        // controller the updater was given.
        window = nullptr;
        host.reset();
        updater.reset();
        checker.reset();
        config.reset();
        releaseClient();
    }

    void unsupportedVersionBlocksTheWindow()
    {
        // The test never starts the check itself; it waits for the window to have done so. The
        // results below mean something only after that.
        QTRY_VERIFY_WITH_TIMEOUT(checker->checkedValue(), 20000);
        QVERIFY(checker->updateRequiredValue());
        QCOMPARE(checker->minimumVersionValue(), QStringLiteral("9.0.0"));

        QQuickItem *blocker = item("versionBlocker");
        QVERIFY(blocker);
        QTRY_VERIFY(blocker->isVisible());
        QVERIFY(!item("mainContent")->isVisible());
        QCOMPARE(blocker->property("downloadUrl").toString(), checker->downloadUrlValue());
        QTRY_VERIFY(!item("loadingOverlay")->property("active").toBool());
        QVERIFY(!window->property("sessionInitializationRequested").toBool());
        QVERIFY(!auth->isInitializing());

        // Counts only the version document's requests and skips other paths in the log. A repeated
        // check would make the count 2 and fail the test.
        int versionRequests = 0;
        for (const QJsonObject &entry : ServiceFixture::panel().requestLog()) {
            if (entry.value("path").toString() != QLatin1String("/version.json"))
                continue;
            ++versionRequests;
            QCOMPARE(entry.value("method").toString(), QStringLiteral("GET"));
            QCOMPARE(DevPanelServer::requestHeader(entry, "Accept"), QStringLiteral("application/json"));
        }
        QCOMPARE(versionRequests, 1);
    }

    // Download button, update dialog, download into the cache folder, install: the VPN is idle,
    // so the package is handed over at once and the program would quit.
    void blockerLeadsToTheUpdate()
    {
        host->click("blockerDownloadButton");
        QQuickItem *proceed = item("proceedButton");
        QVERIFY(proceed);
        // The dialog needs time to open, and a click on a hidden or disabled item would have no
        // effect.
        QTRY_VERIFY(proceed->isVisible() && proceed->isEnabled());
        host->click(proceed, "proceedButton (download)");
        QTRY_COMPARE_WITH_TIMEOUT(updater->stateValue(), QStringLiteral("ready"), 20000);

        // Only the start of the path is compared; what follows "release-" is left open.
        const QString path = updater->packageFilePath();
        QVERIFY(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                + QStringLiteral("/updates/release-")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), package);
        // The same button name serves both steps: it started the download above and now has to
        // offer the install.
        QTRY_VERIFY(item("proceedButton")->isVisible());
        QCOMPARE(item("proceedButton")->property("text").toString(), QStringLiteral("Install"));

        launcher->active = true;
        host->click(item("proceedButton"), "proceedButton (install)");
        QTRY_COMPARE(launcher->quits, 1);
        // Compares the whole list, so a second hand-over would fail as well as a wrong path.
        QCOMPARE(launcher->opened, QStringList{path});
        QCOMPARE(updater->stateValue(), QStringLiteral("installing"));
        QVERIFY(controller->updateInstalling);
        QVERIFY(!item("mainContent")->isEnabled());
    }
};

QTEST_MAIN(TestVersionE2E)
#include "tst_e2e_version.moc"
