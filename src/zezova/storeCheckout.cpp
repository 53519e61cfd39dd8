/*
 * Obtains quotes, places orders and starts their payment through blocking panel requests. The
 * session or the plan data can change during such a wait, so each call notes the session
 * generation first and tests it before it reports, stores or emits something. Quotes and plan
 * orders enter through runPlanCall(), which guards against re-entry and checks the plan, and send
 * through sendInSession(); both kinds of order end in finishOrder(). Failures reach the user
 * through the host, and helpers that return false or nothing have already reported what there was
 * to report.
 */
#include "zezova/storeCheckout.h"

#include "api/createOrderResponse.h"
#include "api/jsonRead.h"
#include "api/orderCheckoutResponse.h"
#include "api/preOrderResponse.h"
#include "api/urls.h"
#include "logger/logger.h"
#include "network/apiClient.h"
#include "network/networkError.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "network/remoteConfig.h"
#include "zezova/authHandler.h"
#include "zezova/authReply.h"
#include "zezova/purchaseEligibility.h"
#include "zezova/storeFreshness.h"
#include "zezova/storeOrderRequests.h"
#include "zezova/storePlans.h"
#include "zezova/storeTexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <optional>

using namespace StoreTexts;

namespace {

// A whole number of hundredths within the range the store can hold exactly.
bool isMoneyAmount(const QJsonValue &value)
{
    if (!API::isExactInteger(value))
        return false;
    const double amount = value.toDouble();
    return amount >= 0 && amount <= double(StorePlans::maxMoneyCents);
}

// Holds a busy flag for the length of one call; a call that finds it set does nothing.
class BusyFlag
{
public:
    // entered is taken from the flag before the body sets it, so it is true only for the call that
    // found the flag clear.
    explicit BusyFlag(bool &flag)
        : entered(!flag)
        , flag(flag)
    {
        flag = true;
    }
    ~BusyFlag()
    {
        // A call that was turned away must leave the flag alone, or it would open the door while
        // the first call is still waiting.
        if (entered)
            flag = false;
    }
    // A copy would clear the flag at its own end, before the original is done.
    BusyFlag(const BusyFlag &) = delete;
    BusyFlag &operator=(const BusyFlag &) = delete;

    const bool entered;

private:
    bool &flag;
};

NetworkRequest jsonPost(const QString &url, const QByteArray &body)
{
    return NetworkRequest::post(QUrl(url)).setJsonBody(body);
}

} // namespace

StoreCheckout::StoreCheckout(AuthHandler &auth, PurchaseEligibility &eligibility, Host &host, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_eligibility(eligibility)
    , m_host(host)
{
}

// The login is tested as well as the generation, so a matching number alone does not pass for a
// signed-in session.
bool StoreCheckout::isSessionCurrent(quint64 sessionGeneration) const
{
    return m_auth.sessionGeneration() == sessionGeneration && m_auth.isLoggedIn();
}

// ---- Quotes and orders -----------------------------------------------------------------------

template <typename Call>
bool StoreCheckout::runPlanCall(bool &inFlight, int planId, int quantity, Call call)
{
    // The caller chooses the flag: quotes and orders have one each, so a quote may run during an
    // order but not during another quote. The flag is held until the call returns, whichever way
    // it ends.
    const BusyFlag busy(inFlight);
    if (!busy.entered)
        return false;
    if (!m_auth.isLoggedIn()) {
        m_host.reportFailure(notLoggedIn);
        return false;
    }
    if (!validatePurchase(planId, quantity))
        return false;
    // Taken before the first wait; planStillAsChosen() compares the plan with it afterwards.
    const QVariantMap planBefore = m_eligibility.planSnapshot(planId);
    const quint64 session = m_auth.sessionGeneration();
    // From here on the call is responsible for lowering the loading state again.
    m_host.setLoading(true);
    return call(planBefore, session);
}

// Run after a wait and before its result is used. A session that has gone ends the call silently,
// while a changed or no longer allowed plan is reported and the loading state lowered.
bool StoreCheckout::planStillAsChosen(int planId, int quantity, const QVariantMap &planBefore, quint64 session)
{
    if (!isSessionCurrent(session))
        return false;
    // Compares the plan's whole snapshot, so a plan that still exists but differs in one value is
    // refused too: the user chose it as it was shown before.
    if (m_eligibility.planSnapshot(planId) != planBefore) {
        failAfterRequest(session, planUnavailable);
        return false;
    }
    // validatePurchase() has reported the failure itself, so only the loading state is left to
    // lower.
    if (!validatePurchase(planId, quantity)) {
        if (isSessionCurrent(session))
            m_host.setLoading(false);
        return false;
    }
    return true;
}

// Returns nothing in two cases: the request failed and was reported, or the session changed and
// the reply is dropped. Callers therefore just return false without a message of their own.
std::optional<QJsonObject> StoreCheckout::sendInSession(const NetworkRequest &request, quint64 session)
{
    try {
        QJsonObject reply =
            ApiClient::sendBlocking(StoreOrderRequests::authorized(request, m_auth.authToken())).json().object();
        if (!isSessionCurrent(session))
            return std::nullopt;
        return reply;
    } catch (const NetworkError &error) {
        failAfterNetworkError(session, error);
        return std::nullopt;
    }
}

void StoreCheckout::failAfterRequest(quint64 session, const QString &error)
{
    m_host.setLoading(false);
    // Tested after setLoading(), which runs the host's code and may itself change the session.
    if (isSessionCurrent(session))
        m_host.reportFailure(error);
}

void StoreCheckout::failAfterNetworkError(quint64 session, const NetworkError &error)
{
    // A failed request of a session that has gone is not reported, and the loading state is not
    // touched.
    if (!isSessionCurrent(session))
        return;
    m_host.setLoading(false);
    if (isSessionCurrent(session))
        m_host.reportNetworkError(error);
}

bool StoreCheckout::validatePurchase(int planId, int quantity)
{
    // Comes first because the plan check relies on the subscriptions in this snapshot; with an
    // outdated one its answer would mean nothing.
    if (!m_eligibility.snapshotCurrent()) {
        m_host.reportFailure(planVerificationRequired);
        return false;
    }
    if (!m_eligibility.supportsPlanQuantity(planId, quantity)) {
        m_host.reportFailure(planUnavailable);
        return false;
    }
    return true;
}

// Reads the user's subscriptions afresh and decides between purchase and renewal. True with
// userSubscribeId 0 means a new purchase, true with 1 or more the subscription to renew. On false
// the failure has been reported if the session is still current, but the loading state is left to
// the caller.
bool StoreCheckout::verifyUserSubscriptions(int planId, qint64 &userSubscribeId)
{
    userSubscribeId = 0;
    const quint64 session = m_auth.sessionGeneration();
    try {
        const NetworkRequest request = StoreOrderRequests::authorized(
            NetworkRequest::get(QUrl(API::Urls::publicUserSubscribe)), m_auth.authToken());
        const QJsonDocument document = ApiClient::sendBlocking(request).json();
        if (!isSessionCurrent(session))
            return false;
        const QJsonObject reply = document.object();
        // An unreadable list is a failure and not an empty list, which would pass for a user
        // without a paid plan.
        if (!document.isObject() || !AuthReply::isApiSuccess(reply) || !API::isValidUserSubscribeListResponse(reply)) {
            m_host.reportFailure(planVerificationRequired);
            return false;
        }
        m_eligibility.takeSnapshot(API::UserSubscribeItem::listFromJson(
            reply.value(QLatin1String("data")).toObject().value(QLatin1String("list")).toArray()));
        // Taking the snapshot may set off other code, so the session is tested again before
        // deciding.
        if (!isSessionCurrent(session))
            return false;
        if (planId <= 0) {
            m_host.reportFailure(planRestricted);
            return false;
        }
        // One moment for both tests below, so a subscription that runs out in between is not
        // active for one and expired for the other.
        const qint64 at = StoreFreshness::now();
        // A holder of a paid plan may only renew what they hold.
        const QSet<int> held = StorePlans::activePaidPlanIds(m_eligibility.snapshot(), at);
        // With plan 3 held, plan 3 passes and plan 5 is refused; with no paid plan held, either
        // may be bought.
        if (!held.isEmpty() && !held.contains(planId)) {
            m_host.reportFailure(planRestricted);
            return false;
        }
        // The subscription to renew: the first active one of this plan, else the first one at all.
        const API::UserSubscribeItem *firstOfPlan = nullptr;
        // If subscriptions 11 and 12 both belong to the plan and only 12 is active, 12 is chosen
        // despite its later place. If neither is active, 11 is. Entries with an id below 1,
        // another tier or a status outside 0 to 3 are passed over.
        for (const API::UserSubscribeItem &item : m_eligibility.snapshot()) {
            if (item.subscribe_id != planId || item.id < 1 || item.tier() != API::SubscribeTier::Vip
                || item.status < 0 || item.status > 3)
                continue;
            if (item.isActiveVip(at)) {
                userSubscribeId = item.id;
                return true;
            }
            if (!firstOfPlan)
                firstOfPlan = &item;
        }
        if (firstOfPlan)
            userSubscribeId = firstOfPlan->id;
        // Without a match userSubscribeId is still 0, and createOrder() places a new purchase.
        return true;
    } catch (const NetworkError &error) {
        if (isSessionCurrent(session))
            m_host.reportNetworkError(error);
        return false;
    }
}

// Asks the panel for the price of a choice and keeps it as m_quote. The plan is compared again
// after the reply, since a quote for a plan that changed meanwhile would show an outdated price.
bool StoreCheckout::preCreateOrder(int subscribeId, int quantity, int paymentId, const QString &coupon)
{
    return runPlanCall(m_quoteInFlight, subscribeId, quantity, [&](const QVariantMap &before, quint64 session) {
        const std::optional<QJsonObject> reply = sendInSession(
            jsonPost(API::Urls::publicOrderPre,
                     StoreOrderRequests::planOrderBody(subscribeId, quantity, paymentId, coupon)),
            session);
        if (!reply || !planStillAsChosen(subscribeId, quantity, before, session))
            return false;
        const API::PreOrderResponse response = API::PreOrderResponse::fromJson(*reply);
        if (response.msg != QLatin1String("success")) {
            failAfterRequest(session, orFallback(response.msg, calculateOrderFailed));
            return false;
        }
        const QJsonObject data = reply->value(QLatin1String("data")).toObject();
        // Each amount is checked in the raw reply before the parsed quote is kept. One missing,
        // negative, fractional or too large value refuses the whole quote.
        for (const QLatin1String key : {QLatin1String("price"), QLatin1String("amount"), QLatin1String("coupon_discount")}) {
            if (isMoneyAmount(data.value(key)))
                continue;
            Logger() << "[Store][Checkout]: rejected invalid quote field" << QString(key);
            failAfterRequest(session, calculateOrderFailed);
            return false;
        }
        // Replaced only after every check, so a refused quote leaves the previous one in place.
        m_quote = response.data;
        if (!isSessionCurrent(session))
            return false;
        m_host.setLoading(false);
        if (isSessionCurrent(session))
            emit quoteChanged();
        return true;
    });
}

// Two requests in a row: the first re-reads the subscriptions, the second places the order. The
// choice is checked after the first, while nothing has been ordered yet.
bool StoreCheckout::createOrder(int subscribeId, int quantity, int paymentId, const QString &coupon)
{
    return runPlanCall(m_orderInFlight, subscribeId, quantity, [&](const QVariantMap &before, quint64 session) {
        qint64 userSubscribeId = 0;
        if (!verifyUserSubscriptions(subscribeId, userSubscribeId)) {
            if (isSessionCurrent(session))
                m_host.setLoading(false);
            return false;
        }
        // The re-read, or a catalogue reply meanwhile, may have changed what the user chose.
        if (!planStillAsChosen(subscribeId, quantity, before, session))
            return false;
        // A renewal names the user's subscription and a purchase names the plan. The two ids are
        // different numbers and must not be swapped.
        const NetworkRequest request =
            userSubscribeId >= 1
                ? jsonPost(API::Urls::publicOrderRenewal,
                           StoreOrderRequests::renewalOrderBody(userSubscribeId, quantity, paymentId, coupon))
                : jsonPost(API::Urls::publicOrderPurchase,
                           StoreOrderRequests::planOrderBody(subscribeId, quantity, paymentId, coupon));
        const std::optional<QJsonObject> reply = sendInSession(request, session);
        return reply && finishOrder(*reply, session, true);
    });
}

// Has no plan or quantity to verify and so bypasses runPlanCall(), but takes the same flag as
// createOrder(): only one of the two can be running.
bool StoreCheckout::createResetTrafficOrder(qlonglong userSubscribeId, int paymentId)
{
    const BusyFlag busy(m_orderInFlight);
    if (!busy.entered)
        return false;
    if (!m_auth.isLoggedIn()) {
        m_host.reportFailure(notLoggedIn);
        return false;
    }
    if (userSubscribeId <= 0 || paymentId <= 0) {
        m_host.reportFailure(createOrderFailed);
        return false;
    }
    const quint64 session = m_auth.sessionGeneration();
    m_host.setLoading(true);
    const std::optional<QJsonObject> reply = sendInSession(
        jsonPost(API::Urls::publicOrderReset, StoreOrderRequests::resetTrafficOrderBody(userSubscribeId, paymentId)),
        session);
    // Passes false, so unlike a purchase or renewal this order does not mark the store data stale.
    return reply && finishOrder(*reply, session, false);
}

// Lowers the loading state on every path, then either reports why there is no order or announces
// its number.
bool StoreCheckout::finishOrder(const QJsonObject &reply, quint64 session, bool marksStoreDataStale)
{
    const API::CreateOrderResponse response = API::CreateOrderResponse::fromJson(reply);
    m_host.setLoading(false);
    const bool success = response.msg == QLatin1String("success");
    // A "success" without an order number leaves nothing to pay: that is a failure.
    if (!success || response.data.order_no.isEmpty()) {
        if (success)
            Logger() << "[Store][Order]: order reply carried no order number";
        // With a success that lacks the number, the reply's own text would be "success", so the
        // general failure text is shown instead.
        if (isSessionCurrent(session))
            m_host.reportFailure(success ? createOrderFailed : orFallback(response.msg, createOrderFailed));
        return false;
    }
    if (!isSessionCurrent(session))
        return false;
    if (marksStoreDataStale) {
        // Comes before the signal, so that receivers of orderCreated already find the data marked.
        m_host.markStoreDataStale();
    }
    if (isSessionCurrent(session))
        emit orderCreated(response.data.order_no);
    return true;
}

// ---- Checkout and order status ---------------------------------------------------------------

QString StoreCheckout::checkoutReturnUrl() const
{
    // The source is optional; when none is set, an empty string is passed beside the configured
    // return address.
    return StoreOrderRequests::checkoutReturnUrl(m_updateUrlSource ? m_updateUrlSource() : QString(),
                                                 RemoteConfig::instance().paymentReturnUrl());
}

// Has three outcomes after a successful reply: a link to pay with gives checkoutReady, a payment
// from the balance gives balanceCheckoutCompleted, and neither of them is a failure.
bool StoreCheckout::checkoutOrder(const QString &orderNo, const QString &device)
{
    if (!m_auth.isLoggedIn()) {
        m_host.reportFailure(notLoggedIn);
        return false;
    }
    const quint64 session = m_auth.sessionGeneration();
    m_host.setLoading(true);
    const std::optional<QJsonObject> reply = sendInSession(
        jsonPost(API::Urls::publicPortalOrderCheckout,
                 StoreOrderRequests::checkoutBody(orderNo, checkoutReturnUrl(), device)),
        session);
    if (!reply)
        return false;
    const API::OrderCheckoutResponse response = API::OrderCheckoutResponse::fromJson(*reply);
    if (response.msg != QLatin1String("success")) {
        failAfterRequest(session, orFallback(response.msg, checkoutFailed));
        return false;
    }
    m_host.setLoading(false);
    if (!isSessionCurrent(session))
        return false;
    const StoreOrderRequests::CheckoutLinks links = StoreOrderRequests::checkoutLinks(response.data);
    // Only logged here, as another link of the same reply may still be usable. If none is left,
    // the tests below decide.
    if (links.refusedLink)
        Logger() << "[Store][Checkout]: dropped a payment link that is not an http or https address";
    // Tested before the balance type, so a reply that has both a link and the type "balance" is
    // handled as a payment still to be made.
    if (!links.isEmpty()) {
        emit checkoutReady(links.checkoutUrl, response.data.type, links.payUrl, links.qrCode, links.urlScheme);
        return true;
    }
    // The balance has been charged: a link the program will not open leaves nothing to pay.
    if (response.data.type == QLatin1String("balance")) {
        emit balanceCheckoutCompleted(orderNo);
        return true;
    }
    // The request succeeded, but without a link or a balance payment the user has no way to go on.
    m_host.reportFailure(noCheckoutUrl);
    return false;
}
