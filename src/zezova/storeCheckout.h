#pragma once

#include "api/preOrderResponse.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class AuthHandler;
class NetworkError;
class NetworkRequest;
class PurchaseEligibility;

// The store's quotes, orders and checkout: the blocking calls that the store page makes once the
// user has chosen a plan, and the last accepted quote. Each call waits in a nested event loop and
// acts on its reply only while the session it began in holds; a call on a plan goes ahead only
// while the plan is still offered as it was chosen. The owner keeps the loading flag and the
// failure reports (Host).
class StoreCheckout : public QObject
{
    Q_OBJECT

public:
    // The owner's part (the `StoreHandler`).
    class Host
    {
    public:
        virtual void setLoading(bool value) = 0;
        virtual void reportFailure(const QString &text) = 0;
        virtual void reportNetworkError(const NetworkError &error) = 0;
        // An order changed what the account holds: the catalogue and the payment methods are
        // fetched again on the next load.
        virtual void markStoreDataStale() = 0;

    protected:
        ~Host() = default;
    };

    StoreCheckout(AuthHandler &auth, PurchaseEligibility &eligibility, Host &host, QObject *parent = nullptr);

    // Where the checkout's return address comes from first (see StoreHandler::setUpdateUrlSource).
    void setUpdateUrlSource(std::function<QString()> source) { m_updateUrlSource = std::move(source); }

    // The data fields of the last accepted quote, in hundredths of the currency unit.
    const API::PreOrderResponse::Data &quote() const { return m_quote; }
    bool hasQuote() const { return m_quote.amount != 0 || m_quote.price != 0 || m_quote.coupon_discount != 0; }
    // Forgets the quote, unannounced.
    void clearQuote() { m_quote = API::PreOrderResponse::Data(); }

    bool preCreateOrder(int subscribeId, int quantity, int paymentId, const QString &coupon);
    bool createOrder(int subscribeId, int quantity, int paymentId, const QString &coupon);
    bool createResetTrafficOrder(qlonglong userSubscribeId, int paymentId);
    bool checkoutOrder(const QString &orderNo, const QString &device);

signals:
    void quoteChanged();
    void orderCreated(QString orderNo);
    void checkoutReady(QString checkoutUrl, QString checkoutType, QString payUrl, QString qrCode, QString urlScheme);
    void balanceCheckoutCompleted(QString orderNo);

private:
    bool isSessionCurrent(quint64 sessionGeneration) const;
    // One call on a chosen plan, refused while inFlight is set, which it holds for its length:
    // when signed in and the plan and quantity may be bought (else reported), sets the loading
    // flag and runs call(planBefore, sessionGeneration) with the plan as it is now and the session.
    template <typename Call>
    bool runPlanCall(bool &inFlight, int planId, int quantity, Call call);
    // After a wait: the session the call began in holds and the plan is offered as it was (else
    // reported, and the loading flag cleared).
    bool planStillAsChosen(int planId, int quantity, const QVariantMap &planBefore, quint64 sessionGeneration);
    // The signed-in blocking request of a call: its reply while the session the call began in
    // holds; nothing after a session change, or after a network failure (reported, the loading
    // flag cleared).
    std::optional<QJsonObject> sendInSession(const NetworkRequest &request, quint64 sessionGeneration);
    // The end of a blocking call that failed after its request was sent: the loading flag cleared
    // and the failure reported, while the session the call began in holds.
    void failAfterRequest(quint64 sessionGeneration, const QString &error);
    void failAfterNetworkError(quint64 sessionGeneration, const NetworkError &error);
    bool validatePurchase(int planId, int quantity);
    bool verifyUserSubscriptions(int planId, qint64 &userSubscribeId);
    // Reports the reply of an order request; true when an order number came back.
    bool finishOrder(const QJsonObject &reply, quint64 sessionGeneration, bool marksStoreDataStale);
    QString checkoutReturnUrl() const;

    AuthHandler &m_auth;
    PurchaseEligibility &m_eligibility;
    Host &m_host;
    std::function<QString()> m_updateUrlSource;
    bool m_quoteInFlight = false;
    bool m_orderInFlight = false;
    API::PreOrderResponse::Data m_quote;
};
