#pragma once

#include <QByteArray>

// Deletes the plain-text log files of earlier versions ("log.txt", "kernel.log",
// "stdout.log", "stderr.log") from the log directory; failures, a missing file included,
// are ignored. The writer calls it on every run. A watch on the directory tells whether
// any name has appeared in it since the last deletion: only then can one of the files
// exist again, so only then do the four deletions run. Without a watch (inotify missing
// or out of watches) every call deletes. Callers take turns (the log file lock's mutex).
void removeLegacyLogFiles(const QByteArray &nativeDirectory);
