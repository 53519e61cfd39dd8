#include "logger/sealedLogRecord.h"

#include "foundation/jsonText.h"
#include "logger/encryptedLogStore.h"
#include "logger/logPublicKey.h"
#include "logger/redaction.h"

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
    const QByteArray &key = logPublicKeyRef();
    if (key.size() != crypto_box_PUBLICKEYBYTES)
        return {};
    // A usable key hashes to the expected identifier (isLogSealingAvailable checked it once).
    const QByteArray &keyId = expectedLogKeyIdentifier();

    // Redaction costs grow with the text, so only what can reach the record is redacted, with
    // room for a secret that starts before the cut and ends after it.
    constexpr qsizetype redactionWindow = maxLogMessageLength + 8192;
    const bool cutFirst = text.size() > redactionWindow;
    QString message = redactSensitiveText(cutFirst ? text.left(redactionWindow) : text);
    if (cutFirst || message.size() > maxLogMessageLength)
        message = message.left(maxLogMessageLength) + QStringLiteral(" [record truncated]");

    // Compact JSON with the members in sorted order, as the format has it. The key
    // identifier (hex digits) and the source name (one of four) need no escapes.
    const QByteArray sourceName = source.toLatin1();
    QByteArray payload;
    payload.reserve(message.size() * 3 / 2 + keyId.size() + 64);
    payload.append("{\"key_id\":\"").append(keyId).append("\",\"message\":");
    appendJsonString(payload, message);
    payload.append(",\"source\":\"").append(sourceName).append("\",\"version\":1}");
    const QByteArray sealed = sealLogPayload(payload, key);
    if (sealed.isEmpty())
        return {};
    // Base64 needs no escapes either, so the record line is put together the same way.
    const QByteArray data = sealed.toBase64();
    QByteArray line;
    line.reserve(data.size() + keyId.size() + sourceName.size() + 40);
    line.append("{\"data\":\"").append(data).append("\",\"key_id\":\"").append(keyId);
    line.append("\",\"source\":\"").append(sourceName).append("\"}\n");
    return line;
}
