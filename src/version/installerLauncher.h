#pragma once

#include <QString>

// What the updater asks of the desktop once a package is downloaded and the VPN is down. On
// Linux the package is never executed: "opening" it shows the folder that holds it in the
// desktop's file manager, where the user takes it from. Tests put a recorder in its place so
// nothing is opened and the test process does not quit.
class InstallerLauncher
{
public:
    virtual ~InstallerLauncher();

    // Whether the program is the active application (installation goes ahead only then).
    virtual bool isApplicationActive() const;
    // Hands the package to the desktop; false when nothing took it.
    virtual bool open(const QString &packagePath);
    // Ends the program once the package has been handed over.
    virtual void quit();
};
