#include "logger/sealedLogRecord.h"

#include "logger/encryptedLogStore.h"
#include "logger/logPublicKey.h"
#include "logger/redaction.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

#include <limits>

QByteArray sealLogPayload(const QByteArray &payload, const QByteArray &publicKey)
{
    static const bool sodiumReady = sodium_init() >= 0;
    if (!sodiumReady || publicKey.size() != crypto_box_PUBLICKEYBYTES)
        return {};
    if (qint64(payload.size()) > std::numeric_limits<qint64>::max() - qint64(crypto_box_SEALBYTES))
        return {};
    QByteArray sealed(payload.size() + qsizetype(crypto_box_SEALBYTES), Qt::Uninitialized);
    if (crypto_box_seal(reinterpret_cast<unsigned char *>(sealed.data()),
                        reinterpret_cast<const unsigned char *>(payload.constData()),
                        static_cast<unsigned long long>(payload.size()),
                        reinterpret_cast<const unsigned char *>(publicKey.constData()))
        != 0) {
        sodium_memzero(sealed.data(), size_t(sealed.size()));
        return {};
    }
    return sealed;
}

QByteArray makeEncryptedLogRecord(const QString &source, const QString &text)
{
    if (!encryptedLogSources().contains(source))
        return {};
    if (!isLogSealingAvailable())
        return {};
    const QByteArray key = logPublicKey();
    if (key.size() != crypto_box_PUBLICKEYBYTES)
        return {};
    const QString keyId = QString::fromLatin1(logKeyIdentifier(key));

    // Redaction costs grow with the text, so only what can reach the record is redacted, with
    // room for a secret that starts before the cut and ends after it.
    constexpr qsizetype redactionWindow = maxLogMessageLength + 8192;
    const bool cutFirst = text.size() > redactionWindow;
    QString message = redactSensitiveText(cutFirst ? text.left(redactionWindow) : text);
    if (cutFirst || message.size() > maxLogMessageLength)
        message = message.left(maxLogMessageLength) + QStringLiteral(" [record truncated]");

    // QJsonObject keeps its keys sorted, which gives the member order of the format.
    const QJsonObject payload{{QStringLiteral("version"), 1},
                              {QStringLiteral("key_id"), keyId},
                              {QStringLiteral("source"), source},
                              {QStringLiteral("message"), message}};
    const QByteArray sealed = sealLogPayload(QJsonDocument(payload).toJson(QJsonDocument::Compact), key);
    if (sealed.isEmpty())
        return {};
    const QJsonObject record{{QStringLiteral("key_id"), keyId},
                             {QStringLiteral("source"), source},
                             {QStringLiteral("data"), QString::fromLatin1(sealed.toBase64())}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}
