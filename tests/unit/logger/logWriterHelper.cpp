// A second process for the log store tests; it logs the way the client does.
//   logwriter_helper write <records> <message bytes> <tag>
//   logwriter_helper console
// The log directory comes from XDG_DATA_HOME, the key from QUMO_LOG_PUBLIC_KEY.

#include "logger/encryptedLogStore.h"
#include "logger/logMessageHandler.h"
#include "logger/logger.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("qumo"));
    QCoreApplication::setApplicationName(QStringLiteral("qumo"));
    installLogMessageHandler();
    Logger() << "[Helper]: before the application object";
    QCoreApplication app(argc, argv);
    installLogMessageHandler();

    if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
        const int records = std::atoi(argv[2]);
        const std::string padding(size_t(std::atoi(argv[3])), '.');
        for (int i = 0; i < records; ++i)
            Logger() << "[Helper]: " << argv[4] << ' ' << i << ' ' << padding;
    } else if (argc == 2 && std::strcmp(argv[1], "console") == 0) {
        Logger() << "[Helper]: logger line " << 1;
        AppDebugStream() << "[Helper]: debug stream line";
        QLoggingCategory category("qumo.helper");
        qDebug() << "qt debug";
        qInfo() << "qt info";
        qWarning() << "qt warning";
        qCritical() << "qt critical";
        qCDebug(category) << "category debug";
    } else {
        return 2;
    }
    flushPendingRecords();
    return 0;
}
