#include "desktop/linkLauncher.h"

#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

LinkLauncher::LinkLauncher(QObject *parent)
    : QObject(parent)
{
}

LinkLauncher &LinkLauncher::instance()
{
    static LinkLauncher launcher;
    return launcher;
}

bool LinkLauncher::open(const QString &url)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (QDesktopServices::openUrl(QUrl(url)))
            return true;
        qWarning().noquote() << "[Links]: no program to open a link with (xdg-open is not on PATH)";
        return false;
    }

    // Without a parent and never deleted while it runs: a QProcess that is destroyed kills its
    // program, and an xdg-open that stayed on as the browser must outlive this object and the
    // client. Its output goes nowhere, so a talkative browser never blocks on a full pipe.
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted()) {
        qWarning().noquote() << "[Links]: xdg-open could not be started:" << process->errorString();
        delete process;
        return false;
    }
    QElapsedTimer running;
    running.start();
    connect(process, &QProcess::finished, this, [this, process, running, url](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (running.elapsed() > kHandoffWindowMs || (status == QProcess::NormalExit && code == 0))
            return;
        qWarning().noquote() << "[Links]: xdg-open found no browser for the link"
                             << (status == QProcess::NormalExit ? QStringLiteral("(exit %1)").arg(code)
                                                                : QStringLiteral("(crashed)"));
        emit failed(url);
    });
    return true;
}

void LinkLauncher::copy(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}
