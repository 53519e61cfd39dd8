#include "api/userInfo.h"

#include "api/jsonRead.h"

namespace API {

UserInfo UserInfo::fromJson(const QJsonObject &object)
{
    UserInfo user;
    QUMO_API_READ(user, object, id, int64);
    QUMO_API_READ(user, object, avatar, text);
    QUMO_API_READ(user, object, balance, real);
    QUMO_API_READ(user, object, commission, real);
    QUMO_API_READ(user, object, referral_percentage, real);
    QUMO_API_READ(user, object, only_first_purchase, flag);
    QUMO_API_READ(user, object, gift_amount, real);
    QUMO_API_READ(user, object, telegram, int32);
    QUMO_API_READ(user, object, refer_code, text);
    QUMO_API_READ(user, object, referer_id, int32);
    QUMO_API_READ(user, object, enable, flag);
    QUMO_API_READ_OPTIONAL(user, object, is_admin, flag);
    QUMO_API_READ(user, object, enable_balance_notify, flag);
    QUMO_API_READ(user, object, enable_login_notify, flag);
    QUMO_API_READ(user, object, enable_subscribe_notify, flag);
    QUMO_API_READ(user, object, enable_trade_notify, flag);
    user.auth_methods = UserAuthMethod::listFromJson(object.value(QLatin1String("auth_methods")).toArray());
    user.user_devices = UserDevice::listFromJson(object.value(QLatin1String("user_devices")).toArray());
    user.rules = stringListFromJson(object.value(QLatin1String("rules")).toArray());
    QUMO_API_READ(user, object, created_at, int64);
    QUMO_API_READ(user, object, updated_at, int64);
    QUMO_API_READ_OPTIONAL(user, object, deleted_at, int64);
    return user;
}

} // namespace API
