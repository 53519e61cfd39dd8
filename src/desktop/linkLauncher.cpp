#include "desktop/linkLauncher.h"

#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {
// How long an opener that was asked to end at its window's end has before it is killed.
constexpr int kEndGraceMs = 2000;
} // namespace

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
    // The opener already handing this link over answers for this click too: a failure it
    // meets is reported as for any other.
    if (m_pending.contains(url))
        return true;
    if (m_pending.size() >= kMaxPendingOpeners) {
        qWarning().noquote() << "[Links]: too many links are being handed to the browser at once";
        return false;
    }
    QProcess *process = startOpener(opener, url);
    if (!process)
        return false;
    m_pending.insert(url, process);
    return true;
}

QProcess *LinkLauncher::startOpener(const QString &opener, const QString &url)
{
    // Without a parent: a QProcess that is destroyed kills its program, and an opener within its
    // hand-off window must outlive this object and the client. It ends itself (below) and is
    // deleted once it has ended. Its output goes nowhere, so a talkative browser never blocks on
    // a full pipe.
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
        return nullptr;
    }

    auto *window = new QTimer(process);
    window->setSingleShot(true);
    connect(window, &QTimer::timeout, process, [process] {
        process->terminate();
        QTimer::singleShot(kEndGraceMs, process, [process] { process->kill(); });
    });
    connect(window, &QTimer::timeout, this, [this, process, url] {
        if (m_pending.value(url) == process)
            m_pending.remove(url);
    });
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::finished, this, [this, process, window, url](int code, QProcess::ExitStatus status) {
        if (!window->isActive())
            return;
        window->stop();
        if (m_pending.value(url) == process)
            m_pending.remove(url);
        if (status == QProcess::NormalExit && code == 0)
            return;
        qWarning().noquote() << "[Links]: xdg-open found no browser for the link"
                             << (status == QProcess::NormalExit ? QStringLiteral("(exit %1)").arg(code)
                                                                : QStringLiteral("(crashed)"));
        emit failed(url);
    });
    window->start(m_handoffWindowMs);
    return process;
}

void LinkLauncher::copy(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}
