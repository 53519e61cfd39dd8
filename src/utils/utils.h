#pragma once

// The log archive and its upload: the sealed records of every encrypted log file collected into
// a gzip-framed tar archive and sent to the log-upload endpoints; and the paths of the application
// data directory and the log files in it.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QObject;

// How an upload of the log archive ended; the int passed along is the Retry-After seconds
// for RateLimited and 0 otherwise.
enum class LogUploadOutcome {
    Success = 0,
    NoLogs = 1, // the archive came out empty
    NotLoggedIn = 2, // no telephone number and no e-mail address are known
    RateLimited = 3, // HTTP 429
    Failed = 4,
};

// Who the upload is for. The application installs the signed-in account at start-up; with no
// source installed nobody is known and uploads end as NotLoggedIn.
struct LogUploadIdentity
{
    QString telephone;
    QString email;
};
using LogUploadIdentitySource = std::function<LogUploadIdentity()>;
void setLogUploadIdentitySource(LogUploadIdentitySource source);

struct LogArchiveEntry
{
    QString name;
    QByteArray content;
};

// Collects the archive (up to 2 s of drain and 2 s of lock wait on the calling thread) and
// sends it with PUT over the log-upload endpoints of the remote configuration. `done` (may be
// empty) is called once on the GUI thread: for NoLogs and NotLoggedIn before this returns,
// otherwise with the final reply, and not at all once `context` is destroyed.
void uploadLogs(QObject *context, std::function<void(LogUploadOutcome, int)> done);

// A gzip-framed ustar archive of the valid records of every encrypted log file, read under
// the store's mutex and the cross-process lock; empty when nothing valid can be collected.
// The records stay sealed.
QByteArray collectEncryptedLogArchive();
// The archive of the entries in order (empty for none).
QByteArray buildLogArchive(const QList<LogArchiveEntry> &entries);
// A 512-byte ustar header of a regular file; the name is cut to 99 bytes of UTF-8.
QByteArray makeTarHeader(const QString &name, qint64 size, qint64 modificationTime);
// One gzip member (RFC 1952) of the deflated data; empty when compression fails.
QByteArray gzipCompress(const QByteArray &data);

// The application data directory, created when missing; throws std::runtime_error
// "Failed to create app data directory" when it cannot be created.
QString appDataDirectory();
QString kernelLogFilePath();
QString stdoutLogFilePath();
QString stderrLogFilePath();
