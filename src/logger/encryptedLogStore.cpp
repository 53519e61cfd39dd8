#include "logger/encryptedLogStore.h"

#include "logger/logDirectoryWatch.h"
#include "logger/logFileLock.h"
#include "logger/sealedLogRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Plain-text logs of earlier versions; removed whenever the writer runs.
const char *const legacyLogFileNames[] = {"log.txt", "kernel.log", "stdout.log", "stderr.log"};

bool &logStoreBusy()
{
    thread_local bool busy = false;
    return busy;
}

// Marks the thread as inside the store for one call; false when it already is.
class StoreEntry
{
public:
    StoreEntry()
        : m_entered(!logStoreBusy())
    {
        if (m_entered)
            logStoreBusy() = true;
    }
    ~StoreEntry()
    {
        if (m_entered)
            logStoreBusy() = false;
    }
    bool entered() const { return m_entered; }

private:
    bool m_entered;
};

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// Opened for appending: every write lands at the end, whatever the size was when checked.
int openLogFile(const QByteArray &path)
{
    return ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool readAllAt(int fd, char *data, qint64 size, off_t offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size_t(size), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= got;
        offset += got;
    }
    return true;
}

// A valid file starts with the header and ends with a line feed.
bool hasValidFraming(int fd, off_t size)
{
    char head[encryptedLogHeaderSize];
    char last = 0;
    return readAllAt(fd, head, encryptedLogHeaderSize, 0)
        && memcmp(head, encryptedLogHeader, encryptedLogHeaderSize) == 0 && readAllAt(fd, &last, 1, size - 1)
        && last == '\n';
}

// Moves the file to "<path>.1" and opens a fresh one; -1 when that is impossible.
int rotate(int fd, const QByteArray &path)
{
    ::close(fd);
    const QByteArray older = path + ".1";
    if (::unlink(older.constData()) != 0 && errno != ENOENT)
        return -1;
    if (::rename(path.constData(), older.constData()) != 0)
        return -1;
    return openLogFile(path);
}

// The log files stay open between runs, as the lock file does, so a record costs a seek
// and a write rather than an open, two reads and a close as well. A file is opened again
// whenever a name appeared in the directory or went from it since it was opened (any
// writer's rotation, a deletion, a file moved into its place), and its framing is checked
// again whenever its size is not the one this process left it at (another writer appended).
// The file lock's mutex guards them.
struct OpenLogFile
{
    QString directory;
    QByteArray nativeDirectory;
    QByteArray path;
    int fd = -1;
    LogDirectoryWatch::Changes openedAt;
    off_t knownEnd = -1; // the size this process's last write left; -1 when not known

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        knownEnd = -1;
        directory.clear();
        nativeDirectory.clear();
        path.clear();
    }

    // The descriptor of the file in the directory, still open from the last run when
    // nothing can have replaced the file since; -1 when it cannot be opened.
    int descriptorFor(const QString &wantedDirectory, const QString &fileName)
    {
        const bool sameDirectory = fd >= 0 && directory == wantedDirectory;
        const QByteArray native = sameDirectory ? nativeDirectory : nativePath(wantedDirectory);
        const LogDirectoryWatch::Changes now = LogDirectoryWatch::instance().latest(native);
        if (sameDirectory && LogDirectoryWatch::nothingAppeared(openedAt, now)
            && LogDirectoryWatch::nothingRemoved(openedAt, now))
            return fd;
        close();
        const QByteArray wanted = native + '/' + nativePath(fileName);
        fd = openLogFile(wanted);
        if (fd >= 0) {
            directory = wantedDirectory;
            nativeDirectory = native;
            path = wanted;
            openedAt = now;
        }
        return fd;
    }
};

OpenLogFile &openLogFileOf(int sourceIndex)
{
    // Never destroyed: records may still be written while static objects are torn down.
    static auto *files = new std::array<OpenLogFile, 4>; // one per source

    return files->at(size_t(sourceIndex));
}

// Appends one record line to its file, rotating first when the file is full or damaged.
bool writeRecord(const QString &directory, int sourceIndex, const QByteArray &line)
{
    if (line.size() + encryptedLogHeaderSize > maxEncryptedLogFileSize)
        return false;
    OpenLogFile &file = openLogFileOf(sourceIndex);
    if (file.descriptorFor(directory, encryptedLogFileNames().at(sourceIndex)) < 0)
        return false;
    const off_t size = ::lseek(file.fd, 0, SEEK_END);
    bool withHeader = false;
    bool rotateFirst = false;
    if (size >= encryptedLogHeaderSize)
        rotateFirst = (size != file.knownEnd && !hasValidFraming(file.fd, size))
                      || size + line.size() > maxEncryptedLogFileSize;
    else if (size == 0)
        withHeader = true;
    else
        rotateFirst = true; // 1 to 43 bytes, or the seek failed
    off_t end = size;
    if (rotateFirst) {
        file.fd = rotate(file.fd, file.path);
        if (file.fd < 0) {
            file.close();
            return false;
        }
        withHeader = true;
        end = 0;
    }
    bool written = true;
    if (withHeader) {
        written = writeAll(file.fd, encryptedLogHeader, encryptedLogHeaderSize);
        end += encryptedLogHeaderSize;
    }
    if (written)
        written = writeAll(file.fd, line.constData(), line.size());
    if (!written) {
        file.close();
        return false;
    }
    file.knownEnd = end + line.size();
    return true;
}

// The deletions are left out when no name has appeared in the directory since they last
// ran (as of the look taken with the file lock): none of the files can exist then. The
// watch is in place before they run, so a file made after them is seen by the next run.
void removeLegacyLogFiles(const QString &directory)
{
    static LogDirectoryWatch::Changes deletedAt; // the file lock's mutex guards it
    const QByteArray native = nativePath(directory);
    const LogDirectoryWatch::Changes now = LogDirectoryWatch::instance().latest(native);
    if (LogDirectoryWatch::nothingAppeared(deletedAt, now))
        return;
    for (const char *name : legacyLogFileNames)
        ::unlink((native + '/' + name).constData());
    deletedAt = now;
}

void queueDroppedRecordsNote(EncryptedLogStore &store)
{
    if (store.droppedRecords <= 0)
        return;
    const QByteArray line = makeEncryptedLogRecord(
        QStringLiteral("app"),
        QStringLiteral("[Logging]: dropped %1 records while encrypted storage was unavailable")
            .arg(store.droppedRecords));
    if (line.isEmpty())
        return; // the count is reported by a later run
    store.pending.prepend({QStringLiteral("app"), line});
    store.pendingBytes += line.size();
    store.droppedRecords = 0;
}

} // namespace

const QStringList &encryptedLogSources()
{
    static const QStringList *sources = new QStringList{QStringLiteral("app"), QStringLiteral("kernel"),
                                                        QStringLiteral("stdout"), QStringLiteral("stderr")};
    return *sources;
}

const QStringList &encryptedLogFileNames()
{
    static const QStringList *names =
        new QStringList{QStringLiteral("log.txt.enc"), QStringLiteral("kernel.log.enc"),
                        QStringLiteral("stdout.log.enc"), QStringLiteral("stderr.log.enc")};
    return *names;
}

EncryptedLogStore &encryptedLogStore()
{
    // Never destroyed: threads may log while static objects are torn down.
    static EncryptedLogStore *store = new EncryptedLogStore;
    return *store;
}

void appendEncryptedLogRecord(const char *source, const QString &text)
{
    appendEncryptedLogRecord(encryptedLogStore(), source, text);
}

bool flushPendingRecords()
{
    return flushPendingRecords(encryptedLogStore());
}

void appendEncryptedLogRecord(EncryptedLogStore &store, const char *source, const QString &text)
{
    const StoreEntry entry;
    if (!entry.entered())
        return;
    try {
        const QString sourceName = QString::fromLatin1(source);
        // Sealing is the costly step; it runs before the mutex so threads seal in parallel.
        const QByteArray line = makeEncryptedLogRecord(sourceName, text);
        std::lock_guard lock(store.mutex);
        if (line.isEmpty()) {
            ++store.droppedRecords;
        } else {
            store.pending.append({sourceName, line});
            store.pendingBytes += line.size();
        }
        if (!store.directory.isEmpty())
            runWithLogFileLock(store.directory, appendLockWait, [&store] { writePendingRecords(store); });
        while (store.pendingBytes > maxPendingLogBytes && !store.pending.isEmpty()) {
            store.pendingBytes -= store.pending.takeFirst().line.size();
            ++store.droppedRecords;
        }
    } catch (...) {
    }
}

bool flushPendingRecords(EncryptedLogStore &store)
{
    const StoreEntry entry;
    if (!entry.entered())
        return false;
    try {
        std::lock_guard lock(store.mutex);
        resolveLogDirectory(store);
        if (store.directory.isEmpty())
            return false;
        runWithLogFileLock(store.directory, flushLockWait, [&store] { writePendingRecords(store); });
        return true;
    } catch (...) {
    }
    return false;
}

void resolveLogDirectory(EncryptedLogStore &store)
{
    if (!store.directory.isEmpty() || !QCoreApplication::instance()
        || QCoreApplication::organizationName().isEmpty() || QCoreApplication::applicationName().isEmpty())
        return;
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!location.isEmpty() && QDir().mkpath(location))
        store.directory = location;
}

void writePendingRecords(EncryptedLogStore &store)
{
    removeLegacyLogFiles(store.directory);
    queueDroppedRecordsNote(store);
    while (!store.pending.isEmpty()) {
        const PendingLogRecord &record = store.pending.constFirst();
        const int sourceIndex = encryptedLogSources().indexOf(record.source);
        if (sourceIndex < 0 || !writeRecord(store.directory, sourceIndex, record.line))
            return; // this record and all after it wait for the next run
        store.pendingBytes -= record.line.size();
        store.pending.removeFirst();
    }
}
