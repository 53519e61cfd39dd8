#pragma once

#include <QObject>
#include <QString>

// Stands in for `appUpdater`.
class FakeAppUpdater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString state MEMBER m_state NOTIFY stateChanged)
    Q_PROPERTY(double progress MEMBER m_progress NOTIFY progressChanged)
    Q_PROPERTY(QString errorKey MEMBER m_errorKey NOTIFY stateChanged)
    Q_PROPERTY(int downloadCalls MEMBER m_downloadCalls NOTIFY callsChanged)
    Q_PROPERTY(int cancelCalls MEMBER m_cancelCalls NOTIFY callsChanged)
    Q_PROPERTY(int installCalls MEMBER m_installCalls NOTIFY callsChanged)

public:
    using QObject::QObject;

    Q_INVOKABLE void downloadUpdate() { ++m_downloadCalls; emit callsChanged(); }
    Q_INVOKABLE void cancelDownload() { ++m_cancelCalls; emit callsChanged(); }
    Q_INVOKABLE void installUpdate() { ++m_installCalls; emit callsChanged(); }

signals:
    void stateChanged();
    void progressChanged();
    void operationFailed(const QString &errorKey);
    void callsChanged();

private:
    QString m_state = QStringLiteral("idle");
    double m_progress = 0;
    QString m_errorKey;
    int m_downloadCalls = 0;
    int m_cancelCalls = 0;
    int m_installCalls = 0;
};
