#pragma once

#include "api/orderCheckout.h"

#include <QJsonObject>
#include <QString>

namespace API {

// The whole checkout reply.
struct OrderCheckoutResponse
{
    QString msg;
    OrderCheckout data;

    static OrderCheckoutResponse fromJson(const QJsonObject &reply);

    friend bool operator==(const OrderCheckoutResponse &, const OrderCheckoutResponse &) = default;
};

} // namespace API
