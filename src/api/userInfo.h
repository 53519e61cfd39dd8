#pragma once

#include "api/userAuthMethod.h"
#include "api/userDevice.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace API {

// The signed-in user ("data" of the user-information reply). Money members are
// hundredths of the currency unit, as sent.
struct UserInfo
{
    qint64 id = 0;
    QString avatar;
    double balance = 0.0;
    double commission = 0.0;
    double referral_percentage = 0.0;
    bool only_first_purchase = false;
    double gift_amount = 0.0;
    int telegram = 0;
    QString refer_code;
    int referer_id = 0;
    bool enable = false;
    std::optional<bool> is_admin;
    bool enable_balance_notify = false;
    bool enable_login_notify = false;
    bool enable_subscribe_notify = false;
    bool enable_trade_notify = false;
    std::vector<UserAuthMethod> auth_methods;
    std::vector<UserDevice> user_devices;
    QStringList rules;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    std::optional<qint64> deleted_at;

    static UserInfo fromJson(const QJsonObject &object);

    friend bool operator==(const UserInfo &, const UserInfo &) = default;
};

} // namespace API
