#include "api/subscribeDiscount.h"

#include "api/jsonRead.h"

namespace API {

std::vector<SubscribeDiscount> SubscribeDiscount::listFromJson(const QJsonArray &array)
{
    return JsonRead::list<SubscribeDiscount>(array, [](const QJsonObject &object) {
        SubscribeDiscount step;
        QUMO_API_READ(step, object, quantity, int32);
        QUMO_API_READ(step, object, discount, real);
        return step;
    });
}

} // namespace API
