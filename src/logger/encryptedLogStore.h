#pragma once

#include "logger/pendingLogRecord.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <mutex>

// The only writer of log files: one append-only file per source in the application
// data directory, shared by every process of the program.
//
// File format: the 44-byte header line below, then one sealed record line per record.
// A file that is full (2 MiB) or damaged moves to "<name>.1" (one older generation).
struct EncryptedLogStore
{
    std::mutex mutex; // guards everything below; always taken before the lock file
    QString directory; // empty until resolved, never changed once set
    QList<PendingLogRecord> pending; // oldest first
    qint64 pendingBytes = 0;
    qint64 droppedRecords = 0; // given up since the last dropped-records note
};

inline constexpr char encryptedLogHeader[] = "{\"format\":\"tarq-encrypted-log\",\"version\":1}\n";
inline constexpr qint64 encryptedLogHeaderSize = sizeof(encryptedLogHeader) - 1;
inline constexpr qint64 maxEncryptedLogFileSize = 2 * 1024 * 1024;
inline constexpr qint64 maxPendingLogBytes = 1024 * 1024;
inline constexpr std::chrono::milliseconds appendLockWait{50};
inline constexpr std::chrono::milliseconds flushLockWait{2000};

// "app", "kernel", "stdout", "stderr"; the file of source i is file name i.
const QStringList &encryptedLogSources();
const QStringList &encryptedLogFileNames();

// The process-wide store, created on first use and never destroyed.
EncryptedLogStore &encryptedLogStore();

// Seals the text as a record of the source and writes it when the directory is known
// and the lock file can be had within 50 ms; otherwise it stays queued. Never throws.
void appendEncryptedLogRecord(const char *source, const QString &text);
// Resolves the directory and writes the queue, waiting up to 2 s for the lock file.
// False while the directory is unknown (everything stays queued).
bool flushPendingRecords();

// The same two steps on a given store (the process-wide one in the program).
void appendEncryptedLogRecord(EncryptedLogStore &store, const char *source, const QString &text);
bool flushPendingRecords(EncryptedLogStore &store);

// Sets store.directory once an application object and its names exist. Caller holds mutex.
void resolveLogDirectory(EncryptedLogStore &store);
// Writes the queue into the files. Caller holds mutex and the lock file.
void writePendingRecords(EncryptedLogStore &store);
