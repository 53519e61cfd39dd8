#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A run of capture_helper in a data directory of its own, and the records it left.
struct CaptureRun
{
    std::unique_ptr<QTemporaryDir> dataHome;
    qint64 pid = 0;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1;
    bool finished = false;

    QString logDirectory() const;
    // The decrypted messages of one log file (and its older generation), oldest first.
    QStringList messages(const QString &fileName) const;
    // The same with the "[<time> pid=<pid>] " prefix of this run removed; a message whose
    // prefix is malformed or carries another pid is kept whole, so comparisons show it.
    QStringList texts(const QString &fileName) const;
};

CaptureRun runCaptureHelper(const QStringList &arguments);
