#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A log key pair made for one test process. install() must run before anything logs:
// it puts the public half into QUMO_LOG_PUBLIC_KEY, which the logger reads once.
namespace LogTestKey {
void install();
// A private profile, the product's names and a fresh key: the start of every log test.
void isolateProcess();
QByteArray publicKey();
QByteArray publicKeyBase64();
// Writes the Base64 secret key to a 0600 file under the test profile; returns its path.
QString writeSecretKeyFile();
// crypto_box_seal_open with the test key; empty when the box does not open.
QByteArray open(const QByteArray &sealed);
// Decodes a record line's "data" and opens it.
QByteArray openRecordLine(const QByteArray &line);
// The messages of the records in one log file and its older generation, oldest first.
QStringList messagesIn(const QString &directory, const QString &fileName = QStringLiteral("log.txt.enc"));
// The path of a freshly built qumo-logdecrypt.
QString logDecryptProgram();
} // namespace LogTestKey
