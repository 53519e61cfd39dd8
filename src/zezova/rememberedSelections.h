#pragma once

#include "api/userSubscribeItem.h"

#include <QHash>
#include <QString>

#include <vector>

// The route choice remembered per subscription, "[[auto]]" or "[[cluster]]" + a RouteGroupKey:
// kept in the settings under "Service/Selections/<user id>/<subscription id>", or in memory for
// this session while the account's user id is not known yet. Selections that earlier versions
// kept by subscription token move over when the subscriptions are listed.
class RememberedSelections
{
public:
    static const QString automatic; // "[[auto]]"
    static const QString clusterPrefix; // "[[cluster]]"

    // Whose selections may be read and written now.
    struct Owner
    {
        // The signed-in user, when their id is known and the session is the current one.
        QString userId;
        // The session is current but the user's id is not known yet: selections stay in memory.
        bool pendingAllowed = false;
    };

    // Reads the selections of earlier versions for the migration and removes their old groups.
    void takeLegacySettings();

    // The stored selection of a subscription, "" when there is none or it may not be read now.
    QString read(const Owner &owner, qint64 subscriptionId) const;
    // False when the selection may not be stored now.
    bool write(const Owner &owner, qint64 subscriptionId, const QString &value);

    // The selections held in memory and those of earlier versions of the listed subscriptions go
    // to the settings when the owner's user is known; false when the settings could not be written.
    bool migrate(const Owner &owner, const std::vector<API::UserSubscribeItem> &list);
    // The selections of earlier versions are dropped.
    void clearMigration();
    // The selections held in memory are dropped.
    void clearPending() { m_pending.clear(); }

private:
    static QString settingsKey(const Owner &owner, qint64 subscriptionId);
    static bool mayHoldPending(const Owner &owner, qint64 subscriptionId);

    QHash<QString, QString> m_legacy; // by token digest
    QHash<qint64, QString> m_pending; // by subscription id
};

// The legacy selection groups are keyed by the SHA-256 of a subscription token: 64 lower-case
// hexadecimal characters.
QString sha256Hex(const QString &text);
// A stored selection in its current form: "[[auto]]", "[[cluster]]" + a RouteGroupKey, or "".
QString normalizeRememberedSelection(const QString &value);
