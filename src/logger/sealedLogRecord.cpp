#include "logger/sealedLogRecord.h"

#include "logger/encryptedLogStore.h"
#include "logger/logPublicKey.h"
#include "logger/redaction.h"


#include <sodium.h>

#include <limits>

namespace {

char hexDigit(unsigned value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

void appendUnicodeEscape(QByteArray &out, char16_t unit)
{
    const char escape[] = {'\\', 'u', hexDigit(unit >> 12), hexDigit((unit >> 8) & 0xF), hexDigit((unit >> 4) & 0xF),
                           hexDigit(unit & 0xF)};
    out.append(escape, sizeof escape);
}

// Appends the text as a JSON string, written exactly as QJsonDocument writes it: the two
// short escapes for quote and backslash, \b \f \n \r \t, \u00XX for the other control
// characters, UTF-8 for everything else and \uXXXX for an unpaired surrogate.
void appendJsonString(QByteArray &out, QStringView text)
{
    out.append('"');
    const char16_t *at = text.utf16();
    const char16_t *const end = at + text.size();
    while (at != end) {
        const char16_t unit = *at++;
        if (unit >= 0x20 && unit < 0x80 && unit != u'"' && unit != u'\\') {
            // A run of plain ASCII goes in at once.
            const char16_t *runEnd = at;
            while (runEnd != end && *runEnd >= 0x20 && *runEnd < 0x80 && *runEnd != u'"' && *runEnd != u'\\')
                ++runEnd;
            const qsizetype from = out.size();
            out.resize(from + (runEnd - at) + 1);
            char *write = out.data() + from;
            *write++ = char(unit);
            while (at != runEnd)
                *write++ = char(*at++);
        } else if (unit < 0x80) {
            switch (unit) {
            case u'"': out.append("\\\"", 2); break;
            case u'\\': out.append("\\\\", 2); break;
            case u'\b': out.append("\\b", 2); break;
            case u'\f': out.append("\\f", 2); break;
            case u'\n': out.append("\\n", 2); break;
            case u'\r': out.append("\\r", 2); break;
            case u'\t': out.append("\\t", 2); break;
            default: appendUnicodeEscape(out, unit); break;
            }
        } else if (unit < 0x800) {
            out.append(char(0xC0 | (unit >> 6)));
            out.append(char(0x80 | (unit & 0x3F)));
        } else if (!QChar::isSurrogate(unit)) {
            out.append(char(0xE0 | (unit >> 12)));
            out.append(char(0x80 | ((unit >> 6) & 0x3F)));
            out.append(char(0x80 | (unit & 0x3F)));
        } else if (QChar::isHighSurrogate(unit) && at != end && QChar::isLowSurrogate(*at)) {
            const char32_t point = QChar::surrogateToUcs4(unit, *at++);
            out.append(char(0xF0 | (point >> 18)));
            out.append(char(0x80 | ((point >> 12) & 0x3F)));
            out.append(char(0x80 | ((point >> 6) & 0x3F)));
            out.append(char(0x80 | (point & 0x3F)));
        } else {
            appendUnicodeEscape(out, unit);
        }
    }
    out.append('"');
}

} // namespace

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
