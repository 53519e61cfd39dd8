#pragma once

#include "api/orderCheckout.h"
#include "network/networkRequest.h"

#include <QByteArray>
#include <QString>

// The bodies the store sends for quotes, orders and checkout, the checkout's return address and
// how a checkout reply's links are read. Pure functions; the store sends and judges.
namespace StoreOrderRequests {

// The signed-in GET or POST with the raw token as "Authorization".
NetworkRequest authorized(NetworkRequest request, const QString &token);

// Quote and purchase: "subscribe_id", "quantity", "payment", and "coupon" only when not empty.
QByteArray planOrderBody(int subscribeId, int quantity, int paymentId, const QString &coupon);
// Renewal of a held subscription: "user_subscribe_id", "quantity", "payment", "coupon" when not empty.
QByteArray renewalOrderBody(qint64 userSubscribeId, int quantity, int paymentId, const QString &coupon);
// Traffic reset: "user_subscribe_id", "payment".
QByteArray resetTrafficOrderBody(qint64 userSubscribeId, int paymentId);
// "orderNo", "returnUrl" (always), and "device" trimmed when that leaves text.
QByteArray checkoutBody(const QString &orderNo, const QString &returnUrl, const QString &device);

// The update page address without its query, fragment and trailing slashes when it is a valid
// URL with a scheme and a host; otherwise, or when that leaves nothing, the fallback.
QString checkoutReturnUrl(const QString &updateUrl, const QString &fallback);

// The ways to pay that a checkout reply offers. Links that would be opened (the checkout and
// payment pages, the app link) are kept only with the http or https scheme; the QR code's text
// is drawn, never opened, and passes as sent.
struct CheckoutLinks
{
    QString checkoutUrl;
    QString payUrl;
    QString qrCode;
    QString urlScheme;
    // A link was sent but dropped for its scheme.
    bool refusedLink = false;

    bool isEmpty() const { return checkoutUrl.isEmpty() && payUrl.isEmpty() && qrCode.isEmpty() && urlScheme.isEmpty(); }
};
// "checkout_url"; "payurl" when not empty, else "pay_url"; "qrcode"; "urlscheme".
CheckoutLinks checkoutLinks(const API::OrderCheckout &checkout);
// A web address the program may hand to the browser.
bool isWebLink(const QString &link);

} // namespace StoreOrderRequests
