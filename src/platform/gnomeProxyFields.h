#pragma once

#include "platform/proxySettings.h"

#include <QJsonObject>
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
    bool operator!=(const GnomeProxyFields &other) const { return !(*this == other); }
    // The name of the first field that differs ("mode", "autoconfig-url", "ignore-hosts",
    // "http", "https", "socks"); empty when there is none.
    QString firstDifference(const GnomeProxyFields &other) const;

    // What this program sets: the three servers on 127.0.0.1:port, mode manual, the ignore list
    // with the loopback entries it lacks appended (each host once, the previous entries first in
    // their order, no empty entries), the automatic configuration URL kept. These fields
    // themselves, duplicates and all, are what restoring puts back.
    GnomeProxyFields ownedAt(int port) const;

    // GNOME's key names: "mode", "autoconfig-url", "ignore-hosts" (an array) and "http",
    // "https", "socks" objects with "host" and "port". Every value, each ignore entry and an
    // empty one among them, is kept as it is.
    QJsonObject toJson() const;
    // A store's object may lack members (they read as GNOME's defaults) and hold a mode this
    // program does not know; a recovery record's holds every member and one of GNOME's modes,
    // the only ones GNOME's settings take back.
    enum class Reading { Store, Record };
    // The fields of such an object; false when it is not valid for `reading` or a member has
    // the wrong type or a port is not a whole number. `out` is written only when it is valid.
    static bool fromJson(const QJsonObject &object, Reading reading, GnomeProxyFields &out);
    // One of "none", "manual", "auto".
    static bool isGnomeMode(const QString &mode);

    // The four-field snapshot that earlier versions kept in the recovery record: mode none 1,
    // manual 3, auto 5; the servers "http=host:port;https=host:port;socks=host:port" and the
    // ignore entries joined with ';', which loses entries and hosts that hold a ';'.
    ProxySettings toSettings() const;
    // The fields such a snapshot was made from, when it can be read exactly: exactly one set of
    // fields gives this snapshot. An empty ignore list and a list of only "" give the same
    // snapshot; it reads as the empty list, as earlier versions read it.
    static bool fromSettings(const ProxySettings &settings, GnomeProxyFields &out);
};
