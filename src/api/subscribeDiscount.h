#pragma once

#include <QJsonArray>

#include <vector>

namespace API {

// One discount step of a plan: buying at least `quantity` units of time at once
// charges `discount` percent of the undiscounted price (100: no reduction).
struct SubscribeDiscount
{
    int quantity = 0;
    double discount = 0.0;

    static std::vector<SubscribeDiscount> listFromJson(const QJsonArray &array);

    friend bool operator==(const SubscribeDiscount &, const SubscribeDiscount &) = default;
};

} // namespace API
