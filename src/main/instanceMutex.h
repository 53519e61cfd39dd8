#pragma once

#include "platform/lockFile.h"

#include <QString>

#include <memory>

// One of the two start-up locks that keep a single client per user session: a lock file
// "<name>.lock" in the user's runtime directory, held with flock. The kernel drops the
// lock of a process that dies, so a crashed owner never blocks the next start.
class InstanceMutex
{
public:
    // Opens (creating it if needed) the lock file; hasHandle() tells whether that worked.
    static std::unique_ptr<InstanceMutex> create(const QString &name);
    ~InstanceMutex();

    InstanceMutex(const InstanceMutex &) = delete;
    InstanceMutex &operator=(const InstanceMutex &) = delete;

    bool hasHandle() const { return m_file && m_file->isOpen(); }
    bool owned() const { return m_file && m_file->isLocked(); }

    // Tries to take the lock, waiting up to timeoutMs (0: a single try).
    bool acquire(int timeoutMs);
    // Releases the lock (when owned) and closes the file.
    void release();

    // Where only this user can write: $XDG_RUNTIME_DIR, or else a 0700 directory of this user
    // under the temp path, or else one in the user's cache folder; empty when none is usable.
    static QString lockDirectory();

private:
    InstanceMutex() = default;

    std::unique_ptr<LockFile> m_file;
};
