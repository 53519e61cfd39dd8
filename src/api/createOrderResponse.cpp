#include "api/createOrderResponse.h"

#include "api/jsonRead.h"

namespace API {

CreateOrderResponse CreateOrderResponse::fromJson(const QJsonObject &reply)
{
    return JsonRead::envelope<CreateOrderResponse>(reply, [](const QJsonObject &object) {
        Data data;
        QUMO_API_READ(data, object, order_no, text);
        return data;
    });
}

} // namespace API
