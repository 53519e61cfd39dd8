#include "version/appUpdater.h"

#include "logger/logger.h"
#include "network/networkSeams.h"
#include "network/trustedCertificates.h"
#include "service/service.h"
#include "version/installerLauncher.h"
#include "version/versionChecker.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace {

const QString idleState = QStringLiteral("idle");
const QString downloadingState = QStringLiteral("downloading");
const QString readyState = QStringLiteral("ready");
const QString installingState = QStringLiteral("installing");

const QString unavailableKey = QStringLiteral("update_unavailable");
const QString storageFailedKey = QStringLiteral("update_storage_failed");
const QString timeoutKey = QStringLiteral("update_download_timeout");
const QString downloadFailedKey = QStringLiteral("update_download_failed");
const QString invalidPackageKey = QStringLiteral("update_invalid_package");
const QString disconnectFailedKey = QStringLiteral("update_disconnect_failed");
const QString installFailedKey = QStringLiteral("update_install_failed");

const QString sizeLimitDetail = QStringLiteral("Package exceeds size limit");

constexpr int transferTimeoutMs = 60000;
constexpr qint64 readBufferBytes = 262144;
constexpr qint64 minimumPackageBytes = 64;

} // namespace

AppUpdater::AppUpdater(service *service, QObject *parent)
    : AppUpdater(service, VersionChecker::instance(), std::make_unique<InstallerLauncher>(), parent)
{
}

AppUpdater::AppUpdater(service *service, VersionChecker &checker, std::unique_ptr<InstallerLauncher> launcher,
                       QObject *parent)
    : QObject(parent)
    , vpn(service)
    , checker(checker)
    , launcher(std::move(launcher))
{
    downloadTimer.setSingleShot(true);
    disconnectTimer.setSingleShot(true);
    connect(&downloadTimer, &QTimer::timeout, this, [this] { fail(timeoutKey, QString()); });
    connect(&disconnectTimer, &QTimer::timeout, this,
            [this] { fail(disconnectFailedKey, QStringLiteral("VPN cleanup deadline exceeded")); });
    if (!vpn)
        return;
    connect(vpn.data(), &service::isConnectedChanged, this, &AppUpdater::continueInstallation, Qt::QueuedConnection);
    connect(vpn.data(), &service::connectionTransitionChanged, this, &AppUpdater::continueInstallation,
            Qt::QueuedConnection);
    connect(vpn.data(), &service::connectionCleanupRequiredChanged, this, &AppUpdater::continueInstallation,
            Qt::QueuedConnection);
    connect(
        vpn.data(), &service::connectionFailed, this,
        [this](const QString &error) {
            if (state == installingState && !installerLaunched)
                fail(disconnectFailedKey, error);
        },
        Qt::QueuedConnection);
}

AppUpdater::~AppUpdater()
{
    if (reply) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
    saveFile.reset();
    if (tempDir && installerLaunched)
        tempDir->setAutoRemove(false);
    tempDir.reset();
    networkManager.reset();
}

void AppUpdater::setState(const QString &value)
{
    state = value;
    emit stateChanged();
}

void AppUpdater::setInstallingUpdate(bool value)
{
    installing = value;
    if (vpn)
        vpn->updateInstalling = value;
}

void AppUpdater::dropReply()
{
    if (!reply)
        return;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
    reply = nullptr;
}

void AppUpdater::downloadUpdate()
{
    if (state == downloadingState || state == installingState)
        return;
    const QUrl url(checker.downloadUrlValue(), QUrl::StrictMode);
    if (checker.isCheckingValue() || !checker.metadataFetchSucceededValue() || !checker.updateAvailableValue()
        || !url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()
        || !url.userInfo().isEmpty()) {
        fail(unavailableKey, QString());
        return;
    }

    errorKey.clear();
    packagePath.clear();
    saveFile.reset();
    tempDir.reset();

    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty()) {
        fail(storageFailedKey, QString());
        return;
    }
    const QString updates = base + QStringLiteral("/updates");
    if (!QDir().mkpath(updates)) {
        fail(storageFailedKey, QString());
        return;
    }
    tempDir = std::make_unique<QTemporaryDir>(updates + QStringLiteral("/release-XXXXXX"));
    if (!tempDir->isValid()) {
        fail(storageFailedKey, QString());
        return;
    }
    packagePath = tempDir->filePath(QStringLiteral("update.exe"));
    saveFile = std::make_unique<QSaveFile>(packagePath);
    if (!saveFile->open(QIODevice::WriteOnly)) {
        fail(storageFailedKey, saveFile->errorString());
        return;
    }

    releaseVersion = checker.latestVersionValue();
    bytesReceived = 0;
    progress = -1.0;

    TrustedCertificates::installFromEnvironment();
    networkManager = std::make_unique<QNetworkAccessManager>();
    NetworkSeams::configureManager(networkManager.get());

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(transferTimeoutMs);
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Connection", "close");

    reply = networkManager->get(request);
    reply->setReadBufferSize(readBufferBytes);
    connect(reply, &QNetworkReply::readyRead, this, &AppUpdater::handleReadyRead);
    connect(reply, &QNetworkReply::finished, this, &AppUpdater::finishDownload);
    connect(reply, &QNetworkReply::downloadProgress, this, &AppUpdater::handleDownloadProgress);

    Logger() << "[Updater]: Download started version=" << releaseVersion << " url=" << url.toString();
    downloadTimer.start(limits.downloadTimeoutMs);
    emit progressChanged();
    setState(downloadingState);
}

bool AppUpdater::handleReadyRead()
{
    if (!reply || !saveFile || state != downloadingState)
        return false;
    const QByteArray data = reply->readAll();
    if (bytesReceived + data.size() > limits.maxPackageBytes) {
        fail(invalidPackageKey, sizeLimitDetail);
        return false;
    }
    if (saveFile->write(data) < data.size()) {
        fail(storageFailedKey, saveFile->errorString());
        return false;
    }
    bytesReceived += data.size();
    return true;
}

void AppUpdater::handleDownloadProgress(qint64 received, qint64 total)
{
    if (state != downloadingState)
        return;
    if (total > limits.maxPackageBytes || received > limits.maxPackageBytes) {
        fail(invalidPackageKey, sizeLimitDetail);
        return;
    }
    const double fraction = total > 0 ? qBound(0.0, double(received) / double(total), 1.0) : -1.0;
    if (qFuzzyCompare(progress + 1.0, fraction + 1.0))
        return;
    progress = fraction;
    emit progressChanged();
}

void AppUpdater::finishDownload()
{
    if (!reply || state != downloadingState)
        return;
    handleReadyRead();
    if (!reply)
        return;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const qint64 expected = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const bool encoded = !reply->rawHeader("Content-Encoding").isEmpty();
    if (reply->error() != QNetworkReply::NoError || status != 200 || bytesReceived == 0
        || (expected > 0 && !encoded && bytesReceived != expected)) {
        fail(downloadFailedKey, QStringLiteral("HTTP %1, bytes %2/%3: %4")
                                    .arg(status)
                                    .arg(bytesReceived)
                                    .arg(expected)
                                    .arg(reply->errorString()));
        return;
    }

    downloadTimer.stop();
    reply->deleteLater();
    reply = nullptr;

    if (!saveFile->commit()) {
        fail(storageFailedKey, saveFile->errorString());
        return;
    }
    saveFile.reset();

    if (!hasExecutableHeader()) {
        QFile::remove(packagePath);
        packagePath.clear();
        fail(invalidPackageKey, QStringLiteral("Unexpected package format"));
        return;
    }

    progress = 1.0;
    Logger() << "[Updater]: Download complete version=" << releaseVersion << " bytes=" << bytesReceived;
    emit progressChanged();
    setState(readyState);
    if (launcher->isApplicationActive())
        installUpdate();
}

bool AppUpdater::hasExecutableHeader() const
{
    QFile file(packagePath);
    if (packagePath.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() < minimumPackageBytes)
        return false;
    return file.read(2) == "MZ";
}

void AppUpdater::installUpdate()
{
    if (state != readyState)
        return;
    if (!hasExecutableHeader()) {
        packagePath.clear();
        fail(invalidPackageKey, QString());
        return;
    }
    if (vpn && vpn->isExiting())
        return;

    errorKey.clear();
    installerLaunched = false;
    setInstallingUpdate(true);
    setState(installingState);
    disconnectTimer.start(limits.disconnectTimeoutMs);
    if (vpn)
        vpn->forceDisconnect(QStringLiteral("app_update"));
    QTimer::singleShot(0, this, &AppUpdater::continueInstallation);
}

void AppUpdater::continueInstallation()
{
    if (state != installingState || installerLaunched)
        return;
    if (vpn
        && (vpn->isExiting() || vpn->isConnectedState() || vpn->connectionTransitionActive()
            || vpn->connectionCleanupRequired()))
        return;
    disconnectTimer.stop();
    if (launcher->isApplicationActive()) {
        installerLaunched = true;
        launchInstaller();
        return;
    }
    // The user has turned to something else; the installation starts again from "ready".
    setInstallingUpdate(false);
    setState(readyState);
}

void AppUpdater::launchInstaller()
{
    installationResult(launcher->open(packagePath) ? QString() : installFailedKey);
}

void AppUpdater::installationResult(const QString &key)
{
    if (!key.isEmpty()) {
        fail(key, QString());
        return;
    }
    if (tempDir)
        tempDir->setAutoRemove(false);
    Logger() << "[Updater]: System installer opened for downloaded release=" << releaseVersion;
    launcher->quit();
}

void AppUpdater::fail(const QString &key, const QString &detail)
{
    downloadTimer.stop();
    disconnectTimer.stop();
    dropReply();
    saveFile.reset();
    if (!QFile::exists(packagePath)) {
        packagePath.clear();
        tempDir.reset();
    }
    installerLaunched = false;
    setInstallingUpdate(false);
    errorKey = key;
    Logger() << "[Updater]: " << key << " " << detail;
    setState(packagePath.isEmpty() ? idleState : readyState);
    emit operationFailed(key);
}

void AppUpdater::cancelDownload()
{
    if (state != downloadingState)
        return;
    downloadTimer.stop();
    dropReply();
    saveFile.reset();
    tempDir.reset();
    packagePath.clear();
    errorKey.clear();
    Logger() << "[Updater]: Download cancelled";
    setState(idleState);
}
