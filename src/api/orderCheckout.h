#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace API {

// The payment links of a checkout ("data" of the checkout reply). Each link is
// present when the backend sent it (even empty); none stands in for another here.
struct OrderCheckout
{
    QString type;
    std::optional<QString> checkout_url;
    std::optional<QString> payurl;
    std::optional<QString> pay_url;
    std::optional<QString> qrcode;
    std::optional<QString> urlscheme;

    static OrderCheckout fromJson(const QJsonObject &object);

    friend bool operator==(const OrderCheckout &, const OrderCheckout &) = default;
};

} // namespace API
