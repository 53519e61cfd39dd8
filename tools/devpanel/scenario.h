#pragma once

#include "orderBook.h"
#include "panelResponse.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <optional>

// What the development panel answers, read from a scenario file:
//   { "remoteConfig": {...},                       served as GET /qumo.json
//     "routes": { "POST /v1/auth/login": {...},    one response, or a list taken in turn
//                 "/api/subscribe": [...],         (the last one repeats); a key without a
//                 "GET /v1/public/ticket/*": {...} method matches every method, a trailing
//               } }                                "*" matches the rest of the path
// A response: "status" (200), "headers" {name: value}, "json" (any JSON, sent compact) or
// "body" (text), "delayMs", "drop" (close the connection without answering), "contentLength"
// (announced instead of the body's length; the connection closes after the body).
// "${HOST}" and "${ORIGIN}" in any string stand for the panel's own address, "${QUERY:name}"
// for the value of the request's query item "name" (empty when it has none).
// A response may hold "cases": [{"body": {"quantity": 3}, ...a response...}, ...]; the first
// case whose "body" fields all equal those of the request's JSON body answers instead, so a
// quote can follow the quantity asked for.
// An "orders" section keeps the orders the client places (see OrderBook): it answers placing,
// checkout, the order status and the payment page ahead of the routes, and amends the routes'
// replies of the account's subscriptions, balance and order list.
class Scenario
{
public:
    using Response = PanelResponse;

    // Returns false and sets error when the file cannot be read or is not a scenario.
    bool load(const QString &path, QString *error);
    // Keeps the orders placed so far unless the new document's "orders" section differs.
    void setDocument(const QJsonObject &document);
    // host is "127.0.0.1:port".
    void setHost(const QString &host) { m_host = host; }

    // The answer to the next request of this method and path; counts the requests per route.
    Response respond(const QByteArray &method, const QString &path, const QUrlQuery &query = {},
                     const QByteArray &body = {});

private:
    // The key of the route that answers this method and path; empty when none does.
    QString routeKey(const QByteArray &method, const QString &path) const;
    // The JSON reply the next such request would get, without counting it as served.
    QJsonObject peek(const QByteArray &method, const QString &path, const QByteArray &body) const;
    QJsonValue substituted(const QJsonValue &value) const;
    Response fromJson(const QJsonObject &object) const;
    // The case of response that matches the request's body, else response itself.
    static QJsonObject matchingCase(const QJsonObject &response, const QByteArray &body);

    QJsonObject m_document;
    QString m_host;
    QUrlQuery m_query; // of the request being answered
    QHash<QString, int> m_served;
    std::optional<OrderBook> m_orders;
};
