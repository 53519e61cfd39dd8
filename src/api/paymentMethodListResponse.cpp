#include "api/paymentMethodListResponse.h"

#include "api/jsonRead.h"

namespace API {

PaymentMethodListResponse PaymentMethodListResponse::fromJson(const QJsonObject &reply)
{
    return JsonRead::envelope<PaymentMethodListResponse>(reply, [](const QJsonObject &object) {
        return Data{PaymentMethod::listFromJson(object.value(QLatin1String("list")).toArray())};
    });
}

} // namespace API
