#pragma once

#include "platform/proxySettings.h"

#include <QString>
#include <QStringList>

// The part of GNOME's proxy settings (org.gnome.system.proxy) this program reads and sets.
// Everything else there (FTP, authentication, use-same-proxy) is left alone.
struct GnomeProxyFields
{
    struct Endpoint
    {
        QString host;
        int port = 0;
        bool operator==(const Endpoint &other) const { return host == other.host && port == other.port; }
    };

    QString mode = QStringLiteral("none"); // "none", "manual" or "auto"
    QString autoconfigUrl;
    QStringList ignoreHosts{QStringLiteral("localhost"), QStringLiteral("127.0.0.0/8"), QStringLiteral("::1")};
    Endpoint http{QString(), 8080};
    Endpoint https;
    Endpoint socks;

    bool operator==(const GnomeProxyFields &other) const
    {
        return mode == other.mode && autoconfigUrl == other.autoconfigUrl && ignoreHosts == other.ignoreHosts
               && http == other.http && https == other.https && socks == other.socks;
    }

    // The snapshot of these fields: mode none 1, manual 3, auto 5; the three servers always
    // listed, so a snapshot turns back into exactly these fields.
    ProxySettings toSettings() const;
    // The fields a snapshot stands for; false with a reason when its server list is unreadable.
    static bool fromSettings(const ProxySettings &settings, GnomeProxyFields &out, QString &error);
};
