#pragma once

#include <QByteArray>

#include <cstdint>

// What has happened to the names in the log directory, so the writer can leave out work
// whose outcome cannot have changed since it last did it: deleting legacy files that
// cannot have come back, reopening a lock file that is still the one in the directory.
// An inotify watch on the directory counts the names that appeared and those that went;
// the epoch moves whenever the watch starts afresh (another directory, or the directory
// itself moved or deleted), and without a watch every poll counts as a change. Callers
// take turns (they hold the log file lock's mutex).
class LogDirectoryWatch
{
public:
    struct Changes
    {
        std::uint64_t epoch = 0;
        std::uint64_t appeared = 0;
        std::uint64_t removed = 0;
        bool watching = false;
    };

    static LogDirectoryWatch &instance();

    // Reads what happened in the directory (a native path) up to now, starting a watch on
    // it first when there is none for it yet.
    Changes poll(const QByteArray &directory);
    // What the last poll of this run saw, for a second look within the same run (no read);
    // polls when the watch is not on this directory.
    Changes latest(const QByteArray &directory);

    // True when a caller that last saw `seen` can trust that no name appeared since.
    static bool nothingAppeared(const Changes &seen, const Changes &now);
    // True when a caller that last saw `seen` can trust that no name went away since.
    static bool nothingRemoved(const Changes &seen, const Changes &now);

private:
    LogDirectoryWatch() = default;
    void restart(const QByteArray &directory);
    void close();
    void drain();

    QByteArray m_directory;
    int m_fd = -1;
    Changes m_changes;
};
