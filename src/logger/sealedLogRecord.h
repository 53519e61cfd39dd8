#pragma once

#include <QByteArray>
#include <QString>

// Longest message sealed whole, in UTF-16 code units; longer ones are cut and marked.
inline constexpr qsizetype maxLogMessageLength = 65536;

// crypto_box_seal of the payload to the key: 32-byte ephemeral key, ciphertext, tag.
// Empty on any failure.
QByteArray sealLogPayload(const QByteArray &payload, const QByteArray &publicKey);

// One finished record line ({"data","key_id","source"} + line feed) for an allowed
// source ("app", "kernel", "stdout", "stderr"); the text is redacted first. Empty when
// no record can be made.
QByteArray makeEncryptedLogRecord(const QString &source, const QString &text);
