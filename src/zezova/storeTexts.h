#pragma once

#include <QJsonObject>
#include <QLatin1String>
#include <QString>

// The failure texts and error keys the store reports through operationFailed. The QML maps
// them to display texts.
namespace StoreTexts {

inline const QString notLoggedIn = QStringLiteral("Not logged in");
inline const QString sessionVerificationUnavailable =
    QStringLiteral("Session verification temporarily unavailable. Please try again.");
inline const QString tooManyRequests = QStringLiteral("Too many requests");
inline const QString siteConfigFailed = QStringLiteral("Failed to fetch site config");
inline const QString paymentMethodsFailed = QStringLiteral("Failed to fetch payment methods");
inline const QString calculateOrderFailed = QStringLiteral("Failed to calculate order");
inline const QString createOrderFailed = QStringLiteral("Failed to create order");
inline const QString checkoutFailed = QStringLiteral("Failed to checkout");
inline const QString noCheckoutUrl = QStringLiteral("No checkout URL in response");
inline const QString balanceUnavailable = QStringLiteral("Balance payment method is unavailable");
inline const QString orderStatusFailedText = QStringLiteral("Failed to fetch order status");
inline const QString missingOrderNumber = QStringLiteral("Missing order number");

// Error keys.
inline const QString catalogIncomplete = QStringLiteral("store_catalog_incomplete");
inline const QString planVerificationRequired = QStringLiteral("store_plan_verification_required");
inline const QString planUnavailable = QStringLiteral("store_plan_unavailable");
inline const QString planRestricted = QStringLiteral("store_plan_restricted");

// The backend's message, or the fallback when it sent none.
inline QString orFallback(const QString &message, const QString &fallback)
{
    return message.isEmpty() ? fallback : message;
}

// A refused reply's "msg", unless it is empty or says "success" (which explains nothing).
inline QString backendMessageOr(const QJsonObject &reply, const QString &fallback)
{
    const QString message = reply.value(QLatin1String("msg")).toString();
    return message.isEmpty() || message == QLatin1String("success") ? fallback : message;
}

} // namespace StoreTexts
