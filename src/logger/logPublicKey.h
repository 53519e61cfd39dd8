#pragma once

#include <QByteArray>

// The Curve25519 key that every log record is sealed to. The program holds only the
// public half; QUMO_LOG_PUBLIC_KEY (Base64) replaces the built-in key, and its
// identifier is then derived from it by the same rule.

// First 16 lowercase hex digits of SHA-256 over the 32-byte key.
QByteArray logKeyIdentifier(const QByteArray &publicKey);
// True for a 32-byte key that hashes to the identifier and is not a low-order point.
bool isUsableLogKey(const QByteArray &publicKey, const QByteArray &identifier);

// The decoded key (empty when the Base64 text is invalid or not 32 bytes).
const QByteArray &logPublicKeyRef();
QByteArray logPublicKey();
// The identifier records carry: built in, or derived from the replacement key.
const QByteArray &expectedLogKeyIdentifier();
// Decided once per process: libsodium works and the key passes isUsableLogKey.
bool isLogSealingAvailable();
