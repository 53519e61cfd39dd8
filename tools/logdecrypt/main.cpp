// qumo-logdecrypt: prints the records of an encrypted log directory, oldest first,
// given the secret half of the log key.
//
//   qumo-logdecrypt --key-file FILE [--payload] DIRECTORY
//
// FILE holds the Base64 secret key ("-" reads it from standard input). Each record
// prints as its message on one line, or with --payload as the decrypted JSON payload.
// Exit status: 0 all records opened, 1 some record could not be read, 2 usage error.

#include "logger/encryptedLogStore.h"
#include "logger/logPublicKey.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <sodium.h>

#include <cstdio>
#include <cstring>

namespace {

struct SecretKey
{
    unsigned char secret[crypto_box_SECRETKEYBYTES] = {};
    unsigned char publicKey[crypto_box_PUBLICKEYBYTES] = {};
    QByteArray identifier;

    ~SecretKey() { sodium_memzero(secret, sizeof secret); }
};

void printError(const QString &text)
{
    std::fprintf(stderr, "qumo-logdecrypt: %s\n", text.toLocal8Bit().constData());
}

bool readSecretKey(const QString &keyFile, SecretKey &key)
{
    QFile file;
    const bool opened = keyFile == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                        : (file.setFileName(keyFile), file.open(QIODevice::ReadOnly));
    if (!opened) {
        printError(QStringLiteral("cannot read the key file %1").arg(keyFile));
        return false;
    }
    QByteArray text = file.readAll().trimmed();
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    sodium_memzero(text.data(), size_t(text.size()));
    const bool valid = decoded && decoded.decoded.size() == qsizetype(sizeof key.secret);
    if (valid) {
        std::memcpy(key.secret, decoded.decoded.constData(), sizeof key.secret);
        crypto_scalarmult_base(key.publicKey, key.secret);
        key.identifier = logKeyIdentifier(
            QByteArray(reinterpret_cast<const char *>(key.publicKey), sizeof key.publicKey));
    }
    sodium_memzero(decoded.decoded.data(), size_t(decoded.decoded.size()));
    if (!valid)
        printError(QStringLiteral("the key file does not hold a Base64 secret key of 32 bytes"));
    return valid;
}

// Opens one record line; empty with `error` set when it cannot be read.
QByteArray openRecord(const QByteArray &line, const SecretKey &key, QString &error)
{
    const QJsonObject record = QJsonDocument::fromJson(line).object();
    if (record.isEmpty()) {
        error = QStringLiteral("not a record line");
        return {};
    }
    if (record.value(QLatin1String("key_id")).toString().toLatin1() != key.identifier) {
        error = QStringLiteral("sealed for another key (%1)").arg(record.value(QLatin1String("key_id")).toString());
        return {};
    }
    const auto sealed = QByteArray::fromBase64Encoding(record.value(QLatin1String("data")).toString().toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!sealed || sealed.decoded.size() < qsizetype(crypto_box_SEALBYTES)) {
        error = QStringLiteral("damaged data");
        return {};
    }
    QByteArray payload(sealed.decoded.size() - qsizetype(crypto_box_SEALBYTES), Qt::Uninitialized);
    if (crypto_box_seal_open(reinterpret_cast<unsigned char *>(payload.data()),
                             reinterpret_cast<const unsigned char *>(sealed.decoded.constData()),
                             static_cast<unsigned long long>(sealed.decoded.size()), key.publicKey, key.secret)
        != 0) {
        error = QStringLiteral("cannot be opened with this key");
        return {};
    }
    return payload;
}

// Prints the records of one file; false when any of them could not be read.
bool printFile(const QString &path, const SecretKey &key, bool asPayload)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("%1: cannot open").arg(path));
        return false;
    }
    const QByteArray content = file.readAll();
    const QByteArray header(encryptedLogHeader, encryptedLogHeaderSize);
    bool complete = true;
    if (!content.startsWith(header)) {
        printError(QStringLiteral("%1: missing the log header").arg(path));
        complete = false;
    }
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (line.isEmpty() || (i == 0 && line + '\n' == header))
            continue;
        QString error;
        const QByteArray payload = openRecord(line, key, error);
        if (payload.isEmpty()) {
            printError(QStringLiteral("%1:%2: %3").arg(path).arg(i + 1).arg(error));
            complete = false;
            continue;
        }
        const QByteArray out = asPayload
            ? payload
            : QJsonDocument::fromJson(payload).object().value(QLatin1String("message")).toString().toUtf8();
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        std::fputc('\n', stdout);
    }
    return complete;
}

int usage()
{
    std::fprintf(stderr, "usage: qumo-logdecrypt --key-file FILE [--payload] DIRECTORY\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QString keyFile;
    QString directory;
    bool asPayload = false;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--key-file") && i + 1 < argc)
            keyFile = QString::fromLocal8Bit(argv[++i]);
        else if (argument == QLatin1String("--payload"))
            asPayload = true;
        else if (directory.isEmpty() && !argument.startsWith(QLatin1String("--")))
            directory = argument;
        else
            return usage();
    }
    if (keyFile.isEmpty() || directory.isEmpty())
        return usage();
    if (sodium_init() < 0) {
        printError(QStringLiteral("libsodium cannot be initialised"));
        return 1;
    }
    SecretKey key;
    if (!readSecretKey(keyFile, key))
        return 2;
    bool complete = true;
    for (const QString &name : encryptedLogFileNames()) {
        const QString path = directory + QLatin1Char('/') + name;
        complete = printFile(path + QStringLiteral(".1"), key, asPayload) && complete;
        complete = printFile(path, key, asPayload) && complete;
    }
    std::fflush(stdout);
    return complete ? 0 : 1;
}
