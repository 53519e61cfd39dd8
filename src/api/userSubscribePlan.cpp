#include "api/userSubscribePlan.h"

#include "api/jsonRead.h"
#include "api/subscribeItem.h"

namespace API {

UserSubscribePlan UserSubscribePlan::fromJson(const QJsonObject &object)
{
    UserSubscribePlan plan;
    QUMO_API_READ(plan, object, id, int32);
    QUMO_API_READ(plan, object, name, text);
    QUMO_API_READ(plan, object, description, text);
    QUMO_API_READ(plan, object, replacement, int64);
    QUMO_API_READ(plan, object, traffic, int64);
    QUMO_API_READ(plan, object, device_limit, int32);
    QUMO_API_READ(plan, object, reset_cycle, int32);
    QUMO_API_READ(plan, object, renewal_reset, flag);
    QUMO_API_READ(plan, object, language, text);
    QUMO_API_READ(plan, object, unit_price, real);
    QUMO_API_READ(plan, object, unit_time, text);
    plan.discount = SubscribeDiscount::listFromJson(object.value(QLatin1String("discount")).toArray());
    QUMO_API_READ(plan, object, show, flag);
    const QJsonValue sell = object.value(QLatin1String("sell"));
    if (sell.isBool())
        plan.sell = sell.toBool();
    const QJsonValue updatedAt = object.value(QLatin1String("updated_at"));
    if (updatedAt.isDouble() && JsonRead::wholeValue(updatedAt) >= 0)
        plan.updated_at = JsonRead::wholeValue(updatedAt);
    plan.valid = isValidSubscribeObject(object);
    return plan;
}

} // namespace API
