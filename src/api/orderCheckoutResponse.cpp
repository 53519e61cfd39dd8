#include "api/orderCheckoutResponse.h"

#include "api/jsonRead.h"

namespace API {

OrderCheckoutResponse OrderCheckoutResponse::fromJson(const QJsonObject &reply)
{
    return JsonRead::envelope<OrderCheckoutResponse>(reply, &OrderCheckout::fromJson);
}

} // namespace API
