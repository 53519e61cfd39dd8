#include "logger/logMessageHandler.h"

#include "logger/baseStream.h"
#include "logger/encryptedLogStore.h"

namespace {

QString messageTypeName(QtMsgType type)
{
    switch (int(type)) {
    case QtDebugMsg:
        return QStringLiteral("debug");
    case QtWarningMsg:
        return QStringLiteral("warning");
    case QtCriticalMsg:
        return QStringLiteral("critical");
    case QtFatalMsg:
        return QStringLiteral("fatal");
    case QtInfoMsg:
        return QStringLiteral("info");
    default:
        return QStringLiteral("unknown");
    }
}

QString contextText(const char *value, const char *fallback)
{
    return value ? QString::fromUtf8(value) : QString::fromLatin1(fallback);
}

} // namespace

void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    bool &busy = loggingInProgress();
    if (busy)
        return;
    busy = true;
    try {
        const QString line = logLinePrefix() + QStringLiteral(" [Qt type=") + messageTypeName(type)
            + QStringLiteral(" category=") + contextText(context.category, "default")
            + QStringLiteral("] [") + contextText(context.file, "<unknown>") + QLatin1Char(':')
            + QString::number(context.line) + QStringLiteral("] [")
            + contextText(context.function, "<unknown>") + QStringLiteral("]: ") + message;
        appendEncryptedLogRecord("app", line);
    } catch (...) {
    }
    busy = false;
}

void installLogMessageHandler()
{
    // Qt's previous handler is dropped on purpose: the encrypted store is the only output.
    qInstallMessageHandler(qtMessageHandler);
    bool &busy = loggingInProgress();
    if (busy)
        return;
    busy = true;
    flushPendingRecords();
    busy = false;
}
