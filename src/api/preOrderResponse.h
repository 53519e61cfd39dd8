#pragma once

#include <QJsonObject>
#include <QString>

namespace API {

// The reply of an order quote; amounts in hundredths of the currency unit, as sent.
struct PreOrderResponse
{
    struct Data
    {
        double price = 0.0;
        double amount = 0.0;
        double discount = 0.0;
        QString coupon;
        double coupon_discount = 0.0;
        double fee_amount = 0.0;

        friend bool operator==(const Data &, const Data &) = default;
    };

    QString msg;
    Data data;

    static PreOrderResponse fromJson(const QJsonObject &reply);

    friend bool operator==(const PreOrderResponse &, const PreOrderResponse &) = default;
};

} // namespace API
