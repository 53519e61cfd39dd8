#pragma once

#include <QString>

#include <chrono>
#include <functional>

// Writers of every process take turns through an exclusive lock on the first byte of
// "encrypted-logs.lock" in the log directory (an OFD byte-range lock: it is owned by
// the open file, released after each run and, should the process die, when the file
// closes with it). The file stays open between runs.
// Runs `work` while holding the lock; false when the lock file cannot be opened or the
// lock is not obtained within `wait` (then `work` does not run).
bool runWithLogFileLock(const QString &directory, std::chrono::milliseconds wait,
                        const std::function<void()> &work);

inline constexpr char logLockFileName[] = "encrypted-logs.lock";
