#include "api/order.h"

#include "api/jsonRead.h"

namespace API {

Order Order::fromJson(const QJsonObject &object)
{
    Order order;
    QUMO_API_READ(order, object, id, int32);
    QUMO_API_READ(order, object, user_id, int32);
    QUMO_API_READ(order, object, order_no, text);
    QUMO_API_READ(order, object, type, int32);
    QUMO_API_READ(order, object, quantity, int32);
    QUMO_API_READ(order, object, price, real);
    QUMO_API_READ(order, object, amount, real);
    QUMO_API_READ(order, object, gift_amount, real);
    QUMO_API_READ(order, object, discount, real);
    QUMO_API_READ(order, object, coupon, text);
    QUMO_API_READ(order, object, coupon_discount, real);
    QUMO_API_READ_OPTIONAL(order, object, commission, real);
    order.payment = PaymentMethod::fromJson(object.value(QLatin1String("payment")).toObject());
    QUMO_API_READ(order, object, method, text);
    QUMO_API_READ(order, object, fee_amount, real);
    QUMO_API_READ(order, object, trade_no, text);
    QUMO_API_READ(order, object, status, int32);
    QUMO_API_READ(order, object, subscribe_id, int32);
    order.subscribe = SubscribeItem::fromJson(object.value(QLatin1String("subscribe")).toObject());
    QUMO_API_READ(order, object, created_at, int64);
    QUMO_API_READ(order, object, updated_at, int64);
    return order;
}

} // namespace API
