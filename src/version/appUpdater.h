#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class InstallerLauncher;
class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QTemporaryDir;
class VersionChecker;
class service;

// Bounds of a download and of the wait for the VPN. The client uses the defaults; tests make
// them small enough to reach.
struct UpdaterLimits
{
    qint64 maxPackageBytes = qint64(1) << 30;
    int downloadTimeoutMs = 1800000;
    int disconnectTimeoutMs = 70000;
};

// Downloads the package of the newest release that the version checker accepted into a release
// folder under the cache location, checks that it looks like an installer, brings the VPN down
// through the connection controller and hands the package to the desktop (InstallerLauncher),
// then quits. Published to the QML as "appUpdater"; states "idle", "downloading", "ready",
// "installing".
class AppUpdater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString state READ stateValue NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progressValue NOTIFY progressChanged)
    Q_PROPERTY(QString errorKey READ errorKeyValue NOTIFY stateChanged)

public:
    AppUpdater(service *service, QObject *parent = nullptr);
    // Tests give the checker and the desktop launcher.
    AppUpdater(service *service, VersionChecker &checker, std::unique_ptr<InstallerLauncher> launcher,
               QObject *parent = nullptr);
    ~AppUpdater() override;

    QString stateValue() const { return state; }
    double progressValue() const { return progress; }
    QString errorKeyValue() const { return errorKey; }
    // Full path of the downloaded package; empty while there is none.
    QString packageFilePath() const { return packagePath; }
    // Set while an installation runs; mirrored in the controller, which refuses to connect then.
    bool installingUpdate() const { return installing; }

    void setLimits(const UpdaterLimits &limits) { this->limits = limits; }

    Q_INVOKABLE void downloadUpdate();
    Q_INVOKABLE void cancelDownload();
    Q_INVOKABLE void installUpdate();

signals:
    void stateChanged();
    void progressChanged();
    void operationFailed(QString errorKey);

private:
    void setState(const QString &value);
    void setInstallingUpdate(bool value);
    void dropReply();
    void fail(const QString &key, const QString &detail);
    void installationResult(const QString &key);
    void finishDownload();
    bool handleReadyRead();
    void handleDownloadProgress(qint64 received, qint64 total);
    bool hasExecutableHeader() const;
    void continueInstallation();
    void launchInstaller();

    QPointer<service> vpn;
    VersionChecker &checker;
    std::unique_ptr<InstallerLauncher> launcher;
    UpdaterLimits limits;
    QString state = QStringLiteral("idle");
    QString errorKey;
    QString packagePath;
    QString releaseVersion;
    double progress = -1.0;
    qint64 bytesReceived = 0;
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QNetworkAccessManager> networkManager;
    std::unique_ptr<QSaveFile> saveFile;
    std::unique_ptr<QTemporaryDir> tempDir;
    QTimer downloadTimer;
    QTimer disconnectTimer;
    bool installerLaunched = false;
    bool installing = false;
};
