#pragma once

#include <QString>

// The panel API's endpoints. The host of `base` is a placeholder that never
// receives a request: the API client re-targets every attempt to the API endpoint
// it is trying, so which hosts serve the API is decided at run time. No entry
// carries a port or a query; callers add their query items themselves.
namespace API::Urls {

inline const QString base = QStringLiteral("https://api.invalid");

inline const QString authLogin = base + QLatin1String("/v1/auth/login");
inline const QString authLoginTelephone = base + QLatin1String("/v1/auth/login/telephone");
inline const QString authRegister = base + QLatin1String("/v1/auth/register");
inline const QString authRegisterTelephone = base + QLatin1String("/v1/auth/register/telephone");
inline const QString authReset = base + QLatin1String("/v1/auth/reset");
inline const QString authResetTelephone = base + QLatin1String("/v1/auth/reset/telephone");
inline const QString authCheck = base + QLatin1String("/v1/auth/check");
inline const QString authCheckTelephone = base + QLatin1String("/v1/auth/check/telephone");
inline const QString authConfig = base + QLatin1String("/v1/auth/config");
inline const QString publicUserSubscribe = base + QLatin1String("/v1/public/user/subscribe");
inline const QString publicUserInfo = base + QLatin1String("/v1/public/user/info");
inline const QString publicPortalSubscribe = base + QLatin1String("/v1/public/portal/subscribe");
inline const QString publicPortalPaymentMethod = base + QLatin1String("/v1/public/portal/payment-method");
inline const QString publicPortalPurchase = base + QLatin1String("/v1/public/portal/purchase");
inline const QString publicPortalPre = base + QLatin1String("/v1/public/portal/pre");
inline const QString publicPortalOrderCheckout = base + QLatin1String("/v1/public/portal/order/checkout");
inline const QString publicPortalOrderStatus = base + QLatin1String("/v1/public/portal/order/status");
inline const QString publicOrderPre = base + QLatin1String("/v1/public/order/pre");
inline const QString publicOrderPurchase = base + QLatin1String("/v1/public/order/purchase");
inline const QString publicOrderRenewal = base + QLatin1String("/v1/public/order/renewal");
inline const QString publicOrderReset = base + QLatin1String("/v1/public/order/reset");
inline const QString publicOrderList = base + QLatin1String("/v1/public/order/list");
inline const QString publicOrderDetail = base + QLatin1String("/v1/public/order/detail");
inline const QString publicOrderClose = base + QLatin1String("/v1/public/order/close");
inline const QString publicSubscribeList = base + QLatin1String("/v1/public/subscribe/list");
inline const QString publicSubscribeNodeList = base + QLatin1String("/v1/public/subscribe/node/list");
inline const QString publicSubscribeClaimFree = base + QLatin1String("/v1/public/subscribe/claim_free");
inline const QString apiSubscribe = base + QLatin1String("/api/subscribe");
inline const QString commonSiteConfig = base + QLatin1String("/v1/common/site/config");
inline const QString commonSendCode = base + QLatin1String("/v1/common/send_code");
inline const QString commonSendSmsCode = base + QLatin1String("/v1/common/send_sms_code");
inline const QString commonCheckVerificationCode = base + QLatin1String("/v1/common/check_verification_code");
inline const QString commonHeartbeat = base + QLatin1String("/v1/common/heartbeat");
inline const QString publicAnnouncementList = base + QLatin1String("/v1/public/announcement/list");
inline const QString publicTicket = base + QLatin1String("/v1/public/ticket/");
inline const QString publicTicketList = base + QLatin1String("/v1/public/ticket/list");
inline const QString publicTicketDetail = base + QLatin1String("/v1/public/ticket/detail");
inline const QString publicTicketFollow = base + QLatin1String("/v1/public/ticket/follow");
inline const QString publicTicket2 = base + QLatin1String("/v1/public/ticket/");

} // namespace API::Urls
