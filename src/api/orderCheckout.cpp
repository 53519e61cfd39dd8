#include "api/orderCheckout.h"

#include "api/jsonRead.h"

namespace API {

OrderCheckout OrderCheckout::fromJson(const QJsonObject &object)
{
    OrderCheckout checkout;
    QUMO_API_READ(checkout, object, type, text);
    QUMO_API_READ_OPTIONAL(checkout, object, checkout_url, text);
    QUMO_API_READ_OPTIONAL(checkout, object, payurl, text);
    QUMO_API_READ_OPTIONAL(checkout, object, pay_url, text);
    QUMO_API_READ_OPTIONAL(checkout, object, qrcode, text);
    QUMO_API_READ_OPTIONAL(checkout, object, urlscheme, text);
    return checkout;
}

} // namespace API
