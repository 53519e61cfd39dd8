#include "zezova/pickerNodes.h"

#include "zezova/countryCatalogue.h"
#include "zezova/routeTag.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace {

const QString nameKey = QStringLiteral("name");
const QString countKey = QStringLiteral("count");
const QString hasVipKey = QStringLiteral("hasVip");
const QString groupOrderKey = QStringLiteral("groupOrder");

int groupOrderOf(const QVariantMap &node)
{
    return node.value(groupOrderKey, 0).toInt();
}

} // namespace

QVariantList buildNodeList(const QStringList &tags)
{
    QHash<QString, int> groupOrder{{QStringLiteral("vip"), 0},
                                   {QStringLiteral("standard"), std::numeric_limits<int>::max()}};
    int nextGroup = 1;
    QHash<QString, QString> groupLabels;
    QHash<QString, qsizetype> nodeIndex;
    QList<QVariantMap> nodes;
    for (const QString &tag : tags) {
        const ParsedRouteTag parsed = parseRouteTag(tag);
        if (parsed.cluster.isEmpty())
            continue;
        if (!groupOrder.contains(parsed.groupId))
            groupOrder.insert(parsed.groupId, nextGroup++);
        if (!groupLabels.contains(parsed.groupId))
            groupLabels.insert(parsed.groupId, parsed.groupLabel);
        const QString key = encodeRouteGroupKey(parsed.cluster, parsed.groupId);
        const auto existing = nodeIndex.constFind(key);
        if (existing != nodeIndex.constEnd()) {
            QVariantMap &node = nodes[*existing];
            node[countKey] = node.value(countKey).toInt() + 1;
            node[hasVipKey] = node.value(hasVipKey).toBool() || hasVipMarker(tag);
            continue;
        }
        nodeIndex.insert(key, nodes.size());
        nodes.append(QVariantMap{
            {nameKey, key},
            {QStringLiteral("cluster"), parsed.cluster},
            {QStringLiteral("routeTier"), parsed.groupId},
            {QStringLiteral("section"), parsed.groupId},
            {QStringLiteral("groupId"), parsed.groupId},
            {QStringLiteral("groupLabel"), groupLabels.value(parsed.groupId)},
            {QStringLiteral("groupTranslationKey"), parsed.groupTranslationKey},
            {countKey, 1},
            {hasVipKey, hasVipMarker(tag)},
            {QStringLiteral("enabled"), true},
            {groupOrderKey, groupOrder.value(parsed.groupId)},
        });
    }
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const QVariantMap &a, const QVariantMap &b) { return groupOrderOf(a) < groupOrderOf(b); });
    QVariantList out;
    out.reserve(nodes.size());
    for (const QVariantMap &node : std::as_const(nodes))
        out.append(node);
    return out;
}

bool comparePickerNodes(const QVariantMap &a, const QVariantMap &b)
{
    const int orderA = groupOrderOf(a);
    const int orderB = groupOrderOf(b);
    if (orderA != orderB)
        return orderA < orderB;
    return clusterRegionRank(clusterOfRouteGroupKey(a.value(nameKey).toString()))
        < clusterRegionRank(clusterOfRouteGroupKey(b.value(nameKey).toString()));
}

QVariantList sortPickerNodes(const QVariantList &nodes)
{
    QVariantList out = nodes;
    std::stable_sort(out.begin(), out.end(), [](const QVariant &a, const QVariant &b) {
        return comparePickerNodes(a.toMap(), b.toMap());
    });
    return out;
}
