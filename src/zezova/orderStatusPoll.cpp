#include "zezova/orderStatusPoll.h"

#include "api/jsonRead.h"
#include "api/order.h"
#include "api/urls.h"
#include "network/apiClient.h"
#include "network/networkError.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "zezova/authHandler.h"
#include "zezova/storeOrderRequests.h"
#include "zezova/storeTexts.h"

#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

using namespace StoreTexts;

OrderStatusPoll::OrderStatusPoll(AuthHandler &auth, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
{
}

bool OrderStatusPoll::fetch(const QString &orderNo)
{
    if (!m_auth.isLoggedIn()) {
        emit failed(orderNo, notLoggedIn);
        return false;
    }
    if (orderNo.isEmpty()) {
        emit failed(orderNo, missingOrderNumber);
        return false;
    }
    // One request at a time, for whichever order; the page cancels before it switches orders.
    if (m_inFlight)
        return true;
    m_inFlight = true;
    m_orderNo = orderNo;
    const int serial = ++m_serial;
    const quint64 session = m_auth.sessionGeneration();
    QUrl url(API::Urls::publicOrderDetail);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("order_no"), orderNo);
    url.setQuery(query);
    ApiClient::send(StoreOrderRequests::authorized(NetworkRequest::get(url), m_auth.authToken()), this,
                    [this, orderNo, serial, session](const NetworkResult &result) {
                        if (serial == m_serial)
                            onReply(orderNo, session, result);
                    });
    return true;
}

void OrderStatusPoll::onReply(const QString &orderNo, quint64 session, const NetworkResult &result)
{
    if (m_auth.sessionGeneration() != session || !m_auth.isLoggedIn())
        return;
    // Cancelled, or the reply of an older request.
    if (!m_inFlight || m_orderNo != orderNo)
        return;
    m_inFlight = false;
    m_orderNo = QString();
    if (!result.ok()) {
        emit failed(orderNo, result.error->userMessage(orderStatusFailedText));
        return;
    }
    const QJsonObject reply = result.json().object();
    const QString message = API::JsonRead::text(reply.value(QLatin1String("msg")));
    if (message == QLatin1String("success")) {
        const API::Order order = API::Order::fromJson(reply.value(QLatin1String("data")).toObject());
        emit updated(order.order_no.isEmpty() ? orderNo : order.order_no, order.status);
        return;
    }
    emit failed(orderNo, orFallback(message, orderStatusFailedText));
}

void OrderStatusPoll::cancel()
{
    m_inFlight = false;
    if (!m_orderNo.isNull())
        m_orderNo = QString();
}
