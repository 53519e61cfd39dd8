#include "zezova/routeChoice.h"

#include "zezova/routeTagFilters.h"
#include "zezova/subscribeHandler.h"

QString RouteChoice::tagFor(const QString &subscriptionUrl, const QStringList &tags, const RouteRequest &request) const
{
    if (!request.tag.isEmpty()) {
        const QStringList eligible = subscriptions.tierEligibleTagsForSubscription(subscriptionUrl, tags);
        const bool admitted = eligible.contains(request.tag)
            && (!request.automatic
                || subscriptions.autoRouteTagsForSubscription(subscriptionUrl, eligible).contains(request.tag));
        return admitted ? request.tag : QString();
    }
    if (request.automatic) {
        return uniformRandomTag(request.liveTags
                                    ? subscriptions.availableTagsForSubscription(subscriptionUrl, *request.liveTags)
                                    : subscriptions.autoRouteTagsForSubscription(subscriptionUrl, tags));
    }
    // Free plans route automatically; they choose no cluster.
    if (subscriptions.tierForUrl(subscriptionUrl) == QLatin1String("free"))
        return QString();
    const QStringList candidates = request.liveTags ? filterTagsByAvailability(tags, *request.liveTags) : tags;
    return preferredRandomTag(
        tagsForRouteGroupKey(subscriptions.tierEligibleTagsForSubscription(subscriptionUrl, candidates), request.cluster));
}

QString RouteChoice::choose(const QString &subscriptionUrl, const QStringList &tags, const RouteRequest &request,
                            const Apply &apply)
{
    const QString tag = tagFor(subscriptionUrl, tags, request);
    if (tag.isEmpty() || !apply(tag))
        return QString();
    remember(subscriptionUrl, tag, request.automatic);
    return tag;
}

void RouteChoice::remember(const QString &subscriptionUrl, const QString &tag, bool automatic)
{
    if (automatic)
        subscriptions.rememberAutoForSubscription(subscriptionUrl);
    else
        subscriptions.rememberClusterForSubscription(subscriptionUrl, tag);
}
