#include "zezova/storeHandler.h"

#include "api/paymentMethodListResponse.h"
#include "api/siteConfigResponse.h"
#include "api/urls.h"
#include "logger/logger.h"
#include "foundation/appSettings.h"
#include "network/apiClient.h"
#include "network/elapsedClock.h"
#include "network/networkError.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "zezova/authHandler.h"
#include "zezova/authReply.h"
#include "zezova/storeFreshness.h"
#include "zezova/storeOrderRequests.h"
#include "zezova/storePaymentMethods.h"
#include "zezova/storeTexts.h"
#include "zezova/subscribeHandler.h"

#include <QEventLoop>
#include <QPointer>
#include <QUrl>

using namespace StoreTexts;

StoreHandler &StoreHandler::instance()
{
    static StoreHandler handler(AuthHandler::instance(), SubscribeHandler::instance());
    return handler;
}

StoreHandler::StoreHandler(AuthHandler &auth, SubscribeHandler &subscriptions, QObject *parent)
    : QObject(parent)
    , auth(auth)
    , subscribe(subscriptions)
{
    connect(&eligibility, &PurchaseEligibility::changed, this, &StoreHandler::purchaseEligibilityChanged);
    connect(&eligibility, &PurchaseEligibility::plansChanged, this, &StoreHandler::subscriptionsChanged);
    connect(&checkout, &StoreCheckout::quoteChanged, this, &StoreHandler::preOrderChanged);
    connect(&checkout, &StoreCheckout::orderCreated, this, &StoreHandler::orderCreated);
    connect(&checkout, &StoreCheckout::checkoutReady, this, &StoreHandler::checkoutReady);
    connect(&checkout, &StoreCheckout::balanceCheckoutCompleted, this, &StoreHandler::balanceCheckoutCompleted);
    connect(&orderStatus, &OrderStatusPoll::updated, this, &StoreHandler::orderStatusUpdated);
    connect(&orderStatus, &OrderStatusPoll::failed, this, &StoreHandler::orderStatusFailed);
    connect(&auth, &AuthHandler::isLoggedInChanged, this, &StoreHandler::resetSessionState);
    connect(&auth, &AuthHandler::sessionGenerationChanged, this, &StoreHandler::resetSessionState);
    connect(&subscribe, &SubscribeHandler::connectionValidationSnapshotUpdated, this,
            &StoreHandler::handleConnectionValidationSnapshotUpdated);
    // A snapshot the subscription holder already has is taken over at once.
    handleConnectionValidationSnapshotUpdated();
}

StoreHandler::~StoreHandler() = default;

void StoreHandler::setUpdateUrlSource(std::function<QString()> source)
{
    checkout.setUpdateUrlSource(std::move(source));
}

qint64 StoreHandler::now()
{
    return StoreFreshness::now();
}

bool StoreHandler::isFreshTimestamp(qint64 timestamp, qint64 maxAgeMs)
{
    return StoreFreshness::isFresh(timestamp, maxAgeMs);
}

// ---- Request guards --------------------------------------------------------------------------

StoreHandler::RequestContext StoreHandler::captureContext() const
{
    return RequestContext{loadGeneration, auth.sessionGeneration()};
}

bool StoreHandler::isCurrent(const RequestContext &context) const
{
    return context.loadGeneration == loadGeneration && isSessionCurrent(context.sessionGeneration);
}

bool StoreHandler::isSessionCurrent(quint64 sessionGeneration) const
{
    return auth.sessionGeneration() == sessionGeneration && auth.isLoggedIn();
}

bool StoreHandler::loadIsCurrent(int forLoadGeneration, quint64 sessionGeneration) const
{
    return isCurrent(RequestContext{forLoadGeneration, sessionGeneration});
}

NetworkRequest StoreHandler::authorized(NetworkRequest request, const QString &token) const
{
    return StoreOrderRequests::authorized(std::move(request), token);
}

NetworkRequest StoreHandler::authorized(NetworkRequest request) const
{
    return authorized(std::move(request), auth.authToken());
}

// ---- Loading ---------------------------------------------------------------------------------

bool StoreHandler::fetchSiteConfig()
{
    return loadSiteConfig(false);
}

bool StoreHandler::fetchSubscriptions()
{
    return fetchSubscriptions(false);
}

bool StoreHandler::fetchPaymentMethods()
{
    return loadPaymentMethods(false);
}

bool StoreHandler::ensureSiteConfig()
{
    return loadSiteConfig(false);
}

bool StoreHandler::ensureStoreData()
{
    return loadStoreData(false);
}

bool StoreHandler::refreshStoreData()
{
    return loadStoreData(true);
}

bool StoreHandler::loadStoreData(bool force)
{
    if (!auth.isLoggedIn()) {
        emit operationFailed(notLoggedIn);
        return false;
    }
    if (loadInFlight)
        return true;
    const QString user = auth.userEmail();
    const bool needSiteConfig = force || !isFreshTimestamp(siteConfigFetchedAt, siteConfigMaxAgeMs);
    const bool needCatalog = force || !catalogue.freshFor(user);
    const bool needPaymentMethods =
        force || !isFreshTimestamp(paymentMethodsFetchedAt, paymentMethodsMaxAgeMs) || paymentMethodsOwner != user;
    if (!needSiteConfig && !needCatalog && !needPaymentMethods) {
        emit storeDataChanged();
        return true;
    }
    if (catalogue.blocked()) {
        emit operationFailed(catalogue.blockedText());
        return false;
    }

    ++loadGeneration;
    const LoadSteps steps{captureContext(),
                          std::make_shared<int>(int(needSiteConfig) + int(needCatalog) + int(needPaymentMethods))};
    loadInFlight = true;
    setLoading(true);
    if (needSiteConfig)
        requestSiteConfigStep(steps);
    if (needCatalog) {
        catalogue.fetch(steps.context.loadGeneration, steps.context.sessionGeneration,
                        [this, steps](bool ok, const QString &error) {
                            if (ok)
                                finishLoadStep(steps);
                            else
                                failLoadStep(steps, error);
                        });
    }
    if (needPaymentMethods)
        requestPaymentMethodsStep(steps, auth.authToken(), true);
    return true;
}

void StoreHandler::finishLoadStep(const LoadSteps &steps)
{
    if (--*steps.remaining > 0)
        return;
    if (!isCurrent(steps.context))
        return;
    loadInFlight = false;
    setLoading(false);
    if (isCurrent(steps.context))
        emit storeDataChanged();
}

void StoreHandler::failLoadStep(const LoadSteps &steps, const QString &error)
{
    if (isCurrent(steps.context))
        emit operationFailed(error);
    finishLoadStep(steps);
}

bool StoreHandler::fetchSubscriptions(bool force)
{
    if (!auth.isLoggedIn()) {
        emit operationFailed(notLoggedIn);
        return false;
    }
    if (!force && catalogue.freshFor(auth.userEmail()))
        return true;
    if (loadInFlight)
        return false;
    if (catalogue.blocked()) {
        emit operationFailed(catalogue.blockedText());
        return false;
    }

    ++loadGeneration;
    const RequestContext context = captureContext();
    loadInFlight = true;

    // What the completion reports; shared, so a completion that outlives this call writes nowhere
    // it should not (it cannot run then anyway: the fetch has been abandoned).
    struct Outcome
    {
        bool completed = false;
        bool ok = false;
    };
    const auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    const QPointer<QEventLoop> waiting(&loop);
    connect(&auth, &AuthHandler::sessionGenerationChanged, &loop, &QEventLoop::quit);
    connect(&auth, &AuthHandler::isLoggedInChanged, &loop, &QEventLoop::quit);
    connect(this, &StoreHandler::isLoadingChanged, &loop, [this, context, &loop] {
        if (!isCurrent(context) || !loadInFlight)
            loop.quit();
    });

    setLoading(true);
    if (!isCurrent(context))
        return false;
    catalogue.fetch(context.loadGeneration, context.sessionGeneration,
                    [this, outcome, waiting](bool ok, const QString &error) {
                        outcome->completed = true;
                        outcome->ok = ok;
                        if (!ok)
                            emit operationFailed(error);
                        if (waiting)
                            waiting->quit();
                    });
    if (!outcome->completed && isCurrent(context))
        loop.exec();

    if (!isCurrent(context))
        return false;
    if (!outcome->completed) {
        ++loadGeneration;
        loadInFlight = false;
        setLoading(false);
        return false;
    }
    loadInFlight = false;
    setLoading(false);
    if (!isCurrent(context))
        return false;
    emit storeDataChanged();
    return outcome->ok && isCurrent(context);
}

void StoreHandler::setLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    emit isLoadingChanged();
}

void StoreHandler::reportNetworkError(const NetworkError &error)
{
    if (error.isAuthError() && auth.isLoggedIn())
        emit operationFailed(sessionVerificationUnavailable);
    else
        emit operationFailed(error.userMessage());
}

void StoreHandler::recoverAfterAuthRejection(const QString &rejectedToken, std::function<bool()> wanted,
                                             std::function<void()> retry, std::function<void(const QString &)> fail)
{
    const bool recovered = auth.recoverFromAuthFailure(rejectedToken);
    if (!wanted())
        return;
    auto finish = [this, wanted, retry, fail](bool ok) {
        if (!wanted())
            return;
        if (ok && auth.isLoggedIn() && !auth.authToken().isEmpty())
            retry();
        else
            fail(auth.authRecoveryError());
    };
    // A recovery further up the stack is still signing in again: retry once it has ended.
    if (auth.isRecoveringSession()) {
        connect(&auth, &AuthHandler::authRecoveryFinished, this, finish, Qt::SingleShotConnection);
        return;
    }
    finish(recovered);
}

// ---- Site configuration and payment methods --------------------------------------------------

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

// ---- The catalogue, the plan list and purchase eligibility -----------------------------------

void StoreHandler::catalogueAccepted()
{
    eligibility.catalogueReplaced();
    eligibility.update(true);
}

QStringList StoreHandler::subscriptionNames() const
{
    return eligibility.planNames();
}

bool StoreHandler::hasActivePaidSubscription() const
{
    return eligibility.hasActivePaidSubscription();
}

QVariantMap StoreHandler::getSubscription(int index) const
{
    return eligibility.planAt(index);
}

QVariantList StoreHandler::purchasablePlans() const
{
    return eligibility.purchasablePlans();
}

bool StoreHandler::canPurchasePlan(int id) const
{
    return eligibility.canPurchasePlan(id);
}

bool StoreHandler::supportsPlanQuantity(int id, int quantity) const
{
    return eligibility.supportsPlanQuantity(id, quantity);
}

void StoreHandler::handleConnectionValidationSnapshotUpdated()
{
    if (auth.isLoggedIn() && subscribe.hasConnectionValidationSnapshot())
        eligibility.takeSnapshot(subscribe.connectionValidationSnapshot());
    else
        eligibility.dropSnapshot();
}

void StoreHandler::resetSessionState()
{
    const bool heldQuote = checkout.hasQuote();
    const bool wasLoading = m_isLoading;
    const bool heldPaymentMethods = !paymentMethods.empty();

    const int generation = ++loadGeneration;
    const quint64 session = auth.sessionGeneration();

    m_isLoading = false;
    loadInFlight = false;
    catalogue.clear();
    eligibility.clear();
    paymentMethodsFetchedAt = 0;
    paymentMethodsOwner = QString();
    paymentMethods.clear();
    paymentMethodIds.clear();
    balancePaymentMethodId = 0;
    checkout.clearQuote();
    orderStatus.cancel();

    // A nested reset during one of the signals ends the sequence; a new session silences each.
    const auto stillThisReset = [this, generation] { return loadGeneration == generation; };
    const auto sameSession = [this, session] { return auth.sessionGeneration() == session; };
    if (heldPaymentMethods && stillThisReset() && sameSession())
        emit paymentMethodsChanged();
    if (heldQuote && stillThisReset() && sameSession())
        emit preOrderChanged();
    if (wasLoading && stillThisReset() && sameSession())
        emit isLoadingChanged();
    if (!stillThisReset())
        return;
    if (sameSession())
        eligibility.update(true);
    if (stillThisReset() && sameSession())
        emit storeDataChanged();
}

// ---- Quotes, orders, checkout and order status -----------------------------------------------

bool StoreHandler::preCreateOrder(int subscribeId, int quantity, int paymentId, QString coupon)
{
    return checkout.preCreateOrder(subscribeId, quantity, paymentId, coupon);
}

bool StoreHandler::createOrder(int subscribeId, int quantity, int paymentId, QString coupon)
{
    return checkout.createOrder(subscribeId, quantity, paymentId, coupon);
}

bool StoreHandler::createBalanceOrder(int subscribeId, int quantity)
{
    const quint64 session = auth.sessionGeneration();
    if (balancePaymentMethodId == 0 && !loadPaymentMethods(false))
        return false;
    if (!isSessionCurrent(session))
        return false;
    if (balancePaymentMethodId == 0) {
        emit operationFailed(balanceUnavailable);
        return false;
    }
    return createOrder(subscribeId, quantity, balancePaymentMethodId, QString());
}

bool StoreHandler::createResetTrafficOrder(qlonglong userSubscribeId, int paymentId)
{
    return checkout.createResetTrafficOrder(userSubscribeId, paymentId);
}

bool StoreHandler::checkoutOrder(QString orderNo, QString device)
{
    return checkout.checkoutOrder(orderNo, device);
}

void StoreHandler::markStoreDataStale()
{
    // The next ensureStoreData fetches the catalogue and the payment methods again.
    catalogue.markStale();
    paymentMethodsFetchedAt = 0;
    emit storeDataChanged();
}

bool StoreHandler::fetchOrderStatus(QString orderNo)
{
    return orderStatus.fetch(orderNo);
}

void StoreHandler::cancelOrderStatusPolling()
{
    orderStatus.cancel();
}
