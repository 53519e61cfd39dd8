#pragma once

#include "singboxExports.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Where the loader asks whether the capture of standard output and error is set up:
// 0 not set up, 1 set up but incomplete, 2 both channels captured. The logger's capture
// state answers (tests install other sources); until redirectStdioToLogFile has run it is 0
// and the library is not loaded, so none of its output can escape the capture.
using NativeLogCaptureStateSource = int (*)();
void setNativeLogCaptureStateSource(NativeLogCaptureStateSource source);
int loaderNativeLogCaptureState();

// The engine entry table: what was resolved from the engine library, or why it is unusable.
class DesktopNativeApi
{
public:
    SingboxStartConfigFn startExport = nullptr;
    SingboxStopFn stopExport = nullptr;
    SingboxStatusFn statusExport = nullptr;
    SingboxFreeStringFn freeStringExport = nullptr;
    // Empty when the library is usable; otherwise the reason, fixed for the process.
    QString loadError;
    // What was loaded; written to the log once.
    QJsonObject artifact;

    // The one loading sequence: refuses a library that is already in the process, loads
    // only after the output capture is set up, resolves the exports on the library's own
    // handle and never unloads it. desktopNativeApi() runs it once; tests run it on variants.
    static DesktopNativeApi load(const QString &libraryPath, int captureState);

    // The engine's state -1..4 (-1: no status export); `error` holds the text with 4.
    int lifecycleState(QString &error) const;
    // True when the engine counts as ready; false with an empty error while it is starting.
    bool startupState(QString &error) const;

    // Call the start or stop export; the returned string is copied and then released when
    // the library can release it. nullopt: the export returned null (failed without a text).
    std::optional<QString> callStart(const QByteArray &configJson) const;
    std::optional<QString> callStop() const;

private:
    std::optional<QString> takeString(char *value) const;
};

// The process-wide entry table, loaded from "libsingbox.so" beside the executable on the
// first call (safe against concurrent first calls).
DesktopNativeApi &desktopNativeApi();
int nativeLifecycleState(QString &error);
bool checkNativeStartupState(QString &error);
// Facts about one file: "path", "exists", and "bytes" and (with includeHash) "sha256", or "readError".
QJsonObject fileDigest(const QString &path, bool includeHash);
// Removes the engine's cache database and its -shm and -wal files from the application data
// directory; false when one exists and cannot be removed.
bool removeSingBoxCacheFiles();
