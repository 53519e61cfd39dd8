#include "zezova/storeHandler.h"

#include "api/paymentMethodListResponse.h"
#include "api/siteConfigResponse.h"
#include "api/urls.h"
#include "foundation/appSettings.h"
#include "logger/logger.h"
#include "network/apiClient.h"
#include "network/networkError.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "zezova/authHandler.h"
#include "zezova/authReply.h"
#include "zezova/storePaymentMethods.h"
#include "zezova/storeTexts.h"

#include <QUrl>

// The store's site configuration and payment methods: their requests, replies and lists.

using namespace StoreTexts;

bool StoreHandler::acceptSiteConfig(const QJsonObject &reply)
{
    const API::SiteConfigResponse response = API::SiteConfigResponse::fromJson(reply);
    // Only "msg" counts here; the "code" is not looked at.
    if (response.msg != QLatin1String("success"))
        return false;
    m_currencySymbol = response.data.currency.currency_symbol;
    siteConfigFetchedAt = now();
    return true;
}

void StoreHandler::requestSiteConfigStep(const LoadSteps &steps)
{
    // Shared by every account: sent without "Authorization".
    ApiClient::send(
        NetworkRequest::get(QUrl(API::Urls::commonSiteConfig)), this,
        [this, steps](const NetworkResult &result) {
            if (!isCurrent(steps.context))
                return;
            if (!result.ok()) {
                failLoadStep(steps, result.error->userMessage());
                return;
            }
            const QJsonObject reply = result.json().object();
            if (!acceptSiteConfig(reply)) {
                failLoadStep(steps, orFallback(API::SiteConfigResponse::fromJson(reply).msg, siteConfigFailed));
                return;
            }
            emit siteConfigChanged();
            finishLoadStep(steps);
        },
        [this, context = steps.context] { return isCurrent(context); });
}

bool StoreHandler::loadSiteConfig(bool force)
{
    if (!force && isFreshTimestamp(siteConfigFetchedAt, siteConfigMaxAgeMs))
        return true;
    setLoading(true);
    try {
        const QJsonObject reply =
            ApiClient::sendBlocking(NetworkRequest::get(QUrl(API::Urls::commonSiteConfig))).json().object();
        if (acceptSiteConfig(reply)) {
            setLoading(false);
            emit siteConfigChanged();
            emit storeDataChanged();
            return true;
        }
        setLoading(false);
        emit operationFailed(orFallback(API::SiteConfigResponse::fromJson(reply).msg, siteConfigFailed));
        return false;
    } catch (const NetworkError &error) {
        setLoading(false);
        reportNetworkError(error);
        return false;
    }
}

void StoreHandler::storePaymentMethods(const std::vector<API::PaymentMethod> &methods)
{
    StorePaymentMethods::Partition partition = StorePaymentMethods::partition(methods);
    paymentMethods = std::move(partition.listed);
    balancePaymentMethodId = partition.balanceMethodId;
    paymentMethodIds.clear();
    for (const API::PaymentMethod &method : paymentMethods)
        paymentMethodIds.push_back(method.id);
    paymentMethodsFetchedAt = now();
    paymentMethodsOwner = auth.userEmail();
}

void StoreHandler::requestPaymentMethodsStep(const LoadSteps &steps, const QString &token, bool recoveryAllowed)
{
    if (!isCurrent(steps.context))
        return;
    ApiClient::send(
        authorized(NetworkRequest::get(QUrl(API::Urls::publicPortalPaymentMethod)), token), this,
        [this, steps, token, recoveryAllowed](const NetworkResult &result) {
            onPaymentMethodsStepReply(steps, token, recoveryAllowed, result);
        },
        [this, context = steps.context] { return isCurrent(context); });
}

void StoreHandler::onPaymentMethodsStepReply(const LoadSteps &steps, const QString &token, bool recoveryAllowed,
                                             const NetworkResult &result)
{
    if (!isCurrent(steps.context))
        return;
    const auto recover = [this, steps, token] {
        recoverAfterAuthRejection(
            token, [this, context = steps.context] { return isCurrent(context); },
            [this, steps] { requestPaymentMethodsStep(steps, auth.authToken(), false); },
            [this, steps](const QString &error) { failLoadStep(steps, error); });
    };
    if (!result.ok()) {
        const NetworkError &error = *result.error;
        if (error.isAuthError() && recoveryAllowed)
            recover();
        else
            failLoadStep(steps, error.isAuthError() ? sessionVerificationUnavailable : error.userMessage());
        return;
    }
    const QJsonObject reply = result.json().object();
    if (AuthReply::isApiSuccess(reply)) {
        storePaymentMethods(API::PaymentMethodListResponse::fromJson(reply).data.list);
        emit paymentMethodsChanged();
        finishLoadStep(steps);
        return;
    }
    if (AuthReply::isAuthRejectedResponse(reply)) {
        if (recoveryAllowed)
            recover();
        else
            failLoadStep(steps, sessionVerificationUnavailable);
        return;
    }
    failLoadStep(steps, backendMessageOr(reply, paymentMethodsFailed));
}

bool StoreHandler::loadPaymentMethods(bool force)
{
    if (!auth.isLoggedIn()) {
        emit operationFailed(notLoggedIn);
        return false;
    }
    if (!force && isFreshTimestamp(paymentMethodsFetchedAt, paymentMethodsMaxAgeMs)
        && paymentMethodsOwner == auth.userEmail())
        return true;
    const quint64 session = auth.sessionGeneration();
    setLoading(true);
    const QUrl url(API::Urls::publicPortalPaymentMethod);
    try {
        const QString token = auth.authToken();
        QJsonObject reply = ApiClient::sendBlocking(authorized(NetworkRequest::get(url), token)).json().object();
        if (!isSessionCurrent(session))
            return false;
        if (!AuthReply::isApiSuccess(reply) && AuthReply::isAuthRejectedResponse(reply)) {
            const bool recovered = auth.recoverFromAuthFailure(token);
            if (!isSessionCurrent(session))
                return false;
            if (!recovered) {
                setLoading(false);
                emit operationFailed(auth.authRecoveryError());
                return false;
            }
            if (!auth.authToken().isEmpty())
                reply = ApiClient::sendBlocking(authorized(NetworkRequest::get(url))).json().object();
        }
        if (!isSessionCurrent(session))
            return false;
        if (AuthReply::isApiSuccess(reply)) {
            storePaymentMethods(API::PaymentMethodListResponse::fromJson(reply).data.list);
            setLoading(false);
            if (isSessionCurrent(session))
                emit paymentMethodsChanged();
            if (isSessionCurrent(session))
                emit storeDataChanged();
            return true;
        }
        setLoading(false);
        emit operationFailed(AuthReply::isAuthRejectedResponse(reply) ? sessionVerificationUnavailable
                                                                      : backendMessageOr(reply, paymentMethodsFailed));
        return false;
    } catch (const NetworkError &error) {
        if (isSessionCurrent(session)) {
            setLoading(false);
            reportNetworkError(error);
        }
        return false;
    }
}

QStringList StoreHandler::paymentMethodNames() const
{
    const QString language = currentLanguageCode();
    QStringList names;
    for (const API::PaymentMethod &method : paymentMethods)
        names << StorePaymentMethods::displayName(method.name, language);
    return names;
}

QVariantMap StoreHandler::getPaymentMethod(int index) const
{
    if (index < 0 || index >= int(paymentMethods.size()))
        return {};
    return StorePaymentMethods::toVariantMap(paymentMethods[std::size_t(index)]);
}
