#pragma once

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// The route picker's nodes: one map per cluster and route group of a tag list.

// Nodes in first-seen order, stably ordered by "groupOrder" (vip first, standard last, named
// groups by first appearance).
QVariantList buildNodeList(const QStringList &tags);
// By "groupOrder", then by the region rank of the cluster.
bool comparePickerNodes(const QVariantMap &a, const QVariantMap &b);
QVariantList sortPickerNodes(const QVariantList &nodes);
