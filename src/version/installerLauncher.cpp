/*
 * Opens the folder that holds a downloaded package in the desktop's file manager and ends the
 * program, through thin calls into Qt that a subclass can replace.
 */
#include "version/installerLauncher.h"

#include "logger/logger.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

InstallerLauncher::~InstallerLauncher() = default;

bool InstallerLauncher::isApplicationActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool InstallerLauncher::open(const QString &packagePath)
{
    // Only the absolute folder path goes to the desktop, never the package itself.
    const QString folder = QFileInfo(packagePath).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return false;
    Logger() << "[Updater]: The downloaded package is not run on this system; its folder was opened: "
             << QDir::toNativeSeparators(folder);
    return true;
}

void InstallerLauncher::quit()
{
    QCoreApplication::quit();
}
