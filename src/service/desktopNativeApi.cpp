/*
 * Loads the engine library from beside the executable and wraps its C exports in calls that return
 * Qt strings and lifecycle states. The first desktopNativeApi() call runs load() and keeps the
 * table for the process, a failed load included, so the output capture has to be set up before it.
 * Start and stop pass their result through takeString, which copies the text before releasing it;
 * state queries go through lifecycleState, which turns a load failure into state 4. The file
 * helpers at the end need no loaded library.
 */
#include "desktopNativeApi.h"

#include "logger/logger.h"
#include "logger/nativeLogCapture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

#include <atomic>
#include <dlfcn.h>
#include <link.h>

namespace {

const char kLibraryName[] = "libsingbox.so";
constexpr int kStatusBufferSize = 4096;

std::atomic<NativeLogCaptureStateSource> &captureSource()
{
    // Atomic, so replacing the source on one thread while another reads it is not a data race.
    static std::atomic<NativeLogCaptureStateSource> source{&nativeLogCaptureState};
    return source;
}

template<typename T>
T resolve(void *handle, const char *name)
{
    return reinterpret_cast<T>(::dlsym(handle, name));
}

// A handle to the library when something in the process has loaded it already: either the
// same file, or any library carrying its name.
void *alreadyLoaded(const QString &path)
{
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    // RTLD_NOLOAD loads nothing: dlopen returns a handle only when the library is already
    // resident, otherwise null. The bare name goes first because it also matches a copy that came
    // from another directory.
    if (void *handle = ::dlopen(name.constData(), RTLD_NOW | RTLD_NOLOAD))
        return handle;
    return ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
}

QString loadedFileName(void *handle)
{
    link_map *map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    const QString name = QFile::decodeName(map->l_name);
    // An empty or over-long name becomes a null string, on which load() keeps the path it was
    // asked for.
    return name.size() >= 1 && name.size() <= 32767 ? name : QString();
}

} // namespace

void setNativeLogCaptureStateSource(NativeLogCaptureStateSource source)
{
    captureSource().store(source);
}

int loaderNativeLogCaptureState()
{
    const NativeLogCaptureStateSource source = captureSource().load();
    // A null source counts as 0, so load() refuses instead of calling through a null pointer.
    return source ? source() : 0;
}

DesktopNativeApi DesktopNativeApi::load(const QString &libraryPath, int captureState)
{
    DesktopNativeApi api;
    // Has to run before the dlopen below, after which the library would be found resident in any
    // case.
    void *preloaded = alreadyLoaded(libraryPath);
    QString path = QFileInfo(libraryPath).absoluteFilePath();
    api.artifact.insert(QStringLiteral("stdioCaptureReady"), captureState == 2);

    void *handle = nullptr;
    if (preloaded) {
        api.loadError = QStringLiteral("%1 was loaded before the native loader; stream capture order cannot be "
                                       "verified. Restart with the correctly packaged application.")
                            .arg(QLatin1String(kLibraryName));
        // The handle is kept only to describe the resident library in the artifact. startExport
        // and stopExport stay null, and loadError keeps callers from using it.
        handle = preloaded;
    } else if (captureState == 0) {
        api.loadError = QStringLiteral("Native loading requested before stdout/stderr setup");
    } else {
        if (captureState == 1)
            Logger() << "[Service][Native]: stdout/stderr capture failed; proceeding with limited native "
                        "diagnostics. See Utils/StdioCapture in log.txt.";
        // A path with a slash is loaded as that file; its own dependencies come from its
        // directory (its run path) and the system.
        handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror() returns the latest loader error and clears it, so it is read once,
            // straight after the failed dlopen, and may be null.
            const char *reason = ::dlerror();
            api.loadError = QStringLiteral("Cannot load %1: %2")
                                .arg(path, QString::fromLocal8Bit(reason ? reason : "unknown error").trimmed());
        } else {
            api.startExport = resolve<SingboxStartConfigFn>(handle, SINGBOX_EXPORT_START);
            api.stopExport = resolve<SingboxStopFn>(handle, SINGBOX_EXPORT_STOP);
            if (!api.startExport || !api.stopExport)
                api.loadError = QStringLiteral("Invalid %1: missing required export(s): %2%3")
                                    .arg(QLatin1String(kLibraryName),
                                         api.startExport ? QString() : QStringLiteral(SINGBOX_EXPORT_START " "),
                                         api.stopExport ? QString() : QStringLiteral(SINGBOX_EXPORT_STOP));
        }
    }
    if (handle) {
        const QString loaded = loadedFileName(handle);
        // The name the loader reports replaces the requested path, so the digest below describes
        // the file that was really mapped, for example a resident copy from another directory.
        if (!loaded.isEmpty())
            path = loaded;
        // These two exports are optional: a missing one stays null and sets no loadError. Without
        // the status export lifecycleState answers -1; without the release export takeString
        // leaves the returned text unreleased.
        api.statusExport = resolve<SingboxStatusFn>(handle, SINGBOX_EXPORT_STATUS);
        api.freeStringExport = resolve<SingboxFreeStringFn>(handle, SINGBOX_EXPORT_FREE_STRING);
    }

    const QJsonObject digest = fileDigest(path, true);
    for (auto it = digest.begin(); it != digest.end(); ++it)
        api.artifact.insert(it.key(), it.value());
    api.artifact.insert(QStringLiteral("startExport"), api.startExport != nullptr);
    api.artifact.insert(QStringLiteral("stopExport"), api.stopExport != nullptr);
    api.artifact.insert(QStringLiteral("statusExport"), api.statusExport != nullptr);
    api.artifact.insert(QStringLiteral("freeStringExport"), api.freeStringExport != nullptr);
    if (!api.loadError.isEmpty())
        api.artifact.insert(QStringLiteral("loadError"), api.loadError);
    Logger() << "[Service][NativeArtifact]: "
             << QString::fromUtf8(QJsonDocument(api.artifact).toJson(QJsonDocument::Compact));
    if (api.loadError.isEmpty() && !api.statusExport)
        Logger() << "[Service][Native]: Loaded sing-box has no lifecycle status export; using legacy Clash-only "
                    "readiness. Asynchronous startup errors may be available only in native files. Empty start "
                    "return or empty kernel/stderr logs are not proof of native startup success.";
    return api;
}

// Maps the engine's answer to -1..4. The error is cleared first, so callers may reuse one variable
// across calls, and it is non-empty exactly when the result is 4.
int DesktopNativeApi::lifecycleState(QString &error) const
{
    error.clear();
    if (!loadError.isEmpty()) {
        error = loadError;
        return 4;
    }
    if (!statusExport)
        return -1;
    QByteArray buffer(kStatusBufferSize, '\0');
    const int state = statusExport(buffer.data(), kStatusBufferSize);
    // Forces a terminator in the last byte, so reading the text as a C string cannot run past the
    // buffer even if the engine filled all of it.
    buffer[kStatusBufferSize - 1] = '\0';
    if (state == 4) {
        error = QString::fromUtf8(buffer.constData());
        if (error.isEmpty())
            error = QStringLiteral("sing-box failed to start");
        return 4;
    }
    if (state >= 0 && state <= 3)
        return state;
    // A state outside 0..4 is treated as a failure: 7, for example, comes back as 4 with the
    // number 7 in the text.
    error = QStringLiteral("sing-box returned an unknown lifecycle state: %1").arg(state);
    return 4;
}

bool DesktopNativeApi::startupState(QString &error) const
{
    const int state = lifecycleState(error);
    // States 2 and -1 count as ready. State 1 falls through to false with an empty error, which
    // tells the caller to ask again; 0 and 3 get the text below, and 4 already carries one.
    if (state == 2 || state == -1)
        return true;
    if (state == 0 || state == 3)
        error = QStringLiteral("sing-box stopped before VPN startup completed");
    return false;
}

std::optional<QString> DesktopNativeApi::takeString(char *value) const
{
    // Null stays distinct from an empty text: start and stop treat an empty text as success and
    // nullopt as a failure.
    if (!value)
        return std::nullopt;
    const QString text = QString::fromUtf8(value);
    if (freeStringExport)
        freeStringExport(value);
    return text;
}

std::optional<QString> DesktopNativeApi::callStart(const QByteArray &configJson) const
{
    if (!startExport)
        return std::nullopt;
    return takeString(startExport(configJson.constData()));
}

std::optional<QString> DesktopNativeApi::callStop() const
{
    if (!stopExport)
        return std::nullopt;
    return takeString(stopExport());
}

DesktopNativeApi &desktopNativeApi()
{
    // A function-local static: concurrent first callers wait for one initialisation, and the
    // capture state is sampled only then. Setting up the capture later does not bring a refused
    // load back.
    static DesktopNativeApi api = DesktopNativeApi::load(
        QFileInfo(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kLibraryName))).absoluteFilePath(),
        loaderNativeLogCaptureState());
    return api;
}

int nativeLifecycleState(QString &error)
{
    return desktopNativeApi().lifecycleState(error);
}

bool checkNativeStartupState(QString &error)
{
    return desktopNativeApi().startupState(error);
}

QJsonObject fileDigest(const QString &path, bool includeHash)
{
    QJsonObject facts{{QStringLiteral("path"), path}, {QStringLiteral("exists"), QFileInfo::exists(path)}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        facts.insert(QStringLiteral("readError"), file.errorString());
        return facts;
    }
    facts.insert(QStringLiteral("bytes"), qint64(file.size()));
    if (includeHash) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // addData reads the device to its end and returns false on a read error; the facts then
        // hold "bytes" together with "readError" and no "sha256".
        if (hash.addData(&file))
            facts.insert(QStringLiteral("sha256"), QString::fromLatin1(hash.result().toHex()));
        else
            facts.insert(QStringLiteral("readError"), file.errorString());
    }
    return facts;
}

bool removeSingBoxCacheFiles()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/cache.db");
    bool result = true;
    for (const QString &path : {base, base + QStringLiteral("-shm"), base + QStringLiteral("-wal")}) {
        QFileInfo info(path);
        // exists() follows symbolic links and is false for a dangling one, hence the separate
        // isSymLink() test. A file that is absent counts as removed, and a failure does not end
        // the loop, so the remaining files are still tried.
        if ((info.exists() || info.isSymLink()) && !QFile::remove(path)) {
            AppDebugStream() << "[Service] Failed to remove sing-box cache file:" << path;
            result = false;
        }
    }
    return result;
}
