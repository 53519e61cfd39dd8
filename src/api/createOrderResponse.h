#pragma once

#include <QJsonObject>
#include <QString>

namespace API {

// The reply of a purchase, renewal or traffic-reset order.
struct CreateOrderResponse
{
    struct Data
    {
        QString order_no;

        friend bool operator==(const Data &, const Data &) = default;
    };

    QString msg;
    Data data;

    static CreateOrderResponse fromJson(const QJsonObject &reply);

    friend bool operator==(const CreateOrderResponse &, const CreateOrderResponse &) = default;
};

} // namespace API
