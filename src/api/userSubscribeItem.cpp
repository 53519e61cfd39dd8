#include "api/userSubscribeItem.h"

#include "api/jsonRead.h"

#include <QChar>

#include <limits>

namespace API {

namespace {

// Below this an expiry is in seconds; from here on it is already in milliseconds.
constexpr qint64 firstMillisecondTime = 100'000'000'000;

bool isExactIntegerWithin(const QJsonValue &value, qint64 low, qint64 high)
{
    if (!isExactInteger(value))
        return false;
    const qint64 whole = value.toInteger();
    return whole >= low && whole <= high;
}

bool isValidListElement(const QJsonValue &element)
{
    if (!element.isObject())
        return false;
    const QJsonObject item = element.toObject();
    constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
    constexpr qint64 int64Min = std::numeric_limits<qint64>::min();
    if (!isExactIntegerWithin(item.value(QLatin1String("id")), 1, int64Max))
        return false;
    if (!isExactIntegerWithin(item.value(QLatin1String("order_id")), 0, int64Max))
        return false;
    if (!isExactIntegerWithin(item.value(QLatin1String("subscribe_id")), 1, std::numeric_limits<int>::max()))
        return false;
    if (!isExactIntegerWithin(item.value(QLatin1String("expire_time")), int64Min, int64Max))
        return false;
    if (!isExactIntegerWithin(item.value(QLatin1String("status")), std::numeric_limits<int>::min(),
                              std::numeric_limits<int>::max()))
        return false;
    const QJsonValue plan = item.value(QLatin1String("subscribe"));
    return plan.isObject() && plan.toObject().value(QLatin1String("name")).isString();
}

} // namespace

UserSubscribeItem UserSubscribeItem::fromJson(const QJsonObject &object)
{
    UserSubscribeItem item;
    QUMO_API_READ(item, object, id, int64);
    QUMO_API_READ(item, object, user_id, int32);
    QUMO_API_READ(item, object, order_id, int64);
    QUMO_API_READ(item, object, subscribe_id, int32);
    item.subscribe_id_string = QString::number(JsonRead::int64(object.value(QLatin1String("subscribe_id"))), 10);
    item.subscribe = UserSubscribePlan::fromJson(object.value(QLatin1String("subscribe")).toObject());
    QUMO_API_READ(item, object, start_time, int64);
    QUMO_API_READ(item, object, expire_time, int64);
    QUMO_API_READ(item, object, finished_at, int64);
    QUMO_API_READ(item, object, reset_time, int64);
    QUMO_API_READ(item, object, traffic, int64);
    QUMO_API_READ(item, object, download, int64);
    QUMO_API_READ(item, object, upload, int64);
    QUMO_API_READ(item, object, token, text);
    QUMO_API_READ(item, object, status, int32);
    QUMO_API_READ(item, object, created_at, int64);
    QUMO_API_READ(item, object, updated_at, int64);
    QUMO_API_READ(item, object, is_try_out, flag);
    item.nodes = SubscribeNode::listFromJson(object.value(QLatin1String("nodes")).toArray());
    return item;
}

std::vector<UserSubscribeItem> UserSubscribeItem::listFromJson(const QJsonArray &array)
{
    return JsonRead::list<UserSubscribeItem>(array);
}

SubscribeTier UserSubscribeItem::tier() const
{
    if (is_try_out)
        return SubscribeTier::VipTrial;
    const QString name = subscribe.name.trimmed();
    const QString lower = name.toLower();
    // The free words come first: "Free Trial" is a free plan.
    if (lower.contains(QLatin1String("free")) || name.contains(QStringLiteral("免费"))
        || name.contains(QStringLiteral("免費")))
        return SubscribeTier::Free;
    if (lower.contains(QLatin1String("gift")) || lower.contains(QLatin1String("trial"))
        || name.contains(QStringLiteral("试用")) || name.contains(QStringLiteral("試用"))
        || name.contains(QStringLiteral("注册")) || name.contains(QStringLiteral("註冊")))
        return SubscribeTier::VipTrial;
    return SubscribeTier::Vip;
}

bool UserSubscribeItem::isActiveVip(qint64 nowMs) const
{
    if (subscribe_id < 1 || tier() != SubscribeTier::Vip)
        return false;
    if (status < 0 || status > 3)
        return false;
    if (expire_time <= 0)
        return true;
    const qint64 expiryMs = expire_time < firstMillisecondTime ? expire_time * 1000 : expire_time;
    return nowMs < expiryMs;
}

bool UserSubscribeItem::isSvip() const
{
    if (tier() != SubscribeTier::Vip)
        return false;
    const QString folded = subscribe.name.trimmed().toCaseFolded();
    const QLatin1String prefix("svip");
    if (!folded.startsWith(prefix))
        return false;
    if (folded.size() == prefix.size())
        return true;
    // "SVIP" must end at a word boundary: "SVIP Plus" and "SVIP年卡" are SVIP plans, "SVIP2" is not.
    const QChar next = folded.at(prefix.size());
    return next.isSpace() || next.isPunct() || next.script() == QChar::Script_Han;
}

bool isValidUserSubscribeListResponse(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QLatin1String("data"));
    if (!data.isObject())
        return false;
    const QJsonValue list = data.toObject().value(QLatin1String("list"));
    if (!list.isArray())
        return false;
    const QJsonArray elements = list.toArray();
    for (const auto element : elements) {
        if (!isValidListElement(element))
            return false;
    }
    return true;
}

} // namespace API
