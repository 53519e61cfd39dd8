#include "zezova/routeTagFilters.h"

#include "zezova/routeTag.h"

#include <QRandomGenerator64>
#include <QSet>

#include <bit>

QStringList filterTagsByAvailability(const QStringList &configTags, const QStringList &availableTags)
{
    QSet<QString> keys;
    for (const QString &tag : configTags) {
        const QString key = routeGroupKeyForTag(tag);
        if (!key.isEmpty())
            keys.insert(key);
    }
    QStringList out;
    if (keys.isEmpty())
        return out;
    QSet<QString> taken;
    for (const QString &tag : availableTags) {
        if (taken.contains(tag))
            continue;
        const QString key = routeGroupKeyForTag(tag);
        if (!key.isEmpty() && keys.contains(key)) {
            taken.insert(tag);
            out << tag;
        }
    }
    return out;
}

QStringList filterTagsForTier(const QStringList &tags, const QString &tierId, bool svip)
{
    const bool free = tierId == QLatin1String("free");
    const bool vip = tierId == QLatin1String("vip");
    if (!free && !vip && tierId != QLatin1String("vip_trial"))
        return QStringList();
    const bool svipAllowed = vip && svip;
    QStringList freeTags, svipTags, vipTags, standardTags;
    QSet<QString> accepted;
    for (const QString &tag : tags) {
        if (accepted.contains(tag))
            continue;
        const ParsedRouteTag parsed = parseRouteTag(tag);
        if (!isValidParsedRouteTag(tag, parsed))
            continue;
        accepted.insert(tag);
        if (parsed.groupId == QLatin1String("free")) {
            if (free)
                freeTags << tag;
        } else if (parsed.groupId == QLatin1String("group:svip")) {
            if (svipAllowed)
                svipTags << tag;
        } else if (parsed.groupId == QLatin1String("vip")) {
            if (!free)
                vipTags << tag;
        } else if (parsed.groupId == QLatin1String("standard")) {
            if (!free)
                standardTags << tag;
        }
    }
    if (free)
        return freeTags;
    if (!svipTags.isEmpty())
        return svipTags;
    return !vipTags.isEmpty() ? vipTags : standardTags;
}

QStringList filterTagsByFreeMarker(const QStringList &tags, int tierClass)
{
    if (tierClass < 1 || tierClass > 3)
        return QStringList();
    const bool wantFree = tierClass == 1;
    QStringList out;
    for (const QString &tag : tags) {
        if (tag.contains(QLatin1String("FREE"), Qt::CaseInsensitive) == wantFree)
            out << tag;
    }
    return out;
}

QStringList tagsForRouteGroupKey(const QStringList &tags, const QString &key)
{
    QStringList out;
    for (const QString &tag : tags) {
        if (routeTagMatchesKey(key, tag))
            out << tag;
    }
    return out;
}

QString uniformRandomTag(const QStringList &tags)
{
    const quint64 n = quint64(tags.size());
    if (n == 0)
        return QString();
    if (n == 1)
        return tags.first();
    // Rejection sampling on the smallest power-of-two range that covers n: no modulo bias.
    const int bits = std::bit_width(n - 1);
    const quint64 mask = bits >= 64 ? ~quint64(0) : (quint64(1) << bits) - 1;
    quint64 index;
    do {
        index = QRandomGenerator64::global()->generate() & mask;
    } while (index >= n);
    return tags.at(qsizetype(index));
}

QString preferredRandomTag(const QStringList &tags)
{
    QStringList marked, others;
    for (const QString &tag : tags)
        (hasVipMarker(tag) ? marked : others) << tag;
    return uniformRandomTag(marked.isEmpty() ? others : marked);
}
