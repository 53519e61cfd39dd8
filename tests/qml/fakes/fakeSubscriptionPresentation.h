#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// Stands in for `subscriptionPresentation`: tests set the display maps of route groups
// (keyed by group id without the "group:" prefix) and of plans (keyed by catalogue id or
// name), the store's plan groups (keyed by catalogue id or plan name) and localised plan
// names (plan name to a map of locale to text), bump the revision and count the loads.
class FakeSubscriptionPresentation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int revision MEMBER m_revision NOTIFY changed)
    Q_PROPERTY(QVariantMap groups MEMBER m_groups NOTIFY changed)
    Q_PROPERTY(QVariantMap plans MEMBER m_plans NOTIFY changed)
    Q_PROPERTY(QVariantMap storeGroups MEMBER m_storeGroups NOTIFY changed)
    Q_PROPERTY(QVariantMap storePlanNames MEMBER m_storePlanNames NOTIFY changed)
    Q_PROPERTY(int ensureLoadedCalls MEMBER m_ensureLoadedCalls NOTIFY callsChanged)

public:
    using QObject::QObject;

    Q_INVOKABLE QVariantMap group(const QString &groupId, const QString &locale) const
    {
        Q_UNUSED(locale)
        QString key = groupId;
        if (key.startsWith(QLatin1String("group:")))
            key = key.mid(6);
        return m_groups.value(key).toMap();
    }
    Q_INVOKABLE QVariantMap plan(const QString &name, const QString &catalogId, const QString &tier,
                                 const QString &locale) const
    {
        Q_UNUSED(tier)
        Q_UNUSED(locale)
        if (!catalogId.isEmpty() && m_plans.contains(catalogId))
            return m_plans.value(catalogId).toMap();
        return m_plans.value(name.trimmed()).toMap();
    }

    Q_INVOKABLE QVariantMap storeGroup(const QString &backendName, const QString &catalogId, const QString &locale) const
    {
        Q_UNUSED(locale)
        if (!catalogId.isEmpty() && m_storeGroups.contains(catalogId))
            return m_storeGroups.value(catalogId).toMap();
        return m_storeGroups.value(backendName.trimmed()).toMap();
    }
    Q_INVOKABLE QString storePlanName(const QString &backendName, const QString &locale) const
    {
        const QVariantMap names = m_storePlanNames.value(backendName.trimmed()).toMap();
        const QString text = names.value(locale, names.value(QStringLiteral("en"))).toString();
        return text.isEmpty() ? backendName : text;
    }

public slots:
    void ensureLoaded() { ++m_ensureLoadedCalls; emit callsChanged(); }
    void bump() { ++m_revision; emit changed(); }

signals:
    void changed();
    void callsChanged();

private:
    int m_revision = 0;
    QVariantMap m_groups;
    QVariantMap m_plans;
    QVariantMap m_storeGroups;
    QVariantMap m_storePlanNames;
    int m_ensureLoadedCalls = 0;
};
