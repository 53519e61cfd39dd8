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
#include "network/networkSeams.h"
#include "zezova/authHandler.h"
#include "zezova/authReply.h"
#include "zezova/storePaymentMethods.h"
#include "zezova/storeTexts.h"
#include "zezova/subscribeHandler.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

using namespace StoreTexts;

namespace {

const QString catalogLanguage = QStringLiteral("zh-CN");
const QString catalogTag = QStringLiteral("[Store][Catalog]: ");

QUrl catalogUrl()
{
    QUrl url(API::Urls::publicSubscribeList);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("language"), catalogLanguage);
    url.setQuery(query);
    return url;
}

} // namespace

// The state that the request, reply, recovery and failure paths of one catalogue fetch share.
struct StoreHandler::CatalogFetch
{
    bool completed = false;
    int loadGeneration = 0;
    quint64 sessionGeneration = 0;
    std::function<void(bool, QString)> completion;
};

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
    eligibilityTimer.setSingleShot(true);
    connect(&auth, &AuthHandler::isLoggedInChanged, this, &StoreHandler::resetSessionState);
    connect(&auth, &AuthHandler::sessionGenerationChanged, this, &StoreHandler::resetSessionState);
    connect(&subscribe, &SubscribeHandler::connectionValidationSnapshotUpdated, this,
            &StoreHandler::handleConnectionValidationSnapshotUpdated);
    connect(&eligibilityTimer, &QTimer::timeout, this, [this] { updatePurchaseEligibility(false); });
    // A snapshot the subscription holder already has is taken over at once.
    handleConnectionValidationSnapshotUpdated();
}

StoreHandler::~StoreHandler() = default;

void StoreHandler::setUpdateUrlSource(std::function<QString()> source)
{
    updateUrlSource = std::move(source);
}

qint64 StoreHandler::now()
{
    return NetworkSeams::currentMSecsSinceEpoch();
}

bool StoreHandler::isFreshTimestamp(qint64 timestamp, qint64 maxAgeMs)
{
    return timestamp > 0 && now() - timestamp < maxAgeMs;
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

bool StoreHandler::isSnapshotCurrent() const
{
    return hasSubscriptionSnapshot && auth.isLoggedIn() && snapshotSessionGeneration == auth.sessionGeneration();
}

NetworkRequest StoreHandler::authorized(NetworkRequest request, const QString &token) const
{
    // The panel takes the raw token, without a scheme word.
    request.setHeader("Authorization", token.toUtf8());
    return request;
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
    const bool needCatalog = force || !isFreshTimestamp(catalogFetchedAt, catalogMaxAgeMs) || catalogOwner != user;
    const bool needPaymentMethods =
        force || !isFreshTimestamp(paymentMethodsFetchedAt, paymentMethodsMaxAgeMs) || paymentMethodsOwner != user;
    if (!needSiteConfig && !needCatalog && !needPaymentMethods) {
        emit storeDataChanged();
        return true;
    }
    if (isCatalogBlocked()) {
        emit operationFailed(lastCatalogError);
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
        fetchCatalog(steps.context.loadGeneration, steps.context.sessionGeneration,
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
    if (!force && isFreshTimestamp(catalogFetchedAt, catalogMaxAgeMs) && catalogOwner == auth.userEmail())
        return true;
    if (loadInFlight)
        return false;
    if (isCatalogBlocked()) {
        emit operationFailed(lastCatalogError);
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
    fetchCatalog(context.loadGeneration, context.sessionGeneration,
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

// ---- The catalogue ---------------------------------------------------------------------------

bool StoreHandler::isCatalogBlocked() const
{
    return ElapsedClock::now() < catalogRetryAfter;
}

void StoreHandler::fetchCatalog(int forLoadGeneration, quint64 sessionGeneration,
                                std::function<void(bool, QString)> completion)
{
    const auto fetch = std::make_shared<CatalogFetch>();
    fetch->loadGeneration = forLoadGeneration;
    fetch->sessionGeneration = sessionGeneration;
    fetch->completion = std::move(completion);
    requestCatalog(fetch, true);
}

bool StoreHandler::isCurrent(const Fetch &fetch) const
{
    return !fetch->completed && fetch->loadGeneration == loadGeneration && isSessionCurrent(fetch->sessionGeneration);
}

void StoreHandler::requestCatalog(const Fetch &fetch, bool recoveryAllowed)
{
    if (!isCurrent(fetch))
        return;
    const QString token = auth.authToken();
    ApiClient::send(
        authorized(NetworkRequest::get(catalogUrl()), token), this,
        [this, fetch, token, recoveryAllowed](const NetworkResult &result) {
            onCatalogReply(fetch, token, recoveryAllowed, result);
        },
        [this, fetch] { return isCurrent(fetch); });
}

void StoreHandler::onCatalogReply(const Fetch &fetch, const QString &token, bool recoveryAllowed,
                                  const NetworkResult &result)
{
    if (!isCurrent(fetch))
        return;
    const auto recover = [this, fetch, token] {
        recoverAfterAuthRejection(
            token, [this, fetch] { return isCurrent(fetch); }, [this, fetch] { requestCatalog(fetch, false); },
            [this, fetch](const QString &error) {
                failCatalogFetch(fetch, error,
                                 {{QStringLiteral("error"), error}, {QStringLiteral("reason"), "auth_recovery_failed"}},
                                 0);
            });
    };
    if (!result.ok()) {
        const NetworkError &error = *result.error;
        if (error.isAuthError() && recoveryAllowed) {
            recover();
            return;
        }
        failCatalogFetch(fetch, error.isAuthError() ? sessionVerificationUnavailable : error.userMessage(),
                         error.toJson(), error.retryAfterSeconds());
        return;
    }
    const QJsonObject reply = result.json().object();
    QJsonObject diagnostic{{QStringLiteral("httpStatus"), result.httpStatus},
                           {QStringLiteral("requestId"), result.requestId}};
    if (AuthReply::isApiSuccess(reply)) {
        if (acceptCatalog(reply)) {
            catalogRetryAfter = ElapsedClock::now();
            lastCatalogError = QString();
            updatePurchaseEligibility(true);
            if (isCurrent(fetch)) {
                fetch->completed = true;
                fetch->completion(true, QString());
            }
            return;
        }
        diagnostic.insert(QStringLiteral("reason"), QStringLiteral("incomplete_catalog"));
        failCatalogFetch(fetch, catalogIncomplete, diagnostic, 0);
        return;
    }
    if (AuthReply::isAuthRejectedResponse(reply) && recoveryAllowed) {
        recover();
        return;
    }
    diagnostic.insert(QStringLiteral("backendCode"), reply.value(QLatin1String("code")));
    diagnostic.insert(QStringLiteral("reason"), QStringLiteral("catalog_rejected"));
    failCatalogFetch(fetch, backendMessageOr(reply, catalogIncomplete), diagnostic, 0);
}

void StoreHandler::failCatalogFetch(const Fetch &fetch, const QString &text, QJsonObject diagnostic,
                                    int retryAfterSeconds)
{
    if (!isCurrent(fetch))
        return;
    // The backend's own "code" 401 means too many requests here, not a rejected session.
    const bool rateLimited = diagnostic.value(QLatin1String("httpStatus")).toInt() == 429
        || diagnostic.value(QLatin1String("backendCode")).toInt() == 401;
    lastCatalogError = rateLimited ? tooManyRequests : catalogIncomplete;
    const qint64 blockMs = std::max(qint64(retryAfterSeconds) * 1000, minCatalogRetryMs);
    catalogRetryAfter = ElapsedClock::now() + blockMs;
    diagnostic.insert(QStringLiteral("event"), QStringLiteral("catalog_fetch_failed"));
    diagnostic.insert(QStringLiteral("language"), catalogLanguage);
    diagnostic.insert(QStringLiteral("retryAfterMs"), blockMs);
    Logger() << catalogTag << QString::fromUtf8(QJsonDocument(diagnostic).toJson(QJsonDocument::Compact));
    fetch->completed = true;
    fetch->completion(false, rateLimited ? tooManyRequests : text);
}

bool StoreHandler::acceptCatalog(const QJsonObject &reply)
{
    if (!API::isValidSubscribeListResponse(reply)) {
        Logger() << catalogTag << "rejected incomplete catalog; retained previous plans";
        return false;
    }
    catalogPlans = API::SubscribeItem::listFromJson(
        reply.value(QLatin1String("data")).toObject().value(QLatin1String("list")).toArray());
    snapshotNewerThanCatalog = false;
    catalogFetchedAt = now();
    catalogOwner = auth.userEmail();
    Logger() << catalogTag << "loaded plans=" << qint64(catalogPlans.size()) << " language=" << catalogLanguage;
    return true;
}
