#include "api/subscribeItem.h"

#include "api/jsonRead.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace API {

namespace {

bool isNonBlankString(const QJsonValue &value)
{
    return value.isString() && !value.toString().trimmed().isEmpty();
}

bool isNumberWithin(const QJsonValue &value, qint64 low, qint64 high)
{
    if (!value.isDouble())
        return false;
    const qint64 whole = JsonRead::wholeValue(value);
    return whole >= low && whole <= high;
}

bool isValidDiscountStep(const QJsonValue &element)
{
    if (!element.isObject())
        return false;
    const QJsonObject step = element.toObject();
    if (!isNumberWithin(step.value(QLatin1String("quantity")), 1, std::numeric_limits<int>::max()))
        return false;
    const QJsonValue percent = step.value(QLatin1String("discount"));
    if (!percent.isDouble())
        return false;
    const double value = percent.toDouble();
    return std::isfinite(value) && value >= 0.0 && value <= 100.0;
}

} // namespace

SubscribeItem SubscribeItem::fromJson(const QJsonObject &object)
{
    SubscribeItem plan;
    QUMO_API_READ(plan, object, id, int32);
    QUMO_API_READ(plan, object, name, text);
    QUMO_API_READ(plan, object, language, text);
    QUMO_API_READ(plan, object, description, text);
    QUMO_API_READ(plan, object, unit_price, real);
    QUMO_API_READ(plan, object, unit_time, text);
    plan.discount = SubscribeDiscount::listFromJson(object.value(QLatin1String("discount")).toArray());
    QUMO_API_READ(plan, object, replacement, int32);
    QUMO_API_READ(plan, object, inventory, int32);
    QUMO_API_READ(plan, object, traffic, int64);
    QUMO_API_READ(plan, object, speed_limit, int32);
    QUMO_API_READ(plan, object, device_limit, int32);
    QUMO_API_READ(plan, object, quota, int32);
    const QJsonArray nodes = object.value(QLatin1String("nodes")).toArray();
    plan.nodes.reserve(static_cast<std::size_t>(nodes.size()));
    for (const auto node : nodes)
        plan.nodes.push_back(JsonRead::int32(node));
    plan.node_tags = stringListFromJson(object.value(QLatin1String("node_tags")).toArray());
    QUMO_API_READ(plan, object, show, flag);
    QUMO_API_READ(plan, object, sell, flag);
    QUMO_API_READ(plan, object, sort, int32);
    QUMO_API_READ(plan, object, deduction_ratio, real);
    QUMO_API_READ(plan, object, allow_deduction, flag);
    QUMO_API_READ(plan, object, reset_cycle, int32);
    QUMO_API_READ(plan, object, renewal_reset, flag);
    QUMO_API_READ(plan, object, show_original_price, flag);
    QUMO_API_READ(plan, object, created_at, int64);
    QUMO_API_READ(plan, object, updated_at, int64);
    return plan;
}

std::vector<SubscribeItem> SubscribeItem::listFromJson(const QJsonArray &array)
{
    return JsonRead::list<SubscribeItem>(array);
}

bool isValidSubscribeObject(const QJsonObject &plan)
{
    if (!isNumberWithin(plan.value(QLatin1String("id")), 1, std::numeric_limits<int>::max()))
        return false;
    if (!isNonBlankString(plan.value(QLatin1String("name"))))
        return false;
    if (!isNumberWithin(plan.value(QLatin1String("unit_price")), 0, std::numeric_limits<qint64>::max()))
        return false;
    if (!isNonBlankString(plan.value(QLatin1String("unit_time"))))
        return false;
    if (!plan.value(QLatin1String("show")).isBool() || !plan.value(QLatin1String("sell")).isBool())
        return false;
    const QJsonValue discount = plan.value(QLatin1String("discount"));
    if (!discount.isArray() && !discount.isNull())
        return false;
    if (plan.contains(QLatin1String("language")) && !plan.value(QLatin1String("language")).isString())
        return false;
    const QJsonArray steps = discount.toArray();
    for (const auto step : steps) {
        if (!isValidDiscountStep(step))
            return false;
    }
    return true;
}

bool isValidSubscribeListResponse(const QJsonObject &reply)
{
    const QJsonValue dataValue = reply.value(QLatin1String("data"));
    if (!dataValue.isObject())
        return false;
    const QJsonObject data = dataValue.toObject();
    const QJsonValue listValue = data.value(QLatin1String("list"));
    if (!listValue.isArray())
        return false;
    const QJsonArray list = listValue.toArray();
    const QJsonValue total = data.value(QLatin1String("total"));
    if (!isExactInteger(total) || total.toInteger() != list.size())
        return false;
    QSet<qint64> ids;
    ids.reserve(list.size());
    for (const auto element : list) {
        if (!element.isObject())
            return false;
        const QJsonObject plan = element.toObject();
        if (!isValidSubscribeObject(plan))
            return false;
        const qint64 id = JsonRead::wholeValue(plan.value(QLatin1String("id")));
        if (ids.contains(id))
            return false;
        ids.insert(id);
    }
    return true;
}

} // namespace API
