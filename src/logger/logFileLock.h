#pragma once

#include <QString>

#include <chrono>
#include <functional>

// Writers of every process take turns through an exclusive lock on the first byte of
// "encrypted-logs.lock" in the log directory (an OFD byte-range lock: it is owned by
// this open file and released when it is closed, also when the process dies).
// Runs `work` while holding the lock; false when the lock file cannot be opened or the
// lock is not obtained within `wait` (then `work` does not run).
bool runWithLogFileLock(const QString &directory, std::chrono::milliseconds wait,
                        const std::function<void()> &work);

inline constexpr char logLockFileName[] = "encrypted-logs.lock";
