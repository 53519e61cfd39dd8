#include "zezova/storeOrderRequests.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace StoreOrderRequests {

NetworkRequest authorized(NetworkRequest request, const QString &token)
{
    // The panel takes the raw token, without a scheme word.
    request.setHeader("Authorization", token.toUtf8());
    return request;
}

namespace {

QByteArray compact(const QJsonObject &body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The coupon goes out exactly as typed; an empty one is left out.
QJsonObject withCoupon(QJsonObject body, const QString &coupon)
{
    if (!coupon.isEmpty())
        body.insert(QStringLiteral("coupon"), coupon);
    return body;
}

} // namespace

QByteArray planOrderBody(int subscribeId, int quantity, int paymentId, const QString &coupon)
{
    return compact(withCoupon({{QStringLiteral("subscribe_id"), subscribeId},
                               {QStringLiteral("quantity"), quantity},
                               {QStringLiteral("payment"), paymentId}},
                              coupon));
}

QByteArray renewalOrderBody(qint64 userSubscribeId, int quantity, int paymentId, const QString &coupon)
{
    return compact(withCoupon({{QStringLiteral("user_subscribe_id"), userSubscribeId},
                               {QStringLiteral("quantity"), quantity},
                               {QStringLiteral("payment"), paymentId}},
                              coupon));
}

QByteArray resetTrafficOrderBody(qint64 userSubscribeId, int paymentId)
{
    return compact({{QStringLiteral("user_subscribe_id"), userSubscribeId}, {QStringLiteral("payment"), paymentId}});
}

QByteArray checkoutBody(const QString &orderNo, const QString &returnUrl, const QString &device)
{
    QJsonObject body{{QStringLiteral("orderNo"), orderNo}, {QStringLiteral("returnUrl"), returnUrl}};
    const QString trimmedDevice = device.trimmed();
    if (!trimmedDevice.isEmpty())
        body.insert(QStringLiteral("device"), trimmedDevice);
    return compact(body);
}

QString checkoutReturnUrl(const QString &updateUrl, const QString &fallback)
{
    QUrl url(updateUrl.trimmed(), QUrl::TolerantMode);
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) {
        QString text = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
        while (text.endsWith(QLatin1Char('/')))
            text.chop(1);
        if (!text.isEmpty())
            return text;
    }
    return fallback;
}

bool isWebLink(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

CheckoutLinks checkoutLinks(const API::OrderCheckout &checkout)
{
    CheckoutLinks links;
    const auto webLink = [&links](const QString &link) {
        if (link.isEmpty() || isWebLink(link))
            return link;
        links.refusedLink = true;
        return QString();
    };
    links.checkoutUrl = webLink(checkout.checkout_url.value_or(QString()));
    const QString payUrl = checkout.payurl && !checkout.payurl->isEmpty() ? *checkout.payurl
                                                                          : checkout.pay_url.value_or(QString());
    links.payUrl = webLink(payUrl);
    links.qrCode = checkout.qrcode.value_or(QString());
    links.urlScheme = webLink(checkout.urlscheme.value_or(QString()));
    return links;
}

} // namespace StoreOrderRequests
