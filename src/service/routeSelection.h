#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

class SubscribeHandler;

// The routes the controller may connect through and the one chosen: the selected subscription's
// outbounds and tier-eligible tags, the selected route and whether it was chosen automatically,
// the route the prepared configuration starts the selector on, and the prepared attempt (the
// subscription and route the next connection uses, with the configuration made for it). Its own
// changes are announced with its signals; the owner builds the configurations and logs the
// rejected operations through Host.
class RouteSelection : public QObject
{
    Q_OBJECT

public:
    // The owner's part (the `service`).
    class Host
    {
    public:
        // The engine configuration for these outbounds and tags with the selector on selectorDefault;
        // empty when it cannot be made.
        virtual QJsonObject buildConfiguration(const QJsonArray &outbounds, const QStringList &tags,
                                               const QString &selectorDefault) const = 0;
        // Logs the refused operation with reasonCode (added to details); always false.
        virtual bool rejectOperation(const QString &operation, const QString &reasonCode,
                                     QJsonObject details) const = 0;

    protected:
        ~Host() = default;
    };

    RouteSelection(Host &host, SubscribeHandler &subscribe, QObject *parent = nullptr);

    const QJsonArray &outbounds() const { return m_outbounds; }
    QStringList tags() const { return m_tags; }
    QString subscription() const { return m_subscription; }
    QString route() const { return m_route; }
    bool automatic() const { return m_automatic; }
    QString configuredDefault() const { return m_configuredDefault; }
    bool empty() const;

    // The prepared attempt. Its fields describe an attempt exactly when it has a route: no flag of
    // its own that could disagree. It outlives the phases (a failed teardown keeps it).
    bool hasPreparedAttempt() const { return !m_preparedRoute.isEmpty(); }
    QJsonObject preparedConfig() const { return m_preparedConfig; }
    QString preparedSubscription() const { return m_preparedSubscription; }
    qint64 preparedSubscriptionId() const { return m_preparedSubscriptionId; }
    QString preparedRoute() const { return m_preparedRoute; }
    bool preparedAuto() const { return m_preparedAuto; }
    // The prepared attempt is for the selected subscription and still matches the selection.
    bool preparedMatchesSelection() const;
    // The selected route may start an attempt.
    bool selectionPreparable() const;
    // The prepared configuration, handed over once (the attempt keeps its route).
    QByteArray takePreparedConfigText();
    void resetAttempt();
    // Makes the prepared attempt of the selected subscription and route, for subscriptionId.
    void notePreparedAttempt(qint64 subscriptionId);

    // Selects the subscription name with tag, or with the remembered route when tag is empty;
    // a given tag is remembered for the subscription. False (logged) when it cannot be selected.
    bool select(const QString &name, const QString &tag, bool asAuto);
    // A new prepared configuration for the selected routes with the selector on requestedRoute.
    bool prepareConfiguration(const QString &requestedRoute);
    // The configuration again, after a change of how it is built, on the route the selection
    // resolves to now (taken and announced on success); empty on success, else the reason code.
    // Nothing to do without routes.
    QString prepareAgain();
    // Takes the outbounds of the share links in body for url, and selects its first route.
    void loadShareLinks(const QString &url, const QByteArray &body);

    // A switch of the route to tag, unannounced: the owner announces it. True when automatic changed.
    bool assignRoute(const QString &tag, bool automatic);
    bool assignAutomatic(bool automatic);
    void setRoute(const QString &value);
    void setAutomatic(bool value);
    void setTags(const QStringList &value);
    // The outbounds and the configured route are dropped (the engine has stopped).
    void dropOutbounds();
    // Everything is forgotten and the changes announced.
    void clear();

signals:
    void tagsChanged();
    void subscriptionChanged();
    void routeChanged();
    void automaticChanged();

private:
    // What the signals announce, as it stood before a change.
    struct Announced
    {
        QStringList tags;
        QString subscription;
        QString route;
        bool automatic = false;
    };
    Announced announced() const;
    // Announces each of them that differs now from before.
    void announceChangesSince(const Announced &before);

    Host &m_host;
    SubscribeHandler &m_subscribe;
    QJsonObject m_preparedConfig;
    QString m_subscription;
    QString m_preparedSubscription;
    qint64 m_preparedSubscriptionId = 0;
    QString m_preparedRoute;
    bool m_preparedAuto = false;
    bool m_automatic = false;
    QJsonArray m_outbounds;
    QStringList m_tags;
    QString m_route;
    QString m_configuredDefault;
};

// True for a supported route tag, or one that names a VIP or FREE route in any letter case.
bool isAutoSelectableRouteTag(const QString &tag);
