#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class SubscribeHandler;

// What a user chose for the route of one subscription.
struct RouteRequest
{
    // Automatic routing: a tag of the tier's automatic pool.
    bool automatic = false;
    // A RouteGroupKey (or a bare cluster) to draw a tag of; "" with a tag or for automatic routing.
    QString cluster;
    // A tag chosen already, which stands for itself when the tier admits it; "" to draw one.
    QString tag;
    // The tags of a running engine: only those whose route group the subscription's tags hold.
    const QStringList *liveTags = nullptr;
};

// Turns a route choice of a subscription into a tag its tier admits and remembers the choice
// once it is applied. The home page's draws and the controller's selections both come here, so
// what a tier may take is decided in one place.
class RouteChoice
{
public:
    // Installs the tag; false when it could not.
    using Apply = std::function<bool(const QString &tag)>;

    explicit RouteChoice(SubscribeHandler &subscriptions) : subscriptions(subscriptions) {}

    // The tag the choice comes to among `tags`, the subscription's configuration tags: a chosen
    // tag when eligible, else one drawn uniformly from the automatic pool, or from the cluster's
    // hand-choosable tags preferring those marked VIP (none for a free plan). "" when nothing is
    // eligible.
    QString tagFor(const QString &subscriptionUrl, const QStringList &tags, const RouteRequest &request) const;

    // tagFor, then `apply`; when the tag was applied the choice is remembered for the
    // subscription: automatic routing as such, a cluster as the tag's RouteGroupKey. Returns the
    // tag applied, "" when none was eligible or apply refused it.
    QString choose(const QString &subscriptionUrl, const QStringList &tags, const RouteRequest &request,
                   const Apply &apply);

    // Remembers a choice applied elsewhere (a switch of the live route).
    void remember(const QString &subscriptionUrl, const QString &tag, bool automatic);

private:
    SubscribeHandler &subscriptions;
};
