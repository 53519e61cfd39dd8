#include "utils/utils.h"

#include "logger/baseStream.h"
#include "logger/encryptedLogStore.h"
#include "logger/logFileLock.h"
#include "logger/logger.h"
#include "logger/nativeLogCapture.h"
#include "network/apiClient.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "network/remoteConfig.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <array>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace {

constexpr qint64 tarBlockSize = 512;
constexpr qsizetype minimumSealedBytes = 48;
constexpr char gzipHeader[] = {'\x1f', '\x8b', '\x08', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\xff'};
constexpr qsizetype qCompressPrefixSize = 4; // qCompress's big-endian length
constexpr qsizetype zlibHeaderSize = 2;
// An archive of several megabytes may take minutes on a slow uplink; the transfer timeout alone
// would end its attempt after 15 seconds.
constexpr int logUploadAttemptTimeoutMs = 5 * 60 * 1000;
constexpr qsizetype zlibTrailerSize = 4; // Adler-32

LogUploadIdentitySource &identitySource()
{
    static LogUploadIdentitySource source;
    return source;
}

// While the store's mutex is held, a log call on this thread would wait for that mutex
// forever; it is dropped instead.
class LoggingSuspended
{
public:
    LoggingSuspended()
        : m_previous(std::exchange(loggingInProgress(), true))
    {
    }
    ~LoggingSuspended() { loggingInProgress() = m_previous; }

private:
    bool m_previous;
};

bool isCanonicalSealedData(const QString &text)
{
    const QByteArray encoded = text.toLatin1();
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() >= minimumSealedBytes && decoded.decoded.toBase64() == encoded;
}

// A record line as the store writes it: an object of exactly "data", "key_id" and "source".
bool isValidRecordLine(const QByteArray &line, const QString &source)
{
    static const QRegularExpression keyId(QStringLiteral("^[0-9a-f]{16}$"));
    if (!line.endsWith('\n'))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject record = document.object();
    return record.size() == 3 && record.value(QLatin1String("source")).toString() == source
        && keyId.match(record.value(QLatin1String("key_id")).toString()).hasMatch()
        && isCanonicalSealedData(record.value(QLatin1String("data")).toString());
}

// The header line and every valid record of one file; only the header when the file is
// missing, over 2 MiB or does not start with the header line.
QByteArray validContent(const QString &path, const QString &source)
{
    const QByteArray header(encryptedLogHeader, encryptedLogHeaderSize);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxEncryptedLogFileSize)
        return header;
    if (file.readLine() != header)
        return header;
    QByteArray content = header;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.isEmpty() || !line.endsWith('\n'))
            break; // cut short: the rest of the file is not trusted
        if (isValidRecordLine(line, source))
            content += line;
    }
    return content;
}

QList<LogArchiveEntry> readLogFiles(const QString &directory)
{
    QList<LogArchiveEntry> entries;
    const QStringList &names = encryptedLogFileNames();
    const QStringList &sources = encryptedLogSources();
    for (qsizetype i = 0; i < names.size(); ++i) {
        for (const QString &name : {names.at(i) + QStringLiteral(".1"), names.at(i)}) {
            const QByteArray content = validContent(directory + QLatin1Char('/') + name, sources.at(i));
            if (content.size() > encryptedLogHeaderSize)
                entries.append({name, content});
        }
    }
    return entries;
}

void writeOctal(char *field, int digits, qint64 value)
{
    const QByteArray text = QByteArray::number(value, 8).rightJustified(digits, '0');
    std::memcpy(field, text.constData(), size_t(digits));
}

const std::array<quint32, 256> &crcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> values{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            values[n] = c;
        }
        return values;
    }();
    return table;
}

quint32 crc32(const QByteArray &data)
{
    const std::array<quint32, 256> &table = crcTable();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void appendLittleEndian(QByteArray &out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

QString logFilePath(const char *name)
{
    return appDataDirectory() + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

void setLogUploadIdentitySource(LogUploadIdentitySource source)
{
    identitySource() = std::move(source);
}

void uploadLogs(QObject *context, std::function<void(LogUploadOutcome, int)> done)
{
    const auto finish = [done](LogUploadOutcome outcome, int seconds) {
        if (done)
            done(outcome, seconds);
    };
    const QByteArray archive = collectEncryptedLogArchive();
    if (archive.isEmpty()) {
        Logger() << "uploadLogs: no encrypted logs available for upload";
        finish(LogUploadOutcome::NoLogs, 0);
        return;
    }

    const LogUploadIdentity identity = identitySource() ? identitySource()() : LogUploadIdentity();
    QList<std::pair<QByteArray, QByteArray>> headers;
    if (!identity.telephone.isEmpty()) {
        headers = {{"X-Auth-Phone", identity.telephone.toUtf8()}, {"X-Auth-Phone-Area", "86"}};
    } else if (!identity.email.isEmpty()) {
        headers = {{"X-Auth-Email", identity.email.toUtf8()}};
    } else {
        Logger() << "uploadLogs: no logged-in user; skipping upload";
        finish(LogUploadOutcome::NotLoggedIn, 0);
        return;
    }

    ApiClient::sendWithFailover(
        RemoteConfig::instance().logUploadUrlPool(),
        [archive, headers](const QString &endpoint) {
            NetworkRequest request = NetworkRequest::put(QUrl(endpoint));
            request.setBody(archive, QByteArray()).setAttemptTimeout(logUploadAttemptTimeoutMs);
            for (const auto &[name, value] : headers)
                request.setHeader(name, value);
            return request;
        },
        endpointResponded, context,
        [size = archive.size(), finish](const NetworkResult &result) {
            if (result.ok()) {
                Logger() << "uploadLogs: uploaded " << size << " bytes";
                finish(LogUploadOutcome::Success, 0);
                return;
            }
            const NetworkError &error = *result.error;
            Logger() << "uploadLogs: upload failed: " << error.message() << " qtError=" << error.qtErrorCode()
                     << " httpStatus=" << error.httpStatus() << " termination=" << error.terminationReason();
            if (error.httpStatus() == 429)
                finish(LogUploadOutcome::RateLimited, error.retryAfterSeconds());
            else
                finish(LogUploadOutcome::Failed, 0);
        });
}

QByteArray collectEncryptedLogArchive()
{
    drainStdioCaptures();
    QList<LogArchiveEntry> entries;
    {
        EncryptedLogStore &store = encryptedLogStore();
        const LoggingSuspended suspended;
        std::lock_guard lock(store.mutex);
        resolveLogDirectory(store);
        if (store.directory.isEmpty())
            return {};
        bool flushed = false;
        const bool locked = runWithLogFileLock(store.directory, flushLockWait, [&] {
            writePendingRecords(store);
            // Every record logged so far must be in the files the archive is made of.
            flushed = store.pending.isEmpty() && store.droppedRecords == 0;
            if (flushed)
                entries = readLogFiles(store.directory);
        });
        if (!locked || !flushed)
            return {};
    }
    return buildLogArchive(entries);
}

QByteArray buildLogArchive(const QList<LogArchiveEntry> &entries)
{
    if (entries.isEmpty())
        return {};
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QByteArray tar;
    for (const LogArchiveEntry &entry : entries) {
        tar += makeTarHeader(entry.name, entry.content.size(), now);
        tar += entry.content;
        const qint64 remainder = entry.content.size() % tarBlockSize;
        if (remainder != 0)
            tar += QByteArray(tarBlockSize - remainder, '\0');
    }
    tar += QByteArray(2 * tarBlockSize, '\0');
    return gzipCompress(tar);
}

QByteArray makeTarHeader(const QString &name, qint64 size, qint64 modificationTime)
{
    QByteArray header(tarBlockSize, '\0');
    char *block = header.data();
    const QByteArray utf8 = name.toUtf8().left(99);
    std::memcpy(block, utf8.constData(), size_t(utf8.size()));
    std::memcpy(block + 100, "0000644", 7);
    std::memcpy(block + 108, "0000000", 7);
    std::memcpy(block + 116, "0000000", 7);
    writeOctal(block + 124, 11, size);
    writeOctal(block + 136, 11, modificationTime);
    block[156] = '0';
    std::memcpy(block + 257, "ustar", 6);
    std::memcpy(block + 263, "00", 2);

    std::memset(block + 148, ' ', 8);
    quint32 checksum = 0;
    for (const char byte : std::as_const(header))
        checksum += quint8(byte);
    writeOctal(block + 148, 6, checksum);
    block[154] = '\0';
    block[155] = ' ';
    return header;
}

QByteArray gzipCompress(const QByteArray &data)
{
    const QByteArray zlib = qCompress(data, -1);
    constexpr qsizetype framing = qCompressPrefixSize + zlibHeaderSize + zlibTrailerSize;
    if (zlib.size() <= framing)
        return {};
    QByteArray out(gzipHeader, sizeof gzipHeader);
    out += zlib.mid(qCompressPrefixSize + zlibHeaderSize, zlib.size() - framing);
    appendLittleEndian(out, crc32(data));
    appendLittleEndian(out, quint32(quint64(data.size()) & 0xFFFFFFFFu));
    return out;
}

QString appDataDirectory()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (location.isEmpty() || !QDir().mkpath(location))
        throw std::runtime_error("Failed to create app data directory");
    return location;
}

QString kernelLogFilePath()
{
    return logFilePath("kernel.log.enc");
}

QString stdoutLogFilePath()
{
    return logFilePath("stdout.log.enc");
}

QString stderrLogFilePath()
{
    return logFilePath("stderr.log.enc");
}
