#pragma once

#include <QJsonObject>
#include <QString>

// One snapshot of the system proxy in the four fields that the recovery record has always kept,
// and that earlier versions read alone. flags: 1 direct, 2 manual proxy servers, 4 automatic
// configuration URL, 8 automatic detection.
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
};
