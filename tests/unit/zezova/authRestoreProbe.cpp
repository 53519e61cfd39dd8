// Restores the saved session in a process of its own, with the profile, session bus and panel of
// the test that starts it, and prints what it found as one JSON line (the token only as a hash).
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <memory>

#include "testProfile.h"
#include "zezova/authHandler.h"
#include "zezova/keychainCredentialStore.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestProfile::useApplicationNames();
    if (argc != 2)
        return 2;
    AuthHandler auth(std::make_unique<KeychainCredentialStore>(QString::fromLocal8Bit(argv[1])));
    QStringList outcome;
    QObject::connect(&auth, &AuthHandler::sessionRestored, [&] { outcome << QStringLiteral("restored"); });
    QObject::connect(&auth, &AuthHandler::sessionExpired, [&] { outcome << QStringLiteral("expired"); });
    auth.initializeSession();
    const QJsonObject report{
        {"outcome", outcome.join(QLatin1Char(','))},
        {"userId", auth.userId()},
        {"userEmail", auth.userEmail()},
        {"tokenSha256",
         QString::fromLatin1(QCryptographicHash::hash(auth.authToken().toUtf8(), QCryptographicHash::Sha256).toHex())}};
    std::fputs(QJsonDocument(report).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
    return 0;
}
