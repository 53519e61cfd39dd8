#pragma once

#include "api/paymentMethod.h"
#include "api/subscribeItem.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace API {

// One order ("data" of the order-detail reply). Money members as sent.
struct Order
{
    int id = 0;
    int user_id = 0;
    QString order_no;
    int type = 0;
    int quantity = 0;
    double price = 0.0;
    double amount = 0.0;
    double gift_amount = 0.0;
    double discount = 0.0;
    QString coupon;
    double coupon_discount = 0.0;
    std::optional<double> commission;
    PaymentMethod payment;
    QString method;
    double fee_amount = 0.0;
    QString trade_no;
    int status = 0;
    int subscribe_id = 0;
    SubscribeItem subscribe;
    qint64 created_at = 0;
    qint64 updated_at = 0;

    static Order fromJson(const QJsonObject &object);

    friend bool operator==(const Order &, const Order &) = default;
};

} // namespace API
