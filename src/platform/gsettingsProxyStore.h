#pragma once

#include "platform/systemProxyStore.h"

// GNOME's proxy settings (org.gnome.system.proxy and its http, https and socks children)
// through GIO's GSettings.
class GSettingsProxyStore : public SystemProxyStore
{
public:
    // True when the schema is installed and the settings backend keeps what is written
    // (GIO's memory backend would accept every change and apply none).
    static bool available(QString &reason);

    bool read(GnomeProxyFields &out, QString &error) override;
    bool write(const GnomeProxyFields &fields, QString &error) override;
};
