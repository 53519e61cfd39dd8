#include "logger/logMessageHandler.h"

#include "logger/baseStream.h"
#include "logger/encryptedLogStore.h"
#include "logger/redaction.h"

#include <cstdio>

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

// Qt aborts the process once the handler returns: what is still queued (the store learns its
// directory only when the queue is next written) would be lost with the reason for the abort.
// A failure before the application object exists has no log to go to; its reason goes to
// the console then, redacted like every log line.
void keepFatalMessage(const QString &line)
{
    if (flushPendingRecords())
        return;
    std::fputs(redactSensitiveText(line).toLocal8Bit().append('\n').constData(), stderr);
    std::fflush(stderr);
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
        if (type == QtFatalMsg)
            keepFatalMessage(line);
    } catch (...) {
    }
    busy = false;
}

void installLogMessageHandler()
{
    // Qt's previous handler is dropped on purpose: the encrypted store is the only output
    // (but for a fatal message while no store can be opened).
    qInstallMessageHandler(qtMessageHandler);
    bool &busy = loggingInProgress();
    if (busy)
        return;
    busy = true;
    flushPendingRecords();
    busy = false;
}
