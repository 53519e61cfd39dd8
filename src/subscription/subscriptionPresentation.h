#pragma once

#include "network/elapsedClock.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

class RemoteConfig;

namespace API {
struct UserSubscribeItem;
}

// The tables of one accepted plan-group document; keys are normalised (trimmed, case-folded),
// plan ids are canonical decimal text.
struct ParsedPresentation
{
    QJsonObject groups;                                // group id -> validated entry
    QHash<QString, QString> groupKeyByName;            // group ids and plan names -> group id
    QHash<QString, QString> groupKeyByStoreName;       // plan names only -> group id
    QHash<QString, QJsonObject> planNameTranslations;  // plan name -> locale tag -> display name
    QHash<QString, QString> groupKeyByPlanId;          // plan id -> group id
};

// The identity of a set of document URLs: order-free, "" for no URL.
QString presentationSourceIdentity(const QStringList &urls);

// The translation for a language tag, trying the tag, its Chinese script fallback, its primary
// language and finally "en"; "" when none of them has a text.
QString presentationTextForLocale(const QJsonObject &translations, const QString &locale);

// Display data for plans and route groups, published by the operator as one JSON document at the
// remote configuration's plan-display URLs. The last valid document is held in memory only, so
// every run starts empty. Lookups are pure reads; QML reads `revision` in the same binding so
// that the lookups are asked again after every change.
class SubscriptionPresentation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    static SubscriptionPresentation &instance();
    // The client uses instance(); tests give a remote configuration of their own.
    explicit SubscriptionPresentation(RemoteConfig &config);
    ~SubscriptionPresentation() override;

    int revision() const { return m_revision; }

    Q_INVOKABLE QVariantMap group(const QString &groupId, const QString &locale) const;
    Q_INVOKABLE QVariantMap plan(const QString &name, const QString &catalogId, const QString &tier,
                                 const QString &locale) const;
    Q_INVOKABLE QString storePlanName(const QString &backendName, const QString &locale) const;
    Q_INVOKABLE QVariantMap storeGroup(const QString &backendName, const QString &catalogId,
                                       const QString &locale) const;
    // Starts a fetch when one is due and returns at once: not while one runs, never again once a
    // document of the current URL set is held, and no sooner than 30 s after the last attempt.
    Q_INVOKABLE void ensureLoaded();

    // The whole document or nothing.
    static std::optional<ParsedPresentation> parsePresentation(const QByteArray &body);
    // Forgets the held data when the plan-display URL set is no longer the one it came from.
    void syncSource();
    // Installs a valid document that differs from the held one; false when the body is invalid.
    bool applyDocument(const QByteArray &body);

    // Display order of the user's subscriptions: the group's "order", else paid before trial
    // before free, then later expiry, active status, paid order, newer, greater id.
    int presentationOrderRank(const API::UserSubscribeItem &item) const;
    bool presentationOrderLess(const API::UserSubscribeItem &a, const API::UserSubscribeItem &b) const;
    void sortSubscriptions(std::vector<API::UserSubscribeItem> &items) const;

signals:
    void changed();

private:
    QVariantMap buildPresentationMap(const QString &groupId, const QString &locale, const QString &labelField) const;
    void completeFetch(quint64 fetchGeneration, const QString &fetchIdentity, const QString &requestId, bool ok,
                       const QByteArray &body);
    QString currentIdentity() const;

    RemoteConfig &config;
    ParsedPresentation tables;
    QString sourceIdentity;
    ElapsedClock lastFetch;
    quint64 generation = 0;
    int m_revision = 0;
    bool fetchInFlight = false;
    bool waitingForConfig = false;
    bool loaded = false;
};
