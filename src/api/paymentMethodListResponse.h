#pragma once

#include "api/paymentMethod.h"

#include <QJsonObject>
#include <QString>

#include <vector>

namespace API {

// The reply of the payment-method list.
struct PaymentMethodListResponse
{
    struct Data
    {
        std::vector<PaymentMethod> list;

        friend bool operator==(const Data &, const Data &) = default;
    };

    QString msg;
    Data data;

    static PaymentMethodListResponse fromJson(const QJsonObject &reply);

    friend bool operator==(const PaymentMethodListResponse &, const PaymentMethodListResponse &) = default;
};

} // namespace API
