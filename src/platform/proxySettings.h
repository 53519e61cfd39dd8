#pragma once

#include <QJsonObject>
#include <QString>

// One snapshot of the system proxy in the four fields the recovery record keeps.
// flags: 1 direct, 2 manual proxy servers, 4 automatic configuration URL, 8 automatic detection.
struct ProxySettings
{
    static constexpr int Direct = 1;
    static constexpr int Manual = 2;
    static constexpr int AutoConfigUrl = 4;
    static constexpr int AutoDetect = 8;

    int flags = Direct;
    QString server; // "http=host:port;https=host:port;socks=host:port"
    QString bypass; // entries separated by semicolons
    QString pac;

    bool operator==(const ProxySettings &other) const
    {
        return flags == other.flags && server == other.server && bypass == other.bypass && pac == other.pac;
    }
    bool operator!=(const ProxySettings &other) const { return !(*this == other); }

    QJsonObject toJson() const;
    // "flags" a whole number from 0 to the 32-bit maximum and three JSON strings; `out` is
    // written only when the object is valid.
    static bool fromJson(const QJsonObject &object, ProxySettings &out);
    // What this program sets: the manual servers on 127.0.0.1:port, the previous bypass list
    // with the loopback entries it lacks appended (each host once, the previous entries first
    // in their order), the previous automatic configuration URL kept. The previous settings
    // themselves, duplicates and all, are what restoring puts back.
    static ProxySettings owned(const ProxySettings &previous, int port);
};
