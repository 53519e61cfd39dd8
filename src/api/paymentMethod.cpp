#include "api/paymentMethod.h"

#include "api/jsonRead.h"

#include <QJsonDocument>

namespace API {

PaymentMethod PaymentMethod::fromJson(const QJsonObject &object)
{
    PaymentMethod method;
    QUMO_API_READ(method, object, id, int32);
    const QJsonValue name = object.value(QLatin1String("name"));
    method.name = name.isObject()
                      ? QString::fromUtf8(QJsonDocument(name.toObject()).toJson(QJsonDocument::Compact))
                      : JsonRead::text(name);
    QUMO_API_READ(method, object, platform, text);
    QUMO_API_READ(method, object, description, text);
    QUMO_API_READ(method, object, icon, text);
    QUMO_API_READ(method, object, fee_mode, int32);
    QUMO_API_READ(method, object, fee_percent, real);
    QUMO_API_READ(method, object, fee_amount, real);
    return method;
}

std::vector<PaymentMethod> PaymentMethod::listFromJson(const QJsonArray &array)
{
    return JsonRead::list<PaymentMethod>(array);
}

} // namespace API
