#include "api/preOrderResponse.h"

#include "api/jsonRead.h"

namespace API {

PreOrderResponse PreOrderResponse::fromJson(const QJsonObject &reply)
{
    return JsonRead::envelope<PreOrderResponse>(reply, [](const QJsonObject &object) {
        Data data;
        QUMO_API_READ(data, object, price, real);
        QUMO_API_READ(data, object, amount, real);
        QUMO_API_READ(data, object, discount, real);
        QUMO_API_READ(data, object, coupon, text);
        QUMO_API_READ(data, object, coupon_discount, real);
        QUMO_API_READ(data, object, fee_amount, real);
        return data;
    });
}

} // namespace API
