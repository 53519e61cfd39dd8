/*
 * Exercises the loader of the native engine library against real shared objects: the one beside
 * the test executable and several variants that each lack some export. The first test loads the
 * main library through desktopNativeApi(), and the lifecycle and string tests then reuse that one
 * table, steering the engine through configureEngine(). The remaining loader tests call
 * DesktopNativeApi::load() on a path with an explicit capture state and check the resulting
 * exports, error text and artifact record. What they share is the set of libraries resident in the
 * process, which outlives each test, so moving a test can change what a later one sees.
 */
#include "service/desktopNativeApi.h"
#include "testProfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <dlfcn.h>

namespace {

// The directory macro must expand to a string literal, because it is joined to "/" at compile
// time.
QString variant(const char *name)
{
    return QStringLiteral(QUMO_ENGINE_VARIANT_DIR "/") + QLatin1String(name);
}

// RTLD_NOLOAD makes this a pure query: dlopen returns a handle only if the library is already
// resident and never maps it, so asking cannot spoil a later "not loaded" check.
bool isLoaded(const QString &path)
{
    return dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

// Computes the digest independently of the loader, as 64 lowercase hex digits. A file that cannot
// be opened gives an empty string.
QString sha256(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
}

// Capture state 2 is the one that load() records as stdioCaptureReady. State 1 still permits
// loading but records false, and state 0 refuses to load.
int captureComplete()
{
    return 2;
}

int captureMissing()
{
    return 0;
}

// The development knobs of the library the loader took, reached on its own handle.
void configureEngine(const QByteArray &knobs)
{
    // Finds the library only after processWideLoaderUsesTheExecutableDirectory() has loaded it;
    // before that the handle is null and the check below fails.
    void *handle = dlopen("libsingbox.so", RTLD_NOW | RTLD_NOLOAD);
    QVERIFY(handle);
    auto configure = reinterpret_cast<int (*)(const char *)>(dlsym(handle, "singbox_dev_configure"));
    QVERIFY(configure);
    QCOMPARE(configure(knobs.constData()), 1);
}

// The adjacent raw strings join into one JSON object. Port 0 leaves the choice of a free port to
// the system, so the tests do not depend on a fixed one.
const char kConfig[] = R"({"outbounds":[{"type":"direct","tag":"direct"}],)"
                       R"("inbounds":[{"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":0}]})";

} // namespace

// Slots run in order: the process-wide loader first, before anything else has put a
// library named libsingbox.so into the process; each variant is loaded at most once.
class TestDesktopNativeApi : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    void processWideLoaderUsesTheExecutableDirectory();
    void lifecycleVerdicts_data();
    void lifecycleVerdicts();
    void startAndStopStrings();
    void missingRequiredExports_data();
    void missingRequiredExports();
    void nothingIsLoadedBeforeTheCapture();
    void libraryWithoutStatusIsUsable();
    void libraryLoadedBeforeTheLoaderIsRefused();
    void unloadableFile();
    void cacheFilesAreRemoved();
};

void TestDesktopNativeApi::processWideLoaderUsesTheExecutableDirectory()
{
    const QString expected = QDir(QCoreApplication::applicationDirPath()).filePath("libsingbox.so");
    QVERIFY(QFile::exists(expected));
    // Has to hold before the first desktopNativeApi() call: a library that is already resident is
    // refused, as libraryLoadedBeforeTheLoaderIsRefused() shows.
    QVERIFY(!isLoaded(expected));
    // Must be set before the first desktopNativeApi() call, since that call performs the only load
    // and a capture state of 0 would refuse it.
    setNativeLogCaptureStateSource(&captureComplete);

    DesktopNativeApi &api = desktopNativeApi();
    QCOMPARE(api.loadError, QString());
    QVERIFY(api.startExport && api.stopExport && api.statusExport && api.freeStringExport);
    QCOMPARE(api.artifact["path"].toString(), expected);
    QCOMPARE(api.artifact["exists"].toBool(), true);
    QCOMPARE(api.artifact["bytes"].toInteger(), QFileInfo(expected).size());
    QCOMPARE(api.artifact["sha256"].toString(), sha256(expected));
    QCOMPARE(api.artifact["stdioCaptureReady"].toBool(), true);
    QVERIFY(!api.artifact.contains("loadError"));
    QVERIFY(isLoaded(expected));

    // Loaded once: a later call returns the same table whatever the capture says now.
    setNativeLogCaptureStateSource(&captureMissing);
    // Comparing addresses proves that the same object comes back, not an equal one from a second
    // load.
    QCOMPARE(&desktopNativeApi(), &api);
    QCOMPARE(desktopNativeApi().loadError, QString());
    setNativeLogCaptureStateSource(nullptr);
}

// The error column is the startup verdict. It also serves as the expected lifecycle text, but only
// for state 4: "stopping" expects state 3 with an empty text, yet a verdict that startup was cut
// short.
void TestDesktopNativeApi::lifecycleVerdicts_data()
{
    QTest::addColumn<QByteArray>("knobs");
    QTest::addColumn<bool>("started");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("error");

    QTest::newRow("stopped") << QByteArray("{}") << false << 0 << false
                             << "sing-box stopped before VPN startup completed";
    // Not ready but without an error: startup is still under way, which callers must tell apart
    // from a failure.
    QTest::newRow("starting") << QByteArray(R"({"stuck_starting":true})") << true << 1 << false << QString();
    QTest::newRow("running") << QByteArray("{}") << true << 2 << true << QString();
    QTest::newRow("stopping") << QByteArray(R"({"status_value":3})") << true << 3 << false
                              << "sing-box stopped before VPN startup completed";
    QTest::newRow("failed with text") << QByteArray(R"({"fail_after_ms":0,"fail_text":"tun: busy"})") << true << 4
                                      << false << "tun: busy";
    QTest::newRow("failed without text") << QByteArray(R"({"fail_after_ms":0,"fail_text":""})") << true << 4
                                         << false << "sing-box failed to start";
    // Values outside the known states are folded into state 4, with the raw number kept in the
    // text: 7 gives state 4 and "...state: 7".
    QTest::newRow("unknown state") << QByteArray(R"({"status_value":7})") << true << 4 << false
                                   << "sing-box returned an unknown lifecycle state: 7";
    QTest::newRow("negative state") << QByteArray(R"({"status_value":-2})") << true << 4 << false
                                    << "sing-box returned an unknown lifecycle state: -2";
}

void TestDesktopNativeApi::lifecycleVerdicts()
{
    QFETCH(QByteArray, knobs);
    QFETCH(bool, started);
    QFETCH(int, state);
    QFETCH(bool, ready);
    QFETCH(QString, error);

    configureEngine(knobs);
    if (started) {
        QCOMPARE(desktopNativeApi().callStart(kConfig), std::optional<QString>(QString()));
        QString ignored;
        // The stuck row stays in state 1 for good, so waiting for it to leave that state would run
        // into the 3 second timeout.
        if (state != 1) // wait for the engine to settle where the knobs lead it
            QTRY_VERIFY_WITH_TIMEOUT(nativeLifecycleState(ignored) != 1, 3000);
    }
    QString text;
    QCOMPARE(nativeLifecycleState(text), state);
    QCOMPARE(text, state == 4 ? error : QString());
    QString verdict;
    QCOMPARE(checkNativeStartupState(verdict), ready);
    QCOMPARE(verdict, error);

    // Each row leaves the shared engine stopped with default knobs, or a pinned status would leak
    // into the next row. The stop must also succeed in the "stopped" row, where nothing was
    // started.
    configureEngine("{}");
    QCOMPARE(desktopNativeApi().callStop(), std::optional<QString>(QString()));
}

// Pins the three outcomes of a call that returns a string: a null result becomes nullopt, an error
// becomes its text, and success becomes an empty string.
void TestDesktopNativeApi::startAndStopStrings()
{
    const DesktopNativeApi &api = desktopNativeApi();
    configureEngine(R"({"start":"null"})");
    QCOMPARE(api.callStart(kConfig), std::nullopt);
    configureEngine(R"({"start":"error:bad config"})");
    QCOMPARE(api.callStart(kConfig), std::optional<QString>(QStringLiteral("bad config")));

    // A status text that fills the whole buffer is cut before its last byte.
    configureEngine(R"({"status_fill_full":true})");
    QCOMPARE(api.callStart(kConfig), std::optional<QString>(QString()));
    QString text;
    QCOMPARE(api.lifecycleState(text), 4);
    // 4095 characters plus the terminating zero fill a buffer of 4096 bytes.
    QCOMPARE(text, QString(4095, QLatin1Char('x')));
    configureEngine("{}");
    QCOMPARE(api.callStop(), std::optional<QString>(QString()));
}

// Each row needs a file of its own, because load() refuses a library that is already resident,
// with a different error. Missing names are listed together, separated by spaces.
void TestDesktopNativeApi::missingRequiredExports_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("error");
    QTest::newRow("no start") << variant("libsingbox-nostart.so")
                              << "Invalid libsingbox.so: missing required export(s): singbox_start_config ";
    QTest::newRow("no stop") << variant("libsingbox-nostop.so")
                             << "Invalid libsingbox.so: missing required export(s): stop";
    QTest::newRow("neither") << variant("libsingbox-norequired.so")
                             << "Invalid libsingbox.so: missing required export(s): singbox_start_config stop";
}

void TestDesktopNativeApi::missingRequiredExports()
{
    QFETCH(QString, library);
    QFETCH(QString, error);
    const DesktopNativeApi api = DesktopNativeApi::load(library, 2);
    QCOMPARE(api.loadError, error);
    QCOMPARE(api.artifact["loadError"].toString(), error);
    // The expectation follows from the file name: libsingbox-nostart.so must lack start yet still
    // report stop as present.
    QCOMPARE(api.artifact["startExport"].toBool(), !library.contains("nostart") && !library.contains("norequired"));
    QCOMPARE(api.artifact["stopExport"].toBool(), !library.contains("nostop") && !library.contains("norequired"));
    QCOMPARE(api.artifact["statusExport"].toBool(), true);
    // The library stays loaded, and an unusable one reports failure with its reason.
    QVERIFY(isLoaded(library));
    QString text;
    // The status export exists in these variants, but the load error takes precedence over asking
    // the engine.
    QCOMPARE(api.lifecycleState(text), 4);
    QCOMPARE(text, error);
}

// Must run before libraryWithoutStatusIsUsable(), which loads the same file and would make the
// isLoaded() check fail.
void TestDesktopNativeApi::nothingIsLoadedBeforeTheCapture()
{
    const QString library = variant("libsingbox-nostatus.so");
    const DesktopNativeApi api = DesktopNativeApi::load(library, 0);
    QCOMPARE(api.loadError, QStringLiteral("Native loading requested before stdout/stderr setup"));
    QVERIFY(!isLoaded(library));
    QVERIFY(!api.startExport && !api.stopExport && !api.statusExport && !api.freeStringExport);
    // The record still describes the file.
    QCOMPARE(api.artifact["path"].toString(), library);
    QCOMPARE(api.artifact["exists"].toBool(), true);
    QCOMPARE(api.artifact["bytes"].toInteger(), QFileInfo(library).size());
    QCOMPARE(api.artifact["sha256"].toString(), sha256(library));
    QCOMPARE(api.artifact["stdioCaptureReady"].toBool(), false);
    QString verdict;
    QCOMPARE(api.startupState(verdict), false);
    QCOMPARE(verdict, api.loadError);
}

void TestDesktopNativeApi::libraryWithoutStatusIsUsable()
{
    const DesktopNativeApi api = DesktopNativeApi::load(variant("libsingbox-nostatus.so"), 1);
    QCOMPARE(api.loadError, QString());
    QVERIFY(api.startExport && api.stopExport && !api.statusExport && api.freeStringExport);
    QCOMPARE(api.artifact["stdioCaptureReady"].toBool(), false);
    QString text;
    // -1 means that no status can be read. startupState() then reports ready with no text, so a
    // library without this export does not block startup.
    QCOMPARE(api.lifecycleState(text), -1);
    QVERIFY(api.startupState(text));
    QCOMPARE(text, QString());
    QCOMPARE(api.callStop(), std::optional<QString>(QString()));
}

void TestDesktopNativeApi::libraryLoadedBeforeTheLoaderIsRefused()
{
    const QString library = variant("libsingbox-nofree.so");
    // The handle is kept open so that the library is still resident when load() looks for it.
    QVERIFY(dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL));
    const DesktopNativeApi api = DesktopNativeApi::load(library, 2);
    QCOMPARE(api.loadError,
             QStringLiteral("libsingbox.so was loaded before the native loader; stream capture order cannot be "
                            "verified. Restart with the correctly packaged application."));
    // Start and stop are withheld although the library is resident, so a refused engine cannot be
    // started through this table.
    QVERIFY(!api.startExport && !api.stopExport);
    QVERIFY(api.statusExport);
    QCOMPARE(api.artifact["path"].toString(), library);
    QCOMPARE(api.artifact["sha256"].toString(), sha256(library));
}

void TestDesktopNativeApi::unloadableFile()
{
    // Other names than the engine's: a library named libsingbox.so is in the process already.
    const QString missing = QDir::temp().filePath("absent/libengine-missing.so");
    DesktopNativeApi api = DesktopNativeApi::load(missing, 2);
    // Only the prefix is compared, as the rest of the message comes from the system's dynamic
    // loader.
    QVERIFY2(api.loadError.startsWith("Cannot load " + missing + ": "), qPrintable(api.loadError));
    QCOMPARE(api.artifact["exists"].toBool(), false);
    QVERIFY(api.artifact.contains("readError"));

    // Not a shared library at all.
    const QString garbage = QDir::temp().filePath("libengine-garbage.so");
    QFile f(garbage);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not an ELF file");
    f.close();
    api = DesktopNativeApi::load(garbage, 2);
    QVERIFY2(api.loadError.startsWith("Cannot load " + garbage + ": "), qPrintable(api.loadError));
    // "not an ELF file" is 15 bytes long: the record describes a readable file even when loading
    // it fails.
    QCOMPARE(api.artifact["bytes"].toInt(), 15);
}

void TestDesktopNativeApi::cacheFilesAreRemoved()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(QDir().mkpath(dir));
    // Having nothing to remove counts as success, so the result tells whether the files are gone,
    // not whether any were deleted.
    QVERIFY(removeSingBoxCacheFiles()); // nothing there
    for (const char *name : {"cache.db", "cache.db-shm", "cache.db-wal"}) {
        QFile f(dir + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(removeSingBoxCacheFiles());
    QVERIFY(!QFile::exists(dir + "/cache.db") && !QFile::exists(dir + "/cache.db-shm")
            && !QFile::exists(dir + "/cache.db-wal"));

    // A file that cannot be removed (a non-empty directory in its place) fails the call,
    // and the others are still removed.
    QVERIFY(QDir().mkpath(dir + "/cache.db-shm/inner"));
    // Only the -wal file is recreated, next to the blocking -shm directory, so its removal shows
    // that one failure does not end the work.
    QFile wal(dir + "/cache.db-wal");
    QVERIFY(wal.open(QIODevice::WriteOnly));
    wal.close();
    QVERIFY(!removeSingBoxCacheFiles());
    QVERIFY(!QFile::exists(dir + "/cache.db-wal"));
    // Clears the blocking directory, which would otherwise make later removals in this profile
    // fail.
    QDir(dir + "/cache.db-shm").removeRecursively();
}

QTEST_GUILESS_MAIN(TestDesktopNativeApi)
#include "tst_desktopnativeapi.moc"
