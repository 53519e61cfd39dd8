/*
 * Keeps one libsodium key pair in static buffers for the life of the process, publishes the public
 * half through the environment and opens sealed log records with the secret half. Child processes
 * that inherit the variable seal to the same key, so their records can be read here. Until
 * install() has run, both buffers are zero.
 */
#include "logTestKey.h"

#include "testProfile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

namespace {

unsigned char secretKey[crypto_box_SECRETKEYBYTES];
unsigned char publicKeyBytes[crypto_box_PUBLICKEYBYTES];
bool installed = false;

} // namespace

void LogTestKey::install()
{
    // A second call keeps the pair, since a new one could not open records sealed to the first.
    if (installed)
        return;
    if (sodium_init() < 0)
        qFatal("libsodium cannot be initialised");
    crypto_box_keypair(publicKeyBytes, secretKey);
    installed = true;
    qputenv("QUMO_LOG_PUBLIC_KEY", publicKeyBase64());
}

void LogTestKey::isolateProcess()
{
    TestProfile::isolate();
    TestProfile::useApplicationNames();
    install();
}

QByteArray LogTestKey::publicKey()
{
    return QByteArray(reinterpret_cast<const char *>(publicKeyBytes), sizeof publicKeyBytes);
}

QByteArray LogTestKey::publicKeyBase64()
{
    return publicKey().toBase64();
}

QString LogTestKey::writeSecretKeyFile()
{
    const QString path = TestProfile::root() + QStringLiteral("/log-secret-key.b64");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the test key file");
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QByteArray(reinterpret_cast<const char *>(secretKey), sizeof secretKey).toBase64() + '\n');
    return path;
}

QByteArray LogTestKey::open(const QByteArray &sealed)
{
    // A shorter input cannot be a sealed box and would make the payload size below negative.
    if (sealed.size() < qsizetype(crypto_box_SEALBYTES))
        return {};
    QByteArray payload(sealed.size() - qsizetype(crypto_box_SEALBYTES), Qt::Uninitialized);
    if (crypto_box_seal_open(reinterpret_cast<unsigned char *>(payload.data()),
                             reinterpret_cast<const unsigned char *>(sealed.constData()),
                             static_cast<unsigned long long>(sealed.size()), publicKeyBytes, secretKey)
        != 0)
        return {};
    return payload;
}

QByteArray LogTestKey::openRecordLine(const QByteArray &line)
{
    // Invalid JSON or absent data ends as an empty array, which open() answers with an empty
    // result.
    const QJsonObject record = QJsonDocument::fromJson(line).object();
    return open(QByteArray::fromBase64(record.value(QLatin1String("data")).toString().toLatin1()));
}

QStringList LogTestKey::messagesIn(const QString &directory, const QString &fileName)
{
    QStringList messages;
    for (const QString &name : {fileName + QStringLiteral(".1"), fileName}) {
        QFile file(directory + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Index 0 is the file header, and the final line feed leaves an empty last element. A
        // record that does not open still adds an empty string, so message counts and comparisons
        // show it.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (!lines.at(i).isEmpty())
                messages.append(QJsonDocument::fromJson(openRecordLine(lines.at(i))).object().value("message").toString());
        }
    }
    return messages;
}

QString LogTestKey::logDecryptProgram()
{
    return qEnvironmentVariable("QUMO_BUILD_DIR") + QStringLiteral("/bin/qumo-logdecrypt");
}
