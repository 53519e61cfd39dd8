#pragma once

#include "api/subscribeNode.h"
#include "api/userSubscribePlan.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace API {

// How a subscription is classed for display and purchase rules.
enum class SubscribeTier : int {
    Free = 1,
    VipTrial = 2,
    Vip = 3,
};

// One subscription of the signed-in account. Times are Unix seconds or
// milliseconds as the backend sends them (see isActiveVip); traffic is in bytes.
struct UserSubscribeItem
{
    qint64 id = 0;
    int user_id = 0;
    qint64 order_id = 0;
    int subscribe_id = 0;
    // "subscribe_id" by the 64-bit rule, so a plan id sent as digits or beyond
    // 32 bits is still known.
    QString subscribe_id_string = QStringLiteral("0");
    UserSubscribePlan subscribe;
    qint64 start_time = 0;
    qint64 expire_time = 0;
    qint64 finished_at = 0;
    qint64 reset_time = 0;
    qint64 traffic = 0;
    qint64 download = 0;
    qint64 upload = 0;
    QString token;
    int status = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    bool is_try_out = false;
    std::vector<SubscribeNode> nodes;

    static UserSubscribeItem fromJson(const QJsonObject &object);
    static std::vector<UserSubscribeItem> listFromJson(const QJsonArray &array);

    SubscribeTier tier() const;
    // A paid, unexpired subscription in a usable state, at `nowMs` (milliseconds since the epoch).
    bool isActiveVip(qint64 nowMs) const;
    // A paid plan of the SVIP family ("SVIP", "SVIP Plus", "Svip-Year", "SVIP(...)").
    bool isSvip() const;

    friend bool operator==(const UserSubscribeItem &, const UserSubscribeItem &) = default;
};

// The user-subscription list reply as the callers hold it, once the reply has
// passed isValidUserSubscribeListResponse.
struct UserSubscribeListResponse
{
    QString msg;
    std::vector<UserSubscribeItem> list;

    friend bool operator==(const UserSubscribeListResponse &, const UserSubscribeListResponse &) = default;
};

// Whether a whole user-subscription reply can be used: every element carries
// whole-numbered ids, expiry and status in range and a plan with a name.
bool isValidUserSubscribeListResponse(const QJsonObject &reply);

} // namespace API
