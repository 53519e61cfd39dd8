#pragma once

#include "network/elapsedClock.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QJsonObject;
class RemoteConfig;

// Whether this build may be used at all, and whether a newer release exists: asks the version
// endpoints of the remote configuration for their small document ("min_version",
// "latest_version", "update_url", "download_urls") and publishes the outcome as read-only
// properties. A check that cannot complete leaves the program usable. Published to the QML as
// "versionChecker".
class VersionChecker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isChecking READ isCheckingValue NOTIFY isCheckingChanged)
    Q_PROPERTY(bool checked READ checkedValue NOTIFY checkedChanged)
    Q_PROPERTY(bool updateRequired READ updateRequiredValue NOTIFY updateRequiredChanged)
    Q_PROPERTY(bool canUseApp READ canUseApp NOTIFY canUseAppChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString minimumVersion READ minimumVersionValue NOTIFY minimumVersionChanged)
    Q_PROPERTY(QString updateUrl READ updateUrlValue NOTIFY updateUrlChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageValue NOTIFY errorMessageChanged)
    Q_PROPERTY(QString latestVersion READ latestVersionValue NOTIFY latestVersionChanged)
    Q_PROPERTY(QString downloadUrl READ downloadUrlValue NOTIFY latestVersionChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailableValue NOTIFY latestVersionChanged)
    Q_PROPERTY(bool latestCheckSucceeded READ latestCheckSucceededValue NOTIFY latestVersionChanged)
    Q_PROPERTY(bool metadataFetchSucceeded READ metadataFetchSucceededValue NOTIFY metadataFetchSucceededChanged)
    Q_PROPERTY(int checkCooldownRemaining READ checkCooldownRemaining NOTIFY checkCooldownChanged)

public:
    static VersionChecker &instance();
    // The client uses instance(); tests give their own remote configuration and running version.
    explicit VersionChecker(RemoteConfig &config, const QString &currentVersion = QString());
    ~VersionChecker() override;

    bool isCheckingValue() const { return isChecking; }
    bool checkedValue() const { return checked; }
    bool updateRequiredValue() const { return updateRequired; }
    bool canUseApp() const { return checked && !updateRequired; }
    QString currentVersion() const { return runningVersion; }
    QString minimumVersionValue() const { return minimumVersion; }
    QString updateUrlValue() const { return updateUrl; }
    QString errorMessageValue() const { return errorMessage; }
    QString latestVersionValue() const { return latestVersion; }
    QString downloadUrlValue() const { return downloadUrl; }
    bool updateAvailableValue() const { return updateAvailable; }
    bool latestCheckSucceededValue() const { return latestCheckSucceeded; }
    bool metadataFetchSucceededValue() const { return metadataFetchSucceeded; }
    int checkCooldownRemaining() const;

    // The numeric dotted part of a version text ("2.0.0-beta.1" gives 2, 0, 0); false when the
    // text is no version.
    static bool parseVersion(const QString &text, QList<int> &parts);
    // -1, 0 or 1; pre-release and build parts take no part, and unparsable texts compare equal.
    static int compareVersions(const QString &a, const QString &b);
    // https, or also http unless strict; a host, no user information, and no fragment if strict.
    static bool isAcceptableUrl(const QString &text, bool strict);

public slots:
    void checkMinimumSupportedVersion();
    void checkForUpdates();
    void exitApplication();

signals:
    void isCheckingChanged();
    void checkedChanged();
    void updateRequiredChanged();
    void canUseAppChanged();
    void minimumVersionChanged();
    void updateUrlChanged();
    void errorMessageChanged();
    void latestVersionChanged();
    void metadataFetchSucceededChanged();
    void checkCooldownChanged();
    void checkFinished(bool manual);

private:
    void startCheck(bool manual);
    void applyVersionResponse(const QJsonObject &document);
    void failDocument(const QString &text);
    void finishWithError(const QString &text);
    void finishCheck(bool metadataOk);
    void applyLatestRelease(const QString &latest, const QString &download, bool ok);
    void cooldownTick();

    void setIsChecking(bool value);
    void setChecked(bool value);
    void setUpdateRequired(bool value);
    void setMinimumVersion(const QString &value);
    void setUpdateUrl(const QString &value);
    void setErrorMessage(const QString &value);
    // Stores a bool through its setter and announces canUseApp when that changes with it.
    void setUsageFlag(bool &field, bool value, void (VersionChecker::*changed)());

    RemoteConfig &config;
    QString runningVersion;
    bool isChecking = false;
    bool checked = false;
    bool updateRequired = false;
    QString minimumVersion;
    QString updateUrl;
    QString errorMessage;
    QString latestVersion;
    QString downloadUrl;
    bool updateAvailable = false;
    bool latestCheckSucceeded = false;
    bool metadataFetchSucceeded = false;
    bool manualCheck = false;
    ElapsedClock cooldownClock;
    QTimer cooldownTimer;
};
