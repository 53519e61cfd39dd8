#include "zezova/routeTag.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

namespace {

const QString versionedMarker = QStringLiteral("[[route-group:v1]]");
const QString versionPrefix = QStringLiteral("[[route-group:");
const QString vipSuffix = QStringLiteral("::vip");
const QString standardSuffix = QStringLiteral("::standard");
const QString namedGroupPrefix = QStringLiteral("group:");

const QRegularExpression &trailingNumber()
{
    static const QRegularExpression pattern(QStringLiteral("[-_\\s]*[0-9]+$"));
    return pattern;
}

const QRegularExpression &controlCharacter()
{
    static const QRegularExpression pattern(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    return pattern;
}

const QRegularExpression &payloadAlphabet()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return pattern;
}

bool isValidGroup(const QString &group)
{
    if (group == QLatin1String("vip") || group == QLatin1String("standard") || group == QLatin1String("free"))
        return true;
    if (!group.startsWith(namedGroupPrefix))
        return false;
    const QString name = group.mid(namedGroupPrefix.size());
    return !name.isEmpty() && name == name.trimmed() && name == name.toCaseFolded();
}

DecodedRouteGroupKey decodeVersioned(const QString &payload)
{
    DecodedRouteGroupKey out;
    if (!payloadAlphabet().match(payload).hasMatch())
        return out;
    const QByteArray encoded = payload.toLatin1();
    const auto decoding = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoding || decoding.decoded.isEmpty())
        return out;
    // Only the canonical encoding of the encoder's own compact JSON is accepted.
    if (decoding.decoded.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) != encoded)
        return out;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(decoding.decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()
        || document.toJson(QJsonDocument::Compact) != decoding.decoded)
        return out;
    const QJsonArray array = document.array();
    if (array.size() != 2 || !array.at(0).isString() || !array.at(1).isString())
        return out;
    const QString cluster = array.at(0).toString();
    const QString group = array.at(1).toString();
    if (cluster.isEmpty() || cluster != cluster.trimmed() || !isValidGroup(group))
        return out;
    out.cluster = cluster;
    out.groupId = group;
    out.valid = true;
    return out;
}

} // namespace

ParsedRouteTag parseRouteTag(const QString &tag)
{
    ParsedRouteTag parsed;
    const qsizetype dash = tag.indexOf(QLatin1Char('-'));
    const QString cluster = (dash < 0 ? tag : tag.left(dash)).trimmed();
    if (cluster.isEmpty())
        return parsed;
    parsed.cluster = cluster;
    if (tag.contains(QLatin1String("FREE"), Qt::CaseInsensitive)) {
        parsed.groupId = QStringLiteral("free");
        parsed.groupLabel = QStringLiteral("Free Route");
        parsed.groupTranslationKey = QStringLiteral("auto_free_route");
        return parsed;
    }
    QString rest = dash < 0 ? QString() : tag.mid(dash + 1).trimmed();
    const QRegularExpressionMatch number = trailingNumber().match(rest);
    if (number.hasMatch())
        rest = rest.left(number.capturedStart()).trimmed();
    if (rest.isEmpty()) {
        parsed.groupId = QStringLiteral("standard");
        parsed.groupLabel = QStringLiteral("Standard");
        parsed.groupTranslationKey = QStringLiteral("vip_standard_route");
    } else if (rest.compare(QLatin1String("VIP"), Qt::CaseInsensitive) == 0) {
        parsed.groupId = QStringLiteral("vip");
        parsed.groupLabel = QStringLiteral("VIP");
        parsed.groupTranslationKey = QStringLiteral("vip_premium_route");
    } else {
        parsed.groupId = namedGroupPrefix + rest.toCaseFolded();
        parsed.groupLabel = rest;
    }
    return parsed;
}

bool isValidParsedRouteTag(const QString &tag, const ParsedRouteTag &parsed)
{
    return !parsed.cluster.isEmpty() && !controlCharacter().match(tag).hasMatch();
}

bool isSupportedRouteTag(const QString &tag)
{
    const ParsedRouteTag parsed = parseRouteTag(tag);
    if (!isValidParsedRouteTag(tag, parsed))
        return false;
    return parsed.groupId == QLatin1String("free") || parsed.groupId == QLatin1String("vip")
        || parsed.groupId == QLatin1String("group:svip") || parsed.groupId == QLatin1String("standard");
}

bool hasVipMarker(const QString &tag)
{
    return tag.contains(QLatin1String("VIP"), Qt::CaseInsensitive)
        && !tag.contains(QLatin1String("FREE"), Qt::CaseInsensitive);
}

QString encodeRouteGroupKey(const QString &cluster, const QString &groupId)
{
    if (cluster.isEmpty())
        return QString();
    if (groupId == QLatin1String("vip"))
        return cluster + vipSuffix;
    if (groupId == QLatin1String("standard"))
        return cluster + standardSuffix;
    const QByteArray json = QJsonDocument(QJsonArray{cluster, groupId}).toJson(QJsonDocument::Compact);
    return versionedMarker
        + QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

DecodedRouteGroupKey decodeRouteGroupKey(const QString &key)
{
    if (!key.startsWith(versionPrefix)) {
        DecodedRouteGroupKey out;
        if (key.endsWith(vipSuffix)) {
            out.cluster = key.chopped(vipSuffix.size());
            out.groupId = QStringLiteral("vip");
        } else if (key.endsWith(standardSuffix)) {
            out.cluster = key.chopped(standardSuffix.size());
            out.groupId = QStringLiteral("standard");
        } else {
            out.cluster = key;
            out.clusterOnly = true;
        }
        out.valid = !out.cluster.trimmed().isEmpty();
        if (!out.valid)
            return DecodedRouteGroupKey();
        return out;
    }
    if (!key.startsWith(versionedMarker))
        return DecodedRouteGroupKey();
    return decodeVersioned(key.mid(versionedMarker.size()));
}

QString clusterOfRouteGroupKey(const QString &key)
{
    const DecodedRouteGroupKey decoded = decodeRouteGroupKey(key);
    return decoded.valid ? decoded.cluster : QString();
}

QString routeGroupKeyForTag(const QString &tag)
{
    const ParsedRouteTag parsed = parseRouteTag(tag);
    return encodeRouteGroupKey(parsed.cluster, parsed.groupId);
}

bool routeTagMatchesKey(const QString &key, const QString &tag)
{
    const DecodedRouteGroupKey decoded = decodeRouteGroupKey(key);
    if (!decoded.valid)
        return false;
    const ParsedRouteTag parsed = parseRouteTag(tag);
    if (parsed.cluster.isEmpty() || parsed.cluster != decoded.cluster)
        return false;
    return decoded.clusterOnly || parsed.groupId == decoded.groupId;
}

QVariantMap routeGroupMapForTag(const QString &tag)
{
    const ParsedRouteTag parsed = parseRouteTag(tag);
    if (parsed.cluster.isEmpty())
        return QVariantMap();
    return QVariantMap{
        {QStringLiteral("clusterKey"), encodeRouteGroupKey(parsed.cluster, parsed.groupId)},
        {QStringLiteral("groupId"), parsed.groupId},
        {QStringLiteral("groupLabel"), parsed.groupLabel},
        {QStringLiteral("groupTranslationKey"), parsed.groupTranslationKey},
        {QStringLiteral("section"), parsed.groupId},
    };
}
