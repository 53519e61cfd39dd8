#include "logCapture.h"

#include "logger/encryptedLogStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

#include <sodium.h>

namespace {

struct TestKeyPair
{
    unsigned char publicKey[crypto_box_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_box_SECRETKEYBYTES];

    TestKeyPair()
    {
        if (sodium_init() < 0)
            qFatal("libsodium unavailable");
        crypto_box_keypair(publicKey, secretKey);
        qputenv("QUMO_LOG_PUBLIC_KEY",
                QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey).toBase64());
    }
};

const TestKeyPair &testKeys()
{
    static const TestKeyPair keys;
    return keys;
}

// Installed before main, so the logger's one-time key decision sees it.
const bool keyInstalled = (testKeys(), true);

QString appLogPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/log.txt.enc");
}

QByteArray readLog()
{
    flushPendingRecords();
    QFile file(appLogPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

LogCapture::LogCapture()
{
    Q_UNUSED(keyInstalled);
    m_offset = readLog().size();
}

QStringList LogCapture::messages() const
{
    const QByteArray all = readLog();
    QStringList out;
    for (const QByteArray &line : all.mid(m_offset).split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        const QByteArray sealed = QByteArray::fromBase64(record.value(QStringLiteral("data")).toString().toLatin1());
        if (sealed.size() <= qsizetype(crypto_box_SEALBYTES))
            continue;
        QByteArray plain(sealed.size() - qsizetype(crypto_box_SEALBYTES), Qt::Uninitialized);
        if (crypto_box_seal_open(reinterpret_cast<unsigned char *>(plain.data()),
                                 reinterpret_cast<const unsigned char *>(sealed.constData()),
                                 static_cast<unsigned long long>(sealed.size()), testKeys().publicKey,
                                 testKeys().secretKey)
            != 0)
            continue;
        out.append(QJsonDocument::fromJson(plain).object().value(QStringLiteral("message")).toString());
    }
    return out;
}

QList<QJsonObject> LogCapture::diagnostics(const QString &tag) const
{
    QList<QJsonObject> out;
    for (const QString &message : messages()) {
        const qsizetype at = message.indexOf(tag);
        if (at >= 0)
            out.append(QJsonDocument::fromJson(message.mid(at + tag.size()).toUtf8()).object());
    }
    return out;
}
