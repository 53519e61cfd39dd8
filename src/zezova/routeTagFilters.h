#pragma once

#include <QString>
#include <QStringList>

// Narrowing a subscription's outbound tags to the routes a user may take. Every filter keeps
// the order of its input.

// The available tags whose route group the config holds; each tag once.
QStringList filterTagsByAvailability(const QStringList &configTags, const QStringList &availableTags);
// The tags of the route group that the tier uses for automatic selection.
QStringList filterTagsForTier(const QStringList &tags, const QString &tierId, bool svip);
// By the raw "FREE" marker: class 1 keeps the FREE tags, 2 and 3 the others, any other none.
QStringList filterTagsByFreeMarker(const QStringList &tags, int tierClass);
QStringList tagsForRouteGroupKey(const QStringList &tags, const QString &key);

// A uniformly chosen tag; "" for none.
QString uniformRandomTag(const QStringList &tags);
// A random tag, one marked VIP when there is any; "" for none.
QString preferredRandomTag(const QStringList &tags);
