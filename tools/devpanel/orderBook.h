#pragma once

#include "panelResponse.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <optional>

// The orders of a scenario with an "orders" section:
//   "orders": { "numberPrefix": "SAMPLE-ORDER-", "firstNumber": 2, "pollsUntilPaid": 1 }
// Each order placed (POST /v1/public/order/purchase, /renewal, /reset) is kept as the client sent
// it, under a number of its own (prefix and a four-digit counter), with the price the scenario's
// quote route gives for the same plan and quantity. Its checkout pays it from the account balance
// at once when its payment method is the "balance" platform (the reward points; refused when the
// balance does not cover it), else answers a
// link to GET /payment/checkout?order_no=…, a page of the order; such an order answers pending to
// "pollsUntilPaid" status queries after its checkout and is paid from the next one on, as if the
// user had paid on that page. A paid renewal moves its subscription's expiry by the bought period
// (from now when it had expired), a paid purchase adds a subscription of the plan, a paid traffic
// reset clears the used traffic; the account's subscription list, balance and order list are the
// scenario's replies with those changes.
// Order types: 1 purchase, 2 renewal, 3 traffic reset; status: 1 pending, 2 paid.
class OrderBook
{
public:
    // The JSON reply the scenario's route gives to this request, without counting it as served;
    // empty when the scenario has no such route.
    using RouteReader = std::function<QJsonObject(const QByteArray &method, const QString &path, const QByteArray &body)>;

    OrderBook() = default;
    explicit OrderBook(const QJsonObject &settings);

    // The answer to an order request (placing, checkout, status, the payment page), or nothing
    // when the request is not one of those.
    std::optional<PanelResponse> respond(const QByteArray &method, const QString &path, const QUrlQuery &query,
                                         const QByteArray &body, const QString &origin, const RouteReader &routes);
    // The scenario's reply to the account's subscriptions, balance and order list with what the
    // orders changed; other replies unchanged.
    QByteArray amended(const QByteArray &method, const QString &path, const QUrlQuery &query,
                       const QByteArray &reply) const;

private:
    struct Order
    {
        int id = 0;
        QString number;
        int type = 1;
        int quantity = 1;
        QJsonObject quote;   // price, amount, discount, coupon_discount, fee_amount
        QString coupon;
        QJsonObject payment; // the scenario's payment method
        QJsonObject plan;    // the scenario's catalogue entry
        qint64 userSubscribeId = 0;
        int userId = 0;
        int status = 1;
        bool checkedOut = false;
        int pendingAnswers = 0;
        qint64 createdAt = 0;
        qint64 updatedAt = 0;
    };

    PanelResponse place(int type, const QJsonObject &sent, const RouteReader &routes);
    PanelResponse checkout(const QJsonObject &sent, const QString &origin, const RouteReader &routes);
    PanelResponse detail(const QString &number, const RouteReader &routes);
    PanelResponse paymentPage(const QString &number, const RouteReader &routes);
    void pay(Order &order, const RouteReader &routes);
    Order *find(const QString &number);
    // The account's subscriptions as they stand now: the scenario's with the orders' changes.
    QJsonArray subscriptions(const QJsonArray &fromScenario) const;
    QJsonObject orderJson(const Order &order) const;

    QString m_prefix = QStringLiteral("ORDER-");
    int m_nextNumber = 1;
    int m_pollsUntilPaid = 1;
    QList<Order> m_orders;
    QHash<qint64, qint64> m_expiry;         // user subscription id → expiry after renewals
    QHash<qint64, bool> m_trafficReset;     // user subscription id → used traffic cleared
    QJsonArray m_addedSubscriptions;        // subscriptions that paid purchases created
    qint64 m_balanceSpent = 0;              // hundredths paid from the balance
};
