#pragma once

#include "api/subscribeDiscount.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace API {

// The plan embedded in a user subscription. It is read apart from the catalogue's
// plan: `sell` and `updated_at` keep whether the backend sent them, and `valid`
// tells whether the object would pass as a catalogue plan.
struct UserSubscribePlan
{
    int id = 0;
    QString name;
    QString description;
    qint64 replacement = 0;
    qint64 traffic = 0;
    int device_limit = 0;
    int reset_cycle = 0;
    bool renewal_reset = false;
    QString language;
    double unit_price = 0.0;
    QString unit_time;
    std::vector<SubscribeDiscount> discount;
    bool show = false;
    std::optional<bool> sell;
    std::optional<qint64> updated_at;
    bool valid = false;

    static UserSubscribePlan fromJson(const QJsonObject &object);

    friend bool operator==(const UserSubscribePlan &, const UserSubscribePlan &) = default;
};

} // namespace API
