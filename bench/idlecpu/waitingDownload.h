#pragma once

#include <QObject>
#include <QString>

// What the update dialog reads of a package download that has started and not received its
// first byte yet (so its size is unknown): published as "appUpdater" for the benchmark.
class WaitingDownload : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString state MEMBER m_state CONSTANT)
    Q_PROPERTY(double progress MEMBER m_progress CONSTANT)
    Q_PROPERTY(QString errorKey MEMBER m_errorKey CONSTANT)

signals:
    void operationFailed(QString errorKey);

private:
    QString m_state = QStringLiteral("downloading");
    double m_progress = -1;
    QString m_errorKey;
};
