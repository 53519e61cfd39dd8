#pragma once

#include "api/paymentMethod.h"
#include "api/preOrderResponse.h"
#include "api/subscribeItem.h"
#include "api/userSubscribeItem.h"
#include "zezova/orderStatusPoll.h"
#include "zezova/purchaseEligibility.h"
#include "zezova/storeCheckout.h"
#include "zezova/storeCatalogue.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AuthHandler;
class NetworkError;
class NetworkRequest;
class NetworkResult;
class SubscribeHandler;

// The store as the QML sees it (as "store"): the site configuration's currency symbol, the payment
// methods and the loads. The plan catalogue is the StoreCatalogue's, what the account may buy and
// the plan list shown the PurchaseEligibility's, the quotes, orders and checkout the
// StoreCheckout's, the status of the order being paid the OrderStatusPoll's.
//
// Every asynchronous request notes the load generation and the account's session generation; a
// reply, retry or step completion acts only while both are unchanged and the user is still
// signed in. Abandoning work means bumping the load generation, never cancelling a request. The
// blocking calls (quotes, orders, checkout, the single fetches) wait in nested event loops and
// re-check the session after every wait.
class StoreHandler : public QObject, private StoreCatalogue::Host, private StoreCheckout::Host
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QStringList subscriptionNames READ subscriptionNames NOTIFY subscriptionsChanged)
    Q_PROPERTY(QStringList paymentMethodNames READ paymentMethodNames NOTIFY paymentMethodsChanged)
    Q_PROPERTY(bool hasSiteConfig READ hasSiteConfig NOTIFY siteConfigChanged)
    Q_PROPERTY(bool hasStoreSubscriptions READ hasStoreSubscriptions NOTIFY subscriptionsChanged)
    Q_PROPERTY(bool hasPaymentMethods READ hasPaymentMethods NOTIFY paymentMethodsChanged)
    Q_PROPERTY(bool hasStoreData READ hasStoreData NOTIFY storeDataChanged)
    Q_PROPERTY(bool hasBalancePaymentMethod READ hasBalancePaymentMethod NOTIFY paymentMethodsChanged)
    Q_PROPERTY(double calculatedAmount READ calculatedAmount NOTIFY preOrderChanged)
    Q_PROPERTY(double calculatedPrice READ calculatedPrice NOTIFY preOrderChanged)
    Q_PROPERTY(double couponDiscount READ couponDiscount NOTIFY preOrderChanged)
    Q_PROPERTY(bool quoteTookCoupon READ quoteTookCoupon NOTIFY preOrderChanged)
    Q_PROPERTY(QString currencySymbol READ currencySymbol NOTIFY siteConfigChanged)
    Q_PROPERTY(int purchaseEligibilityRevision READ purchaseEligibilityRevision NOTIFY purchaseEligibilityChanged)
    Q_PROPERTY(bool hasPurchaseEligibility READ hasPurchaseEligibility NOTIFY purchaseEligibilityChanged)
    Q_PROPERTY(bool hasActivePaidSubscription READ hasActivePaidSubscription NOTIFY purchaseEligibilityChanged)

public:
    // Freshness windows of the held data.
    static constexpr qint64 siteConfigMaxAgeMs = 1800000;
    static constexpr qint64 catalogMaxAgeMs = StoreCatalogue::maxAgeMs;
    static constexpr qint64 paymentMethodsMaxAgeMs = 600000;
    // The shortest pause of loads after a failed catalogue request.
    static constexpr qint64 minCatalogRetryMs = StoreCatalogue::minRetryMs;

    static StoreHandler &instance();
    // The client uses instance(), bound to AuthHandler::instance() and SubscribeHandler::instance();
    // tests bind their own.
    StoreHandler(AuthHandler &auth, SubscribeHandler &subscriptions, QObject *parent = nullptr);
    ~StoreHandler() override;

    // Where the checkout's return address comes from first: the update page address of the
    // version check (start-up installs it; the version check lives above this library). Without
    // a source, or with an unusable address, the remote configuration's payment return address
    // is used.
    void setUpdateUrlSource(std::function<QString()> source);

    bool isLoading() const { return m_isLoading; }
    QStringList subscriptionNames() const;
    QStringList paymentMethodNames() const;
    bool hasSiteConfig() const { return siteConfigFetchedAt > 0; }
    bool hasStoreSubscriptions() const { return catalogue.loaded(); }
    bool hasPaymentMethods() const { return paymentMethodsFetchedAt > 0; }
    bool hasStoreData() const { return hasSiteConfig() && hasStoreSubscriptions() && hasPaymentMethods(); }
    bool hasBalancePaymentMethod() const { return balancePaymentMethodId != 0; }
    double calculatedAmount() const { return checkout.quote().amount / 100.0; }
    double calculatedPrice() const { return checkout.quote().price / 100.0; }
    double couponDiscount() const { return checkout.quote().coupon_discount / 100.0; }
    // The last quote names a coupon or gives a coupon discount: only then did it take the code
    // it was asked with (a refused code comes back as "" with no discount).
    bool quoteTookCoupon() const
    {
        return !checkout.quote().coupon.isEmpty() || checkout.quote().coupon_discount != 0;
    }
    QString currencySymbol() const { return m_currencySymbol; }
    int purchaseEligibilityRevision() const { return eligibility.revision(); }
    bool hasPurchaseEligibility() const { return eligibility.snapshotCurrent(); }
    bool hasActivePaidSubscription() const;

    // Wall-clock milliseconds since the epoch, as the store reads it (the network layer's clock seam).
    static qint64 now();
    // True when timestamp is set and younger than maxAgeMs.
    static bool isFreshTimestamp(qint64 timestamp, qint64 maxAgeMs);

public slots:
    bool fetchSiteConfig();
    bool fetchSubscriptions();
    bool fetchPaymentMethods();
    bool ensureSiteConfig();
    bool ensureStoreData();
    bool refreshStoreData();
    bool preCreateOrder(int subscribeId, int quantity, int paymentId, QString coupon = QString());
    bool createOrder(int subscribeId, int quantity, int paymentId, QString coupon = QString());
    bool createResetTrafficOrder(qlonglong userSubscribeId, int paymentId);
    bool createBalanceOrder(int subscribeId, int quantity);
    bool checkoutOrder(QString orderNo, QString device = QString());
    bool fetchOrderStatus(QString orderNo);
    void cancelOrderStatusPolling();
    QVariantMap getSubscription(int index) const;
    QVariantList purchasablePlans() const;
    bool canPurchasePlan(int id) const;
    bool supportsPlanQuantity(int id, int quantity) const;
    QVariantMap getPaymentMethod(int index) const;

signals:
    void isLoadingChanged();
    void siteConfigChanged();
    void subscriptionsChanged();
    void paymentMethodsChanged();
    void storeDataChanged();
    void preOrderChanged();
    void purchaseEligibilityChanged();
    void orderCreated(QString orderNo);
    void checkoutReady(QString checkoutUrl, QString checkoutType, QString payUrl, QString qrCode, QString urlScheme);
    void balanceCheckoutCompleted(QString orderNo);
    void orderStatusUpdated(QString orderNo, int status);
    void orderStatusFailed(QString orderNo, QString error);
    void operationFailed(QString error);

private:
    // The generations a request was started under.
    struct RequestContext
    {
        int loadGeneration = 0;
        quint64 sessionGeneration = 0;
    };
    // One loadStoreData run: its context and the steps not finished yet.
    struct LoadSteps
    {
        RequestContext context;
        std::shared_ptr<int> remaining;
    };

    // Request guards.
    RequestContext captureContext() const;
    bool isCurrent(const RequestContext &context) const;
    bool isSessionCurrent(quint64 sessionGeneration) const;
    // The signed-in GET or POST with the raw token as "Authorization" (the session's token now
    // unless given).
    NetworkRequest authorized(NetworkRequest request, const QString &token) const;
    NetworkRequest authorized(NetworkRequest request) const;

    // Loading.
    bool loadStoreData(bool force);
    bool fetchSubscriptions(bool force);
    void finishLoadStep(const LoadSteps &steps);
    void failLoadStep(const LoadSteps &steps, const QString &error);
    void setLoading(bool value) override;
    void reportNetworkError(const NetworkError &error) override;
    void recoverAfterAuthRejection(const QString &rejectedToken, std::function<bool()> wanted,
                                   std::function<void()> retry, std::function<void(const QString &)> fail) override;

    // Site configuration and payment methods.
    bool loadSiteConfig(bool force);
    bool loadPaymentMethods(bool force);
    // True when the reply was a success and its currency symbol was taken.
    bool acceptSiteConfig(const QJsonObject &reply);
    void storePaymentMethods(const std::vector<API::PaymentMethod> &methods);
    void requestSiteConfigStep(const LoadSteps &steps);
    void requestPaymentMethodsStep(const LoadSteps &steps, const QString &token, bool recoveryAllowed);
    void onPaymentMethodsStepReply(const LoadSteps &steps, const QString &token, bool recoveryAllowed,
                                   const NetworkResult &result);

    // What the catalogue asks and tells (StoreCatalogue::Host); recoverAfterAuthRejection above.
    bool loadIsCurrent(int loadGeneration, quint64 sessionGeneration) const override;
    void catalogueAccepted() override;

    void handleConnectionValidationSnapshotUpdated();
    void resetSessionState();

    // What the checkout asks and tells (StoreCheckout::Host); setLoading and reportNetworkError above.
    void reportFailure(const QString &text) override { emit operationFailed(text); }
    void markStoreDataStale() override;

    AuthHandler &auth;
    SubscribeHandler &subscribe;

    bool m_isLoading = false;
    QString m_currencySymbol = QStringLiteral("$");
    std::vector<API::PaymentMethod> paymentMethods;
    std::vector<int> paymentMethodIds;
    int balancePaymentMethodId = 0;
    int loadGeneration = 0;
    bool loadInFlight = false;
    qint64 siteConfigFetchedAt = 0;
    qint64 paymentMethodsFetchedAt = 0;
    QString paymentMethodsOwner;
    StoreCatalogue catalogue{auth, *this};
    PurchaseEligibility eligibility{auth, catalogue.plans()};
    OrderStatusPoll orderStatus{auth};
    StoreCheckout checkout{auth, eligibility, *this};
};
