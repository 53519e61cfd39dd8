#pragma once

#include <QString>

// An advisory lock (flock) on a file, for one process at a time across the machine. The file
// is opened when the object is made (created 0644 if missing, never through a symbolic link)
// and closed when it is destroyed, which releases the lock; the kernel also drops the lock of a
// process that dies, so a crashed owner never blocks the next one.
class LockFile
{
public:
    explicit LockFile(const QString &path);
    ~LockFile();

    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;

    // The file could be opened.
    bool isOpen() const { return m_fd >= 0; }
    bool isLocked() const { return m_locked; }

    // Takes the lock, waiting up to timeoutMs for another holder to let go (0: a single try).
    bool lock(int timeoutMs = 0);
    // Releases the lock (when held) and closes the file.
    void close();

private:
    int m_fd = -1;
    bool m_locked = false;
};
