#include "qmlWarningGuard.h"

#include <QMutex>
#include <QQmlEngine>
#include <QQmlError>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

QtMessageHandler previousHandler = nullptr;
QMutex strayMutex;
QStringList strayWarnings;

bool isQmlSource(QStringView location)
{
    // "qrc:/appclient/Main.qml", "file:///…/Page.qml:12:5" and the like.
    static const QRegularExpression source(QStringLiteral(R"(^(qrc:|file:)\S*\.(qml|js)(:\d+)*(:|$))"));
    return source.match(location).hasMatch();
}

bool fromQml(const QMessageLogContext &context, const QString &message)
{
    return (context.file && isQmlSource(QString::fromUtf8(context.file))) || isQmlSource(message);
}

void reportStrayWarnings()
{
    QMutexLocker lock(&strayMutex);
    if (strayWarnings.isEmpty())
        return;
    std::fprintf(stderr, "FAIL!  : %d QML warning(s) outside a test function:\n", int(strayWarnings.size()));
    for (const QString &warning : std::as_const(strayWarnings))
        std::fprintf(stderr, "   %s\n", qPrintable(warning));
    std::fflush(stderr);
    _exit(EXIT_FAILURE);
}

// Inside a test function the warning is made a failure of it by Qt Test's own handler, which
// sees the message next (unless the test ignores it); outside one it waits for the process end.
void failOn(const QString &message)
{
    if (QTest::currentTestFunction()) {
        QTest::failOnWarning(QRegularExpression(QRegularExpression::escape(message)));
        return;
    }
    QMutexLocker lock(&strayMutex);
    if (!strayWarnings.contains(message))
        strayWarnings.append(message);
}

void guardHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && fromQml(context, message)) {
        failOn(message);
    } else if (type == QtCriticalMsg && fromQml(context, message)) {
        // Qt Test fails only on warnings; a critical message fails the run at its end.
        const char *function = QTest::currentTestFunction();
        QMutexLocker lock(&strayMutex);
        strayWarnings.append(function ? QStringLiteral("%1: %2").arg(QLatin1String(function), message) : message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void QmlWarningGuard::watch(QQmlEngine *engine)
{
    install();
    // The engine reports its warnings (binding, type and reference errors) before it logs them,
    // whichever message handler is in front at that moment.
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors) {
            if (error.messageType() == QtWarningMsg)
                failOn(error.toString());
        }
    });
    // A Quick test run installs Qt Test's handler when its first test case is complete, after
    // this; once events run (before the window is shown and the test functions start) the guard
    // goes in front of it again.
    QTimer::singleShot(0, engine, &QmlWarningGuard::install);
}

void QmlWarningGuard::install()
{
    static const bool atExit = std::atexit(reportStrayWarnings) == 0;
    Q_UNUSED(atExit);
    const QtMessageHandler current = qInstallMessageHandler(guardHandler);
    if (current != guardHandler)
        previousHandler = current;
}
