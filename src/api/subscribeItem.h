#pragma once

#include "api/subscribeDiscount.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace API {

// One plan of the store catalogue. Money is in hundredths of the currency unit,
// traffic in bytes (0 or less: unlimited), times as the backend sends them.
struct SubscribeItem
{
    int id = 0;
    QString name;
    QString language;
    QString description;
    double unit_price = 0.0;
    QString unit_time;
    std::vector<SubscribeDiscount> discount;
    int replacement = 0;
    int inventory = 0;
    qint64 traffic = 0;
    int speed_limit = 0;
    int device_limit = 0;
    int quota = 0;
    std::vector<int> nodes;
    QStringList node_tags;
    bool show = false;
    bool sell = false;
    int sort = 0;
    double deduction_ratio = 0.0;
    bool allow_deduction = false;
    int reset_cycle = 0;
    bool renewal_reset = false;
    bool show_original_price = false;
    qint64 created_at = 0;
    qint64 updated_at = 0;

    static SubscribeItem fromJson(const QJsonObject &object);
    static std::vector<SubscribeItem> listFromJson(const QJsonArray &array);

    friend bool operator==(const SubscribeItem &, const SubscribeItem &) = default;
};

// Whether one plan object is complete enough to be offered (and, embedded in a
// user subscription, to stand for a catalogue plan).
bool isValidSubscribeObject(const QJsonObject &plan);

// Whether a whole catalogue reply can replace the plans: every plan valid, ids
// unique and "total" equal to the number of plans.
bool isValidSubscribeListResponse(const QJsonObject &reply);

} // namespace API
