#pragma once

#include <QJsonObject>
#include <QLatin1String>
#include <QString>

#include "network/reportedText.h"

// The failure texts and error keys the store reports through operationFailed. The QML maps
// them to display texts.
namespace StoreTexts {

inline const QString notLoggedIn = QUMO_REPORTED_TEXT("Not logged in");
inline const QString sessionVerificationUnavailable =
    QUMO_REPORTED_TEXT("Session verification temporarily unavailable. Please try again.");
inline const QString tooManyRequests = QUMO_REPORTED_TEXT("Too many requests");
inline const QString siteConfigFailed = QUMO_REPORTED_TEXT("Failed to fetch site config");
inline const QString paymentMethodsFailed = QUMO_REPORTED_TEXT("Failed to fetch payment methods");
inline const QString calculateOrderFailed = QUMO_REPORTED_TEXT("Failed to calculate order");
inline const QString createOrderFailed = QUMO_REPORTED_TEXT("Failed to create order");
inline const QString checkoutFailed = QUMO_REPORTED_TEXT("Failed to checkout");
inline const QString noCheckoutUrl = QUMO_REPORTED_TEXT("No checkout URL in response");
inline const QString balanceUnavailable = QUMO_REPORTED_TEXT("Balance payment method is unavailable");
inline const QString orderStatusFailedText = QUMO_REPORTED_TEXT("Failed to fetch order status");
inline const QString missingOrderNumber = QUMO_REPORTED_TEXT("Missing order number");

// Error keys.
inline const QString catalogIncomplete = QUMO_REPORTED_TEXT("store_catalog_incomplete");
inline const QString planVerificationRequired = QUMO_REPORTED_TEXT("store_plan_verification_required");
inline const QString planUnavailable = QUMO_REPORTED_TEXT("store_plan_unavailable");
inline const QString planRestricted = QUMO_REPORTED_TEXT("store_plan_restricted");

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
