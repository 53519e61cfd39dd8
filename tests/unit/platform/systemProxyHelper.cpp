// Drives the system proxy from its own process:
//   enable <port>  apply, print "enabled", then wait to be killed
//   restore        what start-up does with a leftover record; prints "restored"
//   state          prints {"record":<bool>,"fields":{...}} of the current store
#include "platform/systemProxy.h"
#include "platform/systemProxyStore.h"
#include "foundation/appSettings.h"
#include "testProfile.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <unistd.h>

namespace {
// Runs one system proxy command per process, chosen by the first argument, so a test can kill it
// or give it an environment of its own. Results go to stdout; a failed command prints its error to
// stderr and exits with 1. The processes share no memory: what enable leaves in the settings is
// what a later state or restore process finds.
QJsonObject endpoint(const GnomeProxyFields::Endpoint &e)
{
    return {{"host", e.host}, {"port", e.port}};
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestProfile::useApplicationNames();
    const QStringList args = app.arguments().mid(1);
    QString error;
    if (args.value(0) == "enable") {
        if (!SystemProxy::enable(error, args.value(1).toInt())) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("enabled\n");
        // A piped stdout is buffered in full, and this process does not end by itself, so without
        // the flush the waiting parent would not see the line.
        std::fflush(stdout);
        // pause() returns after a handled signal, hence the loop.
        for (;;)
            pause();
    }
    if (args.value(0) == "restore") {
        if (!SystemProxy::restore(error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("restored\n");
        return 0;
    }
    if (args.value(0) == "state") {
        const std::unique_ptr<SystemProxyStore> store = SystemProxyStore::open(error);
        GnomeProxyFields f;
        // With no store, the error printed is the one from open().
        if (!store || !store->read(f, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const QJsonObject fields{{"mode", f.mode},
                                 {"autoconfig-url", f.autoconfigUrl},
                                 {"ignore-hosts", QJsonArray::fromStringList(f.ignoreHosts)},
                                 {"http", endpoint(f.http)},
                                 {"https", endpoint(f.https)},
                                 {"socks", endpoint(f.socks)}};
        const QJsonObject state{{"record", SystemProxy::hasRecoveryRecord()}, {"fields", fields}};
        std::printf("%s\n", QJsonDocument(state).toJson(QJsonDocument::Compact).constData());
        return 0;
    }
    // No command matched, or none was given.
    return 2;
}
