/*
 * Parses the input as JSON and walks it depth first, running the object checks on objects and the
 * list checks on arrays. A check returns an empty text when its rules hold, otherwise the text of
 * the first broken one, which ends the walk and travels unchanged to the caller. No state is kept
 * between inputs, so a failing input can be replayed alone.
 */
#include "apiFuzzHarness.h"

#include "api/announcementListResponse.h"
#include "api/checkVerificationCodeResponse.h"
#include "api/createOrderResponse.h"
#include "api/jsonRead.h"
#include "api/order.h"
#include "api/orderCheckoutResponse.h"
#include "api/paymentMethodListResponse.h"
#include "api/preOrderResponse.h"
#include "api/sendCodeResponse.h"
#include "api/siteAuthConfig.h"
#include "api/siteConfigResponse.h"
#include "api/tokenResponse.h"
#include "api/userInfo.h"
#include "api/userSubscribeItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <limits>

namespace ApiFuzzHarness {

namespace {

// The root is depth 0, so values down to depth 6 are checked; anything deeper is skipped and
// counts as passing.
constexpr int maxDepth = 6;

// Returns from the enclosing function, so it fits only functions that return QString. The do/while
// makes it a single statement, which lets it follow an if without braces.
#define EXPECT(condition)                                          \
    do {                                                           \
        if (!(condition))                                          \
            return QStringLiteral("broken: " #condition);          \
    } while (false)

template <typename Record>
bool readsAlike(const QJsonObject &object)
{
    // Two reads of one object must compare equal; a field that a reader leaves unset could show up
    // as a difference.
    return Record::fromJson(object) == Record::fromJson(object);
}

QString checkSubscription(const API::UserSubscribeItem &item)
{
    const int tier = int(item.tier());
    EXPECT(tier >= 1 && tier <= 3);
    // Both ends of qint64 are included so that time arithmetic meets its extreme operands. The
    // rule runs one way: an active VIP must have these properties, but an inactive one proves
    // nothing.
    for (const qint64 now : {std::numeric_limits<qint64>::min(), qint64(0), qint64(1767225600000),
                             std::numeric_limits<qint64>::max()}) {
        if (item.isActiveVip(now))
            EXPECT(item.tier() == API::SubscribeTier::Vip && item.subscribe_id >= 1 && item.status >= 0
                   && item.status <= 3);
    }
    // isSvip() may be true only within the Vip tier; it is not a tier of its own.
    if (item.isSvip())
        EXPECT(item.tier() == API::SubscribeTier::Vip);
    return {};
}

QString checkArray(const QJsonArray &array)
{
    const std::size_t size = std::size_t(array.size());
    const auto subscriptions = API::UserSubscribeItem::listFromJson(array);
    // One record per element, whatever the element is: [5, {}] must give two records, so that
    // positions in the list and the array agree.
    EXPECT(subscriptions.size() == size);
    for (const auto &item : subscriptions) {
        if (const QString broken = checkSubscription(item); !broken.isEmpty())
            return broken;
    }
    EXPECT(API::SubscribeItem::listFromJson(array).size() == size);
    EXPECT(API::SubscribeDiscount::listFromJson(array).size() == size);
    EXPECT(API::SubscribeNode::listFromJson(array).size() == size);
    EXPECT(API::UserAuthMethod::listFromJson(array).size() == size);
    EXPECT(API::UserDevice::listFromJson(array).size() == size);
    EXPECT(API::PaymentMethod::listFromJson(array).size() == size);
    EXPECT(API::Announcement::listFromJson(array).size() == size);
    EXPECT(API::stringListFromJson(array).size() == array.size());
    return {};
}

QString checkShapeChecks(const QJsonObject &reply)
{
    const QJsonObject data = reply.value(QLatin1String("data")).toObject();
    const QJsonArray list = data.value(QLatin1String("list")).toArray();
    // Only accepted replies are examined. Whatever the shape check lets through must read back as
    // usable records, with no defaults standing in for bad values; a rejected reply makes no
    // promise.
    if (API::isValidSubscribeListResponse(reply)) {
        const auto plans = API::SubscribeItem::listFromJson(list);
        EXPECT(qint64(plans.size()) == data.value(QLatin1String("total")).toInteger());
        QSet<int> ids;
        for (const auto &plan : plans) {
            EXPECT(plan.id >= 1 && !plan.name.trimmed().isEmpty() && !plan.unit_time.trimmed().isEmpty());
            // Ids are compared after reading, so 1 and 1.0 would count as the same plan.
            EXPECT(!ids.contains(plan.id));
            ids.insert(plan.id);
            for (const auto &step : plan.discount)
                EXPECT(step.quantity >= 1 && step.discount >= 0.0 && step.discount <= 100.0);
        }
    }
    if (API::isValidUserSubscribeListResponse(reply)) {
        for (const auto &item : API::UserSubscribeItem::listFromJson(list)) {
            EXPECT(item.id >= 1 && item.order_id >= 0 && item.subscribe_id >= 1);
            // The text form must be the plain decimal of the number: 12 goes with "12".
            EXPECT(item.subscribe_id_string == QString::number(item.subscribe_id));
        }
    }
    return {};
}

QString checkObject(const QJsonObject &object)
{
    // Each reader on the object as a record and as a whole reply.
    EXPECT(readsAlike<API::UserSubscribeItem>(object));
    EXPECT(readsAlike<API::UserSubscribePlan>(object));
    EXPECT(readsAlike<API::SubscribeNode>(object));
    EXPECT(readsAlike<API::SubscribeItem>(object));
    EXPECT(readsAlike<API::UserInfo>(object));
    EXPECT(readsAlike<API::UserDevice>(object));
    EXPECT(readsAlike<API::SiteConfig>(object));
    EXPECT(readsAlike<API::SiteAuthConfig>(object));
    EXPECT(readsAlike<API::Order>(object));
    EXPECT(readsAlike<API::PaymentMethod>(object));
    EXPECT(readsAlike<API::OrderCheckout>(object));
    EXPECT(readsAlike<API::Announcement>(object));
    EXPECT(readsAlike<API::TokenResponse>(object));
    EXPECT(readsAlike<API::SendCodeResponse>(object));
    EXPECT(readsAlike<API::CheckVerificationCodeResponse>(object));
    EXPECT(readsAlike<API::CreateOrderResponse>(object));
    EXPECT(readsAlike<API::PreOrderResponse>(object));
    EXPECT(readsAlike<API::SiteConfigResponse>(object));
    EXPECT(readsAlike<API::OrderCheckoutResponse>(object));
    EXPECT(readsAlike<API::PaymentMethodListResponse>(object));
    EXPECT(readsAlike<API::AnnouncementListResponse>(object));

    // The reader's valid flag and the standalone check must give the same verdict on the same
    // object, accepted or not.
    EXPECT(API::UserSubscribePlan::fromJson(object).valid == API::isValidSubscribeObject(object));
    if (const QString broken = checkSubscription(API::UserSubscribeItem::fromJson(object)); !broken.isEmpty())
        return broken;
    const auto order = API::Order::fromJson(object);
    // A missing key and an explicit null both mean no commission. Any other value, even 0 or one
    // of the wrong type, must leave the optional filled.
    EXPECT(order.commission.has_value()
           == (object.contains(QLatin1String("commission")) && !object.value(QLatin1String("commission")).isNull()));
    return checkShapeChecks(object);
}

QString walk(const QJsonValue &value, int depth)
{
    if (depth > maxDepth)
        return {};
    QString broken;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        broken = checkObject(object);
        // Testing broken in the loop condition stops at the first failure, so a later sibling
        // can't overwrite its text.
        for (auto it = object.constBegin(); broken.isEmpty() && it != object.constEnd(); ++it)
            broken = walk(it.value(), depth + 1);
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        broken = checkArray(array);
        for (qsizetype i = 0; broken.isEmpty() && i < array.size(); ++i)
            broken = walk(array.at(i), depth + 1);
    } else {
        // Either answer is acceptable for a scalar; the call is there only to show that it returns
        // on any input.
        API::isExactInteger(value);
    }
    return broken;
}

} // namespace

QString exerciseObject(const QJsonObject &object)
{
    return walk(object, 0);
}

QString exerciseBytes(const QByteArray &bytes)
{
    // Malformed bytes give a null document, which is not an array and therefore takes the
    // empty-object path below.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isArray())
        return walk(document.array(), 0);
    // What a caller hands over for a body that is not an object: an empty object.
    return walk(document.object(), 0);
}

} // namespace ApiFuzzHarness
