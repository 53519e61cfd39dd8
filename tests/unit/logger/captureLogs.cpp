/*
 * Runs capture_helper under a private XDG_DATA_HOME and returns how it ended, together with the
 * directory that holds its logs. The accessors read and decrypt those logs on demand, using the
 * key pair of the calling process, so LogTestKey::install() must have run before the helper
 * starts.
 */
#include "captureLogs.h"

#include "logTestKey.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QRegularExpression>

QString CaptureRun::logDirectory() const
{
    return dataHome->path() + QStringLiteral("/qumo/qumo");
}

QStringList CaptureRun::messages(const QString &fileName) const
{
    return LogTestKey::messagesIn(logDirectory(), fileName);
}

QStringList CaptureRun::texts(const QString &fileName) const
{
    static const QRegularExpression prefix(
        QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z pid=(\\d+)\\] "));
    QStringList result;
    for (const QString &message : messages(fileName)) {
        const QRegularExpressionMatch match = prefix.match(message);
        if (match.hasMatch() && match.captured(1).toLongLong() == pid)
            result.append(message.mid(match.capturedLength()));
        else
            result.append(message);
    }
    return result;
}

CaptureRun runCaptureHelper(const QStringList &arguments)
{
    CaptureRun run;
    // The result owns the directory, so the logs are deleted with the CaptureRun.
    run.dataHome = std::make_unique<QTemporaryDir>();
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), run.dataHome->path());
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start(QCoreApplication::applicationDirPath() + QStringLiteral("/capture_helper"), arguments);
    if (!helper.waitForStarted(10000))
        return run;
    // Read while the helper is running, because QProcess reports 0 once it has ended.
    run.pid = helper.processId();
    run.finished = helper.waitForFinished(60000);
    // After a timeout finished stays false despite the kill, which tells it apart from a crash of
    // the helper's own.
    if (!run.finished) {
        helper.kill();
        helper.waitForFinished(5000);
    }
    run.exitStatus = helper.exitStatus();
    run.exitCode = helper.exitCode();
    return run;
}
