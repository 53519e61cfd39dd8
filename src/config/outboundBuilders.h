#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

// Share-link outbound builders. Each turns one link into one sing-box outbound object:
// on success it appends the object to `outbounds` and its tag to `tags` and returns true;
// on refusal it appends nothing and returns false. `link` is the trimmed line parsed in
// tolerant mode, `linkText` the same line as text (the legacy all-Base64 Shadowsocks form
// is read from it, since the URL parser lower-cases a host).
bool buildShadowsocksOutbound(const QUrl &link, QJsonArray &outbounds, QStringList &tags, const QString &linkText);
bool buildHysteriaOutbound(const QUrl &link, QJsonArray &outbounds, QStringList &tags, const QString &linkText);
bool buildVlessOutbound(const QUrl &link, QJsonArray &outbounds, QStringList &tags, const QString &linkText);
// Recognised protocols that the engine configuration does not offer: always refused.
bool buildVmessOutbound(const QUrl &link, QJsonArray &outbounds, QStringList &tags, const QString &linkText);
bool buildTrojanOutbound(const QUrl &link, QJsonArray &outbounds, QStringList &tags, const QString &linkText);

// An enabled TLS object with REALITY enabled gets uTLS switched on, with the fingerprint
// "chrome" when it has none; any other TLS object is left as it is. True when the object
// changed.
bool normalizeTlsOptions(QJsonObject &tls);
