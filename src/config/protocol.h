#pragma once

#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>

#include "config/outboundBuilders.h"

// The share-link protocols; the numbers are fixed and Unknown is the last one.
enum class Protocol : std::int32_t {
    Vless = 0,
    Vmess = 1,
    Shadowsocks = 2,
    Trojan = 3,
    Hysteria = 4,
    Hysteria2 = 5,
    Hy2 = 6,
    Unknown = 7,
};

using OutboundBuilder = bool (*)(const QUrl &link, QJsonArray &outbounds, QStringList &tags, const QString &linkText);

// Program-wide constant tables; inline variables give one instance built once.
inline const QMap<QString, Protocol> protocolForScheme = {
    {QStringLiteral("vless"), Protocol::Vless},         {QStringLiteral("vmess"), Protocol::Vmess},
    {QStringLiteral("ss"), Protocol::Shadowsocks},      {QStringLiteral("trojan"), Protocol::Trojan},
    {QStringLiteral("hysteria"), Protocol::Hysteria},   {QStringLiteral("hysteria2"), Protocol::Hysteria2},
    {QStringLiteral("hy2"), Protocol::Hy2},             {QString(), Protocol::Unknown},
};

inline const QMap<Protocol, OutboundBuilder> outboundBuilders = {
    {Protocol::Vless, &buildVlessOutbound},
    {Protocol::Vmess, &buildVmessOutbound},
    {Protocol::Shadowsocks, &buildShadowsocksOutbound},
    {Protocol::Trojan, &buildTrojanOutbound},
    {Protocol::Hysteria, &buildHysteriaOutbound},
    {Protocol::Hysteria2, &buildHysteriaOutbound},
    {Protocol::Hy2, &buildHysteriaOutbound},
    {Protocol::Unknown, nullptr},
};

inline const QMap<Protocol, QString> protocolDisplayNames = {
    {Protocol::Vless, QStringLiteral("Vless")},
    {Protocol::Vmess, QStringLiteral("Vmess")},
    {Protocol::Shadowsocks, QStringLiteral("Shadowsocks")},
    {Protocol::Trojan, QStringLiteral("Trojan")},
    {Protocol::Hysteria, QStringLiteral("Hysteria")},
    {Protocol::Hysteria2, QStringLiteral("Hysteria2")},
    {Protocol::Hy2, QStringLiteral("Hy2")},
    {Protocol::Unknown, QStringLiteral("Unknown")},
};

// The protocol of a scheme, looked up lower-cased; Unknown when the table has no row.
Protocol parseProtocol(const QString &scheme);

// Whether a builder takes links of this scheme (any letter case).
bool hasOutboundBuilder(const QString &scheme);

// Hands a link to the builder of its scheme's protocol. `scheme` is the text before the
// first "://" as the caller cut it, `link` the whole line parsed in tolerant mode and
// `linkText` that line as text. False when nothing was appended.
bool buildOutbound(const QUrl &link, QJsonArray &outbounds, QStringList &tags, const QString &scheme,
                   const QString &linkText);
