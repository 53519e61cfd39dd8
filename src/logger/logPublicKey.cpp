#include "logger/logPublicKey.h"

#include <QCryptographicHash>

#include <sodium.h>

#include <cstdlib>

namespace {

// The service keeps the private half; the program can never read its own records.
constexpr char builtInLogPublicKey[] = "3HLsXI+WySEy1iG03LiXKTTgFff7TowEur2o0ry6Q00=";
constexpr char builtInLogKeyIdentifier[] = "be1933a88dbdf60b";
constexpr char publicKeyVariable[] = "QUMO_LOG_PUBLIC_KEY";

bool hasReplacementKey()
{
    return qEnvironmentVariableIsSet(publicKeyVariable);
}

QByteArray decodeKey(const QByteArray &base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto_box_PUBLICKEYBYTES)
        return {};
    return decoded.decoded;
}

} // namespace

QByteArray logKeyIdentifier(const QByteArray &publicKey)
{
    return QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).toHex().left(16);
}

bool isUsableLogKey(const QByteArray &publicKey, const QByteArray &identifier)
{
    static const bool sodiumReady = sodium_init() >= 0;
    if (!sodiumReady || publicKey.size() != crypto_box_PUBLICKEYBYTES)
        return false;
    if (logKeyIdentifier(publicKey) != identifier)
        return false;
    // crypto_scalarmult refuses low-order points (their product is all zeros).
    unsigned char scalar[crypto_scalarmult_SCALARBYTES] = {9};
    unsigned char product[crypto_scalarmult_BYTES];
    const bool onCurve = crypto_scalarmult(product, scalar,
                                           reinterpret_cast<const unsigned char *>(publicKey.constData()))
        == 0;
    sodium_memzero(product, sizeof product);
    sodium_memzero(scalar, sizeof scalar);
    return onCurve;
}

const QByteArray &logPublicKeyRef()
{
    static const QByteArray *key = new QByteArray(
        decodeKey(hasReplacementKey() ? qgetenv(publicKeyVariable) : QByteArray(builtInLogPublicKey)));
    return *key;
}

QByteArray logPublicKey()
{
    return logPublicKeyRef();
}

const QByteArray &expectedLogKeyIdentifier()
{
    static const QByteArray *identifier = new QByteArray(
        hasReplacementKey() ? logKeyIdentifier(logPublicKeyRef()) : QByteArray(builtInLogKeyIdentifier));
    return *identifier;
}

bool isLogSealingAvailable()
{
    static const bool available = isUsableLogKey(logPublicKeyRef(), expectedLogKeyIdentifier());
    return available;
}
