#pragma once

#include "service/service.h"
#include "version/installerLauncher.h"

#include <QStringList>

// Stands in for the desktop: records what it was asked and never opens anything or quits.
class RecordingLauncher : public InstallerLauncher
{
public:
    explicit RecordingLauncher(const service *vpn)
        : vpn(vpn)
    {
    }
    bool isApplicationActive() const override { return active; }
    bool open(const QString &path) override
    {
        opened.append(path);
        vpnUpWhenOpened = vpn && (vpn->isConnectedState() || vpn->connectionTransitionActive());
        return accepts;
    }
    void quit() override { ++quits; }

    const service *vpn;
    bool active = false;
    bool accepts = true;
    bool vpnUpWhenOpened = false;
    QStringList opened;
    int quits = 0;
};
