// The updater against the development panel: the package download into the cache folder with
// its headers, bounds and checks, cancelling, and the installation that first brings the real
// VPN connection down and then hands the package to a recording launcher.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include "devPanelFixture.h"
#include "logCapture.h"
#include "recordingLauncher.h"
#include "network/remoteConfig.h"
#include "serviceFixture.h"
#include "testProfile.h"
#include "version/appUpdater.h"
#include "version/versionChecker.h"

namespace {

const QString packagePath = QStringLiteral("/downloads/qumo-1.7.0.exe");
const QString packageRoute = QStringLiteral("GET ") + packagePath;

// Offers 1.7.0 with 1.0.0 as the minimum, so there is an update but no duty to take it. With an
// empty download the update stays available while the checker has no address for it, which
// unavailableKeepsAReadyPackage relies on.
QJsonObject versionDocument(const QString &download)
{
    return {{"json", QJsonObject{{"min_version", "1.0.0"},
                                 {"latest_version", "1.7.0"},
                                 {"update_url", "${ORIGIN}/"},
                                 {"download_urls", QJsonObject{{"windows", download}}}}}};
}

// A package of `size` bytes that begins with `magic`.
QByteArray packageBytes(qsizetype size, const QByteArray &magic = "MZ")
{
    // The filler alone is already size bytes long, so the cut gives exactly size bytes: for 4096,
    // 2 + 4096 = 4098 bytes are cut to 4096. A size shorter than the magic would cut the magic
    // itself.
    return (magic + QByteArray(size, 'q')).left(size);
}

QJsonObject served(const QByteArray &body)
{
    return {{"body", QString::fromLatin1(body)}};
}

// A function and not a constant, because the cache location depends on the application's name and
// on Qt's test mode, and a constant of this namespace would be computed before main runs.
QString updatesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/updates");
}

QStringList releaseFolders()
{
    return QDir(updatesFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// Finds the first captured message with the updater's marker, this key and a blank, and drops
// whatever the logger put in front. The blank keeps a key from matching a longer one that begins
// with it. Without a match the result is empty, which fails the callers' comparisons.
QString updaterLine(const LogCapture &capture, const QString &key)
{
    for (const QString &message : capture.messages()) {
        const qsizetype at = message.indexOf(QStringLiteral("[Updater]: ") + key + QLatin1Char(' '));
        if (at >= 0)
            return message.mid(at);
    }
    return QString();
}

} // namespace

// The configuration, the checker and the controller are shared by the tests, while every test and
// data row starts with a new updater and launcher. A test that changes something shared, such as
// the version document, the engine faults or the controller's updateInstalling flag, has to put it
// back itself.
class TestAppUpdater : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    // The order of these members matters: they are destroyed from last to first, so the updater
    // goes before the controller and the checker it was given, and the checker before its
    // configuration.
    std::unique_ptr<RemoteConfig> config;
    std::unique_ptr<VersionChecker> checker;
    std::unique_ptr<service> vpn;
    std::unique_ptr<AppUpdater> updater;
    // Points to the object that makeUpdater moved into the updater, so it is valid as long as that
    // updater lives. Read the recorded values before resetting the updater.
    RecordingLauncher *launcher = nullptr;

    void makeUpdater(const UpdaterLimits &limits = {})
    {
        // Ends the old updater before the new one is built. The assignment below would destroy it
        // only afterwards, and for a while two updaters would share the updates folder and the
        // controller.
        updater.reset();
        auto recording = std::make_unique<RecordingLauncher>(vpn.get());
        launcher = recording.get();
        updater = std::make_unique<AppUpdater>(vpn.get(), *checker, std::move(recording));
        updater->setLimits(limits);
    }

    bool checkVersions()
    {
        // The spy has to exist before the check starts, and wait counts just the signals that
        // arrive while it runs. The configuration names a version URL, so the end comes from the
        // network and not from within the call.
        QSignalSpy finished(checker.get(), &VersionChecker::checkFinished);
        checker->checkMinimumSupportedVersion();
        return finished.wait(20000);
    }

    // Downloads until the updater settles; the state it ended in.
    QString download()
    {
        QSignalSpy states(updater.get(), &AppUpdater::stateChanged);
        // A refusal leaves a state other than "downloading", which is returned without waiting. On
        // a timeout the returned text equals no state name, so the caller's QCOMPARE fails and
        // prints it.
        updater->downloadUpdate();
        if (updater->stateValue() == QLatin1String("downloading")
            && !QTest::qWaitFor([&] { return updater->stateValue() != QLatin1String("downloading"); }, 20000))
            return QStringLiteral("still downloading after 20 s");
        return updater->stateValue();
    }

    // A fresh controller connected with the given engine faults, and an updater with a package
    // in "ready" on it.
    void connectWithReadyPackage(const QJsonObject &faults, const UpdaterLimits &limits = {})
    {
        // The updater was given a raw pointer to the controller, so it must be gone before the
        // assignment below destroys that controller.
        updater.reset();
        vpn = ServiceFixture::makeService();
        makeUpdater(limits);
        QCOMPARE(download(), QStringLiteral("ready"));
        ServiceFixture::setEngineFaults(faults);
        QVERIFY(vpn->selectSubscription(ServiceFixture::subscriptionUrl()));
        vpn->ToggleConnection();
        QTRY_VERIFY_WITH_TIMEOUT(vpn->isConnectedState() && !vpn->connectionTransitionActive(), 20000);
    }

    // Stricter than the launcher's vpnUpWhenOpened, which looks at the first two conditions: a
    // controller that still has cleanup to do does not count as idle here.
    bool vpnIdle() const
    {
        return !vpn->isConnectedState() && !vpn->connectionTransitionActive() && !vpn->connectionCleanupRequired();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ServiceFixture::setUp({{"GET /version.json", versionDocument("${ORIGIN}" + packagePath)},
                                       {packageRoute, served(packageBytes(4096))}}));
        // Each step feeds the next: the running panel, the configuration applied from it, the
        // checker built on that, and later the updater built on the checker. A failure here makes
        // Qt Test skip the tests but still run cleanupTestCase.
        config = DevPanelFixture::appliedRemoteConfig(ServiceFixture::panel());
        QVERIFY(config);
        checker = std::make_unique<VersionChecker>(*config);
        QVERIFY(checkVersions());
        QVERIFY(checker->updateAvailableValue());
        QVERIFY(!checker->downloadUrlValue().isEmpty());
        vpn = ServiceFixture::makeService();
    }

    void init()
    {
        // Qt Test calls this before every test and data row. It undoes a package route replaced by
        // the test before; the version route is not touched here.
        ServiceFixture::setPanelRoute(packageRoute, served(packageBytes(4096)));
        makeUpdater();
    }

    // Runs after failed tests as well. The updater goes first, so that it no longer uses the
    // folder when it is removed. The removal also takes a handed-over package, which outlives its
    // updater.
    void cleanup()
    {
        updater.reset();
        launcher = nullptr;
        QDir(updatesFolder()).removeRecursively();
    }

    void cleanupTestCase()
    {
        // vpn is null when initTestCase failed before creating it, hence the checks. The
        // controller is kept until its transition has ended and is destroyed before the engine is
        // reset.
        if (vpn && !vpnIdle())
            vpn->forceDisconnect(QStringLiteral("test_cleanup"));
        if (vpn)
            QTRY_VERIFY_WITH_TIMEOUT(!vpn->connectionTransitionActive(), 10000);
        vpn.reset();
        ServiceFixture::resetEngineAndProxy();
    }

    // In the background the package waits in "ready" inside its own release folder of the cache
    // location, fetched with the headers that keep it unencoded and uncached.
    void downloadIntoTheCacheFolder()
    {
        // The panel's log runs on through the tests, so the search below starts at its present end
        // and cannot pick up an earlier request for the same path.
        const qsizetype logStart = ServiceFixture::panel().requestLog().size();
        QSignalSpy failures(updater.get(), &AppUpdater::operationFailed);
        QSignalSpy progress(updater.get(), &AppUpdater::progressChanged);
        QCOMPARE(download(), QStringLiteral("ready"));
        QVERIFY(failures.isEmpty());
        QVERIFY(updater->errorKeyValue().isEmpty());
        QCOMPARE(updater->progressValue(), 1.0);
        QVERIFY(progress.size() >= 2);

        const QString path = updater->packageFilePath();
        // The folder is escaped because a path can contain characters with a meaning in regular
        // expressions. The file name is fixed and not taken from the download address, which ends
        // in another one.
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(updatesFolder()) + "/release-[^/]{6}/update\\.exe$")
                     .match(path)
                     .hasMatch(),
                 qPrintable(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), packageBytes(4096));
        QCOMPARE(releaseFolders().size(), 1);
        QVERIFY(launcher->opened.isEmpty());

        QJsonObject sent;
        const QList<QJsonObject> log = ServiceFixture::panel().requestLog();
        for (qsizetype i = logStart; i < log.size(); ++i) {
            if (log.at(i).value("path").toString() == packagePath)
                sent = log.at(i);
        }
        QCOMPARE(sent.value("method").toString(), QStringLiteral("GET"));
        // For a compressed answer Content-Length counts the compressed bytes, so the announced
        // size could not be held against the size of the package.
        QCOMPARE(DevPanelServer::requestHeader(sent, "Accept-Encoding"), QStringLiteral("identity"));
        QCOMPARE(DevPanelServer::requestHeader(sent, "Cache-Control"), QStringLiteral("no-cache"));
        QCOMPARE(DevPanelServer::requestHeader(sent, "Connection"), QStringLiteral("close"));

        // A second download replaces the first package and its folder.
        QCOMPARE(download(), QStringLiteral("ready"));
        QCOMPARE(releaseFolders().size(), 1);
        QVERIFY(!QFile::exists(path));

        // The package does not outlive the updater unless it was handed over.
        updater.reset();
        QVERIFY(releaseFolders().isEmpty());
    }

    void rejectedDownloads_data()
    {
        // detail is the beginning of the log text after the key; what follows the last colon is
        // left open. In "bytes 900/1000" the first number is what arrived and the second what the
        // answer announced.
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("detail");

        // 1073741824 bytes, far above the 4096 of the largest package here, so the limit plays no
        // part in these rows. The column holds qint64 and Qt Test refuses another integer type,
        // hence the cast in the last row.
        const qint64 noLimit = qint64(1) << 30;
        // The body begins like a valid package, so it is the status that makes this a failed
        // download and not the content.
        QTest::newRow("not found") << QJsonObject{{"status", 404}, {"body", QString::fromLatin1(packageBytes(500))}}
                                   << noLimit << "update_download_failed" << "HTTP 404, bytes 500/500: ";
        QTest::newRow("server error") << QJsonObject{{"status", 503}, {"body", "busy"}} << noLimit
                                      << "update_download_failed" << "HTTP 503, bytes 4/4: ";
        QTest::newRow("empty body") << served({}) << noLimit << "update_download_failed" << "HTTP 200, bytes 0/0: ";
        QJsonObject shortBody = served(packageBytes(900));
        shortBody.insert("contentLength", 1000);
        QTest::newRow("shorter than announced") << shortBody << noLimit << "update_download_failed"
                                                << "HTTP 200, bytes 900/1000: ";
        QTest::newRow("connection dropped") << QJsonObject{{"drop", true}} << noLimit << "update_download_failed"
                                            << "HTTP 0, bytes 0/0: ";
        QTest::newRow("not an installer") << served(packageBytes(4096, "PK\x03\x04")) << noLimit
                                          << "update_invalid_package" << "Unexpected package format";
        // This one does begin with "MZ", so it is refused for its length.
        QTest::newRow("63 bytes") << served(packageBytes(63)) << noLimit << "update_invalid_package"
                                  << "Unexpected package format";
        // 1001 bytes against a limit of 1000; packageOfExactlyTheLimit tests the other side of
        // this boundary.
        QTest::newRow("one byte over the limit") << served(packageBytes(1001)) << qint64(1000)
                                                 << "update_invalid_package" << "Package exceeds size limit";
    }

    // Every failure ends in "idle" with one operationFailed, its log line, and no folder left.
    void rejectedDownloads()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(qint64, limit);
        QFETCH(QString, key);
        QFETCH(QString, detail);

        UpdaterLimits limits;
        limits.maxPackageBytes = limit;
        makeUpdater(limits);
        ServiceFixture::setPanelRoute(packageRoute, answer);
        LogCapture capture;
        QSignalSpy failures(updater.get(), &AppUpdater::operationFailed);

        QCOMPARE(download(), QStringLiteral("idle"));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(), key);
        QCOMPARE(updater->errorKeyValue(), key);
        QVERIFY(updater->packageFilePath().isEmpty());
        QVERIFY2(releaseFolders().isEmpty(), qPrintable(releaseFolders().join(',')));
        const QString line = updaterLine(capture, key);
        QVERIFY2(line.startsWith(QStringLiteral("[Updater]: ") + key + QLatin1Char(' ') + detail), qPrintable(line));
        QVERIFY(launcher->opened.isEmpty());
    }

    // Exactly the limit is still a package.
    void packageOfExactlyTheLimit()
    {
        UpdaterLimits limits;
        limits.maxPackageBytes = 1000;
        makeUpdater(limits);
        ServiceFixture::setPanelRoute(packageRoute, served(packageBytes(1000)));
        QCOMPARE(download(), QStringLiteral("ready"));
        QCOMPARE(QFile(updater->packageFilePath()).size(), 1000);
    }

    void downloadDeadline()
    {
        UpdaterLimits limits;
        // The deadline of 300 ms comes well before the answer, which is held back for 3000 ms. It
        // is reported with a key of its own, apart from update_download_failed.
        limits.downloadTimeoutMs = 300;
        makeUpdater(limits);
        QJsonObject slow = served(packageBytes(4096));
        slow.insert("delayMs", 3000);
        ServiceFixture::setPanelRoute(packageRoute, slow);
        QSignalSpy failures(updater.get(), &AppUpdater::operationFailed);
        QCOMPARE(download(), QStringLiteral("idle"));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(), QStringLiteral("update_download_timeout"));
        QVERIFY(releaseFolders().isEmpty());
    }

    // Cancelling is quiet: back to "idle", no failure, the folder gone, a later download works.
    void cancelRemovesTheFolder()
    {
        QJsonObject slow = served(packageBytes(4096));
        slow.insert("delayMs", 2000);
        ServiceFixture::setPanelRoute(packageRoute, slow);
        QSignalSpy failures(updater.get(), &AppUpdater::operationFailed);
        updater->downloadUpdate();
        QCOMPARE(updater->stateValue(), QStringLiteral("downloading"));
        // The release folder exists from the start of the download, while the answer is still held
        // back, so cancelling has something to remove.
        QCOMPARE(releaseFolders().size(), 1);
        // Asking again while downloading changes nothing.
        updater->downloadUpdate();
        updater->installUpdate();
        QCOMPARE(releaseFolders().size(), 1);

        updater->cancelDownload();
        QCOMPARE(updater->stateValue(), QStringLiteral("idle"));
        QVERIFY(updater->errorKeyValue().isEmpty());
        QVERIFY(releaseFolders().isEmpty());
        // Longer than the 2000 ms delay, so an answer that still had an effect after the cancel
        // would show up as a failure or a changed state.
        QTest::qWait(2300);
        QVERIFY(failures.isEmpty());
        QCOMPARE(updater->stateValue(), QStringLiteral("idle"));

        ServiceFixture::setPanelRoute(packageRoute, served(packageBytes(4096)));
        QCOMPARE(download(), QStringLiteral("ready"));
    }

    // Nothing to download while the checker offers none; a package already downloaded stays.
    void unavailableKeepsAReadyPackage()
    {
        QCOMPARE(download(), QStringLiteral("ready"));
        const QString path = updater->packageFilePath();

        ServiceFixture::setPanelRoute("GET /version.json", versionDocument(""));
        QVERIFY(checkVersions());
        QVERIFY(checker->updateAvailableValue());
        QVERIFY(checker->downloadUrlValue().isEmpty());
        QSignalSpy failures(updater.get(), &AppUpdater::operationFailed);
        updater->downloadUpdate();
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(), QStringLiteral("update_unavailable"));
        QCOMPARE(updater->stateValue(), QStringLiteral("ready"));
        QVERIFY(QFile::exists(path));

        // From "idle" the same refusal leaves nothing behind.
        makeUpdater();
        updater->downloadUpdate();
        QCOMPARE(updater->stateValue(), QStringLiteral("idle"));
        QCOMPARE(updater->errorKeyValue(), QStringLiteral("update_unavailable"));

        // The checker is shared and init does not restore this route, so without this the
        // following tests would find no download address.
        ServiceFixture::setPanelRoute("GET /version.json", versionDocument("${ORIGIN}" + packagePath));
        QVERIFY(checkVersions());
        QVERIFY(!checker->downloadUrlValue().isEmpty());
    }

    // With the window active the installation follows the download by itself: the VPN is idle,
    // so the package's folder is handed over on the next turn of the event loop and the program
    // quits; the folder stays on disk.
    void activeWindowInstallsAtOnce()
    {
        launcher->active = true;
        QSignalSpy states(updater.get(), &AppUpdater::stateChanged);
        updater->downloadUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(updater->stateValue(), QStringLiteral("installing"), 20000);
        QVERIFY(updater->installingUpdate());
        QVERIFY(vpn->updateInstalling);
        QTRY_COMPARE(launcher->quits, 1);
        QCOMPARE(launcher->opened, QStringList{updater->packageFilePath()});
        QCOMPARE(updater->stateValue(), QStringLiteral("installing"));
        QVERIFY(vpn->updateInstalling);
        const QString path = updater->packageFilePath();

        updater.reset();
        QVERIFY(QFile::exists(path));
        // The flag lives in the shared controller and outlives the updater. Left set, it would
        // stand in the way of connecting in later tests.
        vpn->updateInstalling = false;
    }

    // The desktop refuses the package: "update_install_failed", the package stays, and the
    // controller may connect again.
    void refusedHandOver()
    {
        QCOMPARE(download(), QStringLiteral("ready"));
        // Set after the download, because with an active window the installation would have begun
        // by itself.
        launcher->active = true;
        launcher->accepts = false;
        QSignalSpy failures(updater.get(), &AppUpdater::operationFailed);
        updater->installUpdate();
        // The refusal comes in a later turn of the event loop, so "installing" can be seen first
        // and the failure has to be waited for.
        QCOMPARE(updater->stateValue(), QStringLiteral("installing"));
        QVERIFY(failures.wait(5000));
        QCOMPARE(failures.first().first().toString(), QStringLiteral("update_install_failed"));
        QCOMPARE(updater->stateValue(), QStringLiteral("ready"));
        QVERIFY(!vpn->updateInstalling);
        QVERIFY(!updater->installingUpdate());
        QCOMPARE(launcher->quits, 0);
        QVERIFY(QFile::exists(updater->packageFilePath()));
    }

    // The window went to the background: back to "ready" without a failure.
    void backgroundWindowWaitsInReady()
    {
        QCOMPARE(download(), QStringLiteral("ready"));
        QSignalSpy failures(updater.get(), &AppUpdater::operationFailed);
        // launcher->active is false by default. The installation starts all the same and gives way
        // before the package would be opened.
        updater->installUpdate();
        QCOMPARE(updater->stateValue(), QStringLiteral("installing"));
        QTRY_COMPARE(updater->stateValue(), QStringLiteral("ready"));
        QVERIFY(failures.isEmpty());
        QVERIFY(!vpn->updateInstalling);
        QVERIFY(launcher->opened.isEmpty());
    }

    // A package changed on disk after the download fails the check again and is dropped.
    void packageChangedBeforeInstalling()
    {
        QCOMPARE(download(), QStringLiteral("ready"));
        QFile file(updater->packageFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Two bytes remain, wrong in both length and beginning. The check runs within
        // installUpdate, so the failure is already there when the call returns.
        file.write("ZM");
        file.close();
        QSignalSpy failures(updater.get(), &AppUpdater::operationFailed);
        updater->installUpdate();
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(), QStringLiteral("update_invalid_package"));
        QCOMPARE(updater->stateValue(), QStringLiteral("idle"));
        QVERIFY(releaseFolders().isEmpty());
    }

    // A connected VPN is brought down first; new connections are refused meanwhile; the
    // package is handed over only once the engine has stopped.
    void disconnectsTheVpnBeforeInstalling()
    {
        QCOMPARE(download(), QStringLiteral("ready"));
        QVERIFY(vpn->selectSubscription(ServiceFixture::subscriptionUrl()));
        vpn->ToggleConnection();
        QTRY_VERIFY_WITH_TIMEOUT(vpn->isConnectedState() && !vpn->connectionTransitionActive(), 20000);

        launcher->active = true;
        updater->installUpdate();
        QCOMPARE(updater->stateValue(), QStringLiteral("installing"));
        QVERIFY(vpn->updateInstalling);
        QCOMPARE(vpn->checkConnectionPreconditions(), QStringLiteral("application_exiting"));
        QTRY_COMPARE_WITH_TIMEOUT(launcher->quits, 1, 20000);
        QCOMPARE(launcher->opened.size(), 1);
        // The launcher noted this at the moment of opening. Looking at the controller now would
        // not show whether the package was handed over too early.
        QVERIFY(!launcher->vpnUpWhenOpened);
        QVERIFY(vpnIdle());
        updater.reset();
        vpn->updateInstalling = false;
    }

    void vpnThatWillNotStop_data()
    {
        // deadlineMs becomes disconnectTimeoutMs. The first row allows 70000 ms, more than the
        // 20000 ms the test waits, so there the failure must come from the controller. The second
        // allows 50 ms, so the deadline passes before the engine has stopped.
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<QString>("detail");
        // The controller gives up after its stop retries and reports the failure.
        QTest::newRow("stop refused") << QJsonObject{{"stop", "error:busy"}, {"stop_count", 20}} << 70000
                                      << "vpn_disconnect_failed";
        // The engine is still stopping when the deadline comes.
        QTest::newRow("stop too slow") << QJsonObject{{"stopping_polls", 40}} << 50
                                       << "VPN cleanup deadline exceeded";
    }

    // "update_disconnect_failed" with the reason, the package kept in "ready", connecting allowed
    // again, and a stop that ends late does not start the installation any more.
    void vpnThatWillNotStop()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(int, deadlineMs);
        QFETCH(QString, detail);
        UpdaterLimits limits;
        limits.disconnectTimeoutMs = deadlineMs;
        connectWithReadyPackage(faults, limits);
        // A failed check in connectWithReadyPackage returns from that method alone, so without
        // this the test would go on with no package or no connection.
        if (QTest::currentTestFailed())
            return;

        LogCapture capture;
        launcher->active = true;
        QSignalSpy failures(updater.get(), &AppUpdater::operationFailed);
        updater->installUpdate();
        QVERIFY(failures.wait(20000));
        QCOMPARE(failures.first().first().toString(), QStringLiteral("update_disconnect_failed"));
        QCOMPARE(updaterLine(capture, "update_disconnect_failed"),
                 QStringLiteral("[Updater]: update_disconnect_failed ") + detail);
        QCOMPARE(updater->stateValue(), QStringLiteral("ready"));
        QVERIFY(!vpn->updateInstalling);
        QVERIFY(QFile::exists(updater->packageFilePath()));
        // active is still true and the engine may still be stopping. Once that stop has ended, the
        // event loop gets another 100 ms, so that a hand-over set off by it would appear in
        // opened.
        QTRY_VERIFY_WITH_TIMEOUT(!vpn->connectionTransitionActive(), 20000);
        QTest::qWait(100);
        QVERIFY(launcher->opened.isEmpty());
        ServiceFixture::resetEngineAndProxy();
        vpn = ServiceFixture::makeService();
    }
};

QTEST_MAIN(TestAppUpdater)
#include "tst_appupdater.moc"
