#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace API {

// One payment method of the store (also the "payment" of an order).
struct PaymentMethod
{
    int id = 0;
    // A plain name, or the compact JSON text of an object of translations keyed by
    // language tag when the backend sends one, so the store can localise it.
    QString name;
    QString platform;
    QString description;
    QString icon;
    int fee_mode = 0;
    double fee_percent = 0.0;
    double fee_amount = 0.0;

    static PaymentMethod fromJson(const QJsonObject &object);
    static std::vector<PaymentMethod> listFromJson(const QJsonArray &array);

    friend bool operator==(const PaymentMethod &, const PaymentMethod &) = default;
};

} // namespace API
