#pragma once

#include <QString>

class QSettings;

// The connection to resume after an elevated relaunch: the subscription, the account it belongs
// to and the route, kept in the settings group "Service" until the relaunched copy takes it.
class PendingConnectionStore
{
public:
    struct Entry
    {
        qint64 subscriptionId = 0;
        QString userId;
        QString route; // empty: the subscription's default route
        bool automatic = false;
    };

    static void save(const Entry &entry);
    // The stored entry, removed from the settings (an empty entry when none was stored).
    static Entry take();
    static void clear();
    // Removes what an earlier version stored under the subscription's URL (settings opened in
    // the group "Service").
    static void removeLegacy(QSettings &settings);
};
