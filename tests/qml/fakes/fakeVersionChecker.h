#pragma once

#include <QObject>
#include <QString>

// Stands in for `versionChecker`: tests set its state and emit its signals from QML.
class FakeVersionChecker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isChecking MEMBER m_isChecking NOTIFY isCheckingChanged)
    Q_PROPERTY(bool checked MEMBER m_checked NOTIFY checkedChanged)
    Q_PROPERTY(bool updateRequired MEMBER m_updateRequired NOTIFY updateRequiredChanged)
    Q_PROPERTY(bool canUseApp MEMBER m_canUseApp NOTIFY canUseAppChanged)
    Q_PROPERTY(QString currentVersion MEMBER m_currentVersion CONSTANT)
    Q_PROPERTY(QString minimumVersion MEMBER m_minimumVersion NOTIFY minimumVersionChanged)
    Q_PROPERTY(QString updateUrl MEMBER m_updateUrl NOTIFY updateUrlChanged)
    Q_PROPERTY(QString latestVersion MEMBER m_latestVersion NOTIFY latestVersionChanged)
    Q_PROPERTY(QString downloadUrl MEMBER m_downloadUrl NOTIFY latestVersionChanged)
    Q_PROPERTY(bool updateAvailable MEMBER m_updateAvailable NOTIFY latestVersionChanged)
    Q_PROPERTY(bool latestCheckSucceeded MEMBER m_latestCheckSucceeded NOTIFY latestVersionChanged)
    Q_PROPERTY(int checkCooldownRemaining MEMBER m_checkCooldownRemaining NOTIFY checkCooldownChanged)
    Q_PROPERTY(bool metadataFetchSucceeded MEMBER m_metadataFetchSucceeded NOTIFY metadataFetchSucceededChanged)
    Q_PROPERTY(int minimumCheckCalls MEMBER m_minimumCheckCalls NOTIFY callsChanged)
    Q_PROPERTY(int updateCheckCalls MEMBER m_updateCheckCalls NOTIFY callsChanged)
    Q_PROPERTY(int exitCalls MEMBER m_exitCalls NOTIFY callsChanged)

public:
    using QObject::QObject;

public slots:
    void checkMinimumSupportedVersion() { ++m_minimumCheckCalls; emit callsChanged(); }
    void checkForUpdates() { ++m_updateCheckCalls; emit callsChanged(); }
    void exitApplication() { ++m_exitCalls; emit callsChanged(); }

signals:
    void isCheckingChanged();
    void checkedChanged();
    void updateRequiredChanged();
    void canUseAppChanged();
    void minimumVersionChanged();
    void updateUrlChanged();
    void latestVersionChanged();
    void metadataFetchSucceededChanged();
    void checkCooldownChanged();
    void checkFinished(bool manual);
    void callsChanged();

private:
    bool m_isChecking = false;
    bool m_checked = false;
    bool m_updateRequired = false;
    bool m_canUseApp = false;
    QString m_currentVersion = QStringLiteral("1.6.2");
    QString m_minimumVersion;
    QString m_updateUrl;
    QString m_latestVersion;
    QString m_downloadUrl;
    bool m_updateAvailable = false;
    bool m_metadataFetchSucceeded = false;
    bool m_latestCheckSucceeded = false;
    int m_checkCooldownRemaining = 0;
    int m_minimumCheckCalls = 0;
    int m_updateCheckCalls = 0;
    int m_exitCalls = 0;
};
