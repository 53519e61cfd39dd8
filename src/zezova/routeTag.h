#pragma once

#include <QString>
#include <QVariantMap>

// What an outbound tag says about its route: the cluster (country code or name) before the
// first "-", and the route group after it. An empty cluster means the tag names no route.
struct ParsedRouteTag
{
    QString cluster;
    QString groupId; // "free", "vip", "standard" or "group:" + case-folded name
    QString groupLabel;
    QString groupTranslationKey;
};

// A decoded RouteGroupKey. clusterOnly: the oldest stored form, a bare cluster that matches
// every group of that cluster.
struct DecodedRouteGroupKey
{
    QString cluster;
    QString groupId;
    bool clusterOnly = false;
    bool valid = false;
};

ParsedRouteTag parseRouteTag(const QString &tag);
// A cluster and no control characters anywhere in the tag.
bool isValidParsedRouteTag(const QString &tag, const ParsedRouteTag &parsed);
// A valid tag of one of the selectable groups: free, vip, group:svip, standard.
bool isSupportedRouteTag(const QString &tag);
// "VIP" and no "FREE", ignoring case, anywhere in the tag.
bool hasVipMarker(const QString &tag);

// The RouteGroupKey text of one cluster within one route group. Keys are stored in the
// settings and read by later runs, so the forms are fixed byte for byte.
QString encodeRouteGroupKey(const QString &cluster, const QString &groupId);
DecodedRouteGroupKey decodeRouteGroupKey(const QString &key);
QString clusterOfRouteGroupKey(const QString &key);
QString routeGroupKeyForTag(const QString &tag);
bool routeTagMatchesKey(const QString &key, const QString &tag);
// The route group of a tag for the QML: "clusterKey", "groupId", "groupLabel",
// "groupTranslationKey" and "section"; empty for a tag without cluster.
QVariantMap routeGroupMapForTag(const QString &tag);
