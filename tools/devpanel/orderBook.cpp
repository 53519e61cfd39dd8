#include "orderBook.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUrl>

namespace {

const QString purchasePath = QStringLiteral("/v1/public/order/purchase");
const QString renewalPath = QStringLiteral("/v1/public/order/renewal");
const QString resetPath = QStringLiteral("/v1/public/order/reset");
const QString detailPath = QStringLiteral("/v1/public/order/detail");
const QString listPath = QStringLiteral("/v1/public/order/list");
const QString checkoutPath = QStringLiteral("/v1/public/portal/order/checkout");
const QString quotePath = QStringLiteral("/v1/public/order/pre");
const QString paymentPagePath = QStringLiteral("/payment/checkout");
const QString subscriptionsPath = QStringLiteral("/v1/public/user/subscribe");
const QString userInfoPath = QStringLiteral("/v1/public/user/info");
const QString catalogPath = QStringLiteral("/v1/public/subscribe/list");
const QString paymentMethodsPath = QStringLiteral("/v1/public/portal/payment-method");
const QString siteConfigPath = QStringLiteral("/v1/common/site/config");

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

PanelResponse jsonAnswer(int status, const QJsonObject &reply)
{
    PanelResponse response;
    response.status = status;
    response.body = compact(reply);
    response.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    return response;
}

PanelResponse success(const QJsonValue &data)
{
    return jsonAnswer(200, {{QStringLiteral("code"), 200}, {QStringLiteral("msg"), QStringLiteral("success")},
                            {QStringLiteral("data"), data}});
}

// A refusal as the panel sends one: HTTP 200, the reason in "code" and "msg".
PanelResponse failure(int code, const QString &message)
{
    return jsonAnswer(200, {{QStringLiteral("code"), code}, {QStringLiteral("msg"), message},
                            {QStringLiteral("data"), QJsonValue::Null}});
}

QJsonArray listOf(const QJsonObject &reply)
{
    return reply.value(QLatin1String("data")).toObject().value(QLatin1String("list")).toArray();
}

QJsonObject entryWithId(const QJsonArray &list, qint64 id)
{
    for (const QJsonValue &entry : list) {
        if (entry.toObject().value(QLatin1String("id")).toInteger() == id)
            return entry.toObject();
    }
    return {};
}

qint64 money(const QJsonValue &value)
{
    return qRound64(value.toDouble());
}

// `from` moved on by `quantity` units of the plan's unit time (calendar months and years, UTC).
qint64 extended(qint64 from, const QString &unitTime, int quantity)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(from, Qt::UTC);
    const QString unit = unitTime.toLower();
    if (unit.startsWith(QLatin1String("year")))
        return start.addYears(quantity).toSecsSinceEpoch();
    if (unit.startsWith(QLatin1String("month")))
        return start.addMonths(quantity).toSecsSinceEpoch();
    if (unit.startsWith(QLatin1String("week")))
        return start.addDays(7 * qint64(quantity)).toSecsSinceEpoch();
    if (unit.startsWith(QLatin1String("day")))
        return start.addDays(quantity).toSecsSinceEpoch();
    if (unit.startsWith(QLatin1String("hour")))
        return from + 3600 * qint64(quantity);
    if (unit.startsWith(QLatin1String("minute")))
        return from + 60 * qint64(quantity);
    return from;
}

bool isBalance(const QJsonObject &paymentMethod)
{
    return paymentMethod.value(QLatin1String("platform")).toString().compare(QLatin1String("balance"), Qt::CaseInsensitive)
        == 0;
}

QString moneyText(qint64 hundredths, const QString &symbol)
{
    return symbol + QString::number(double(hundredths) / 100.0, 'f', 2);
}

} // namespace

OrderBook::OrderBook(const QJsonObject &settings)
    : m_prefix(settings.value(QLatin1String("numberPrefix")).toString(QStringLiteral("ORDER-")))
    , m_nextNumber(qMax(1, settings.value(QLatin1String("firstNumber")).toInt(1)))
    , m_pollsUntilPaid(qMax(0, settings.value(QLatin1String("pollsUntilPaid")).toInt(1)))
{
}

std::optional<PanelResponse> OrderBook::respond(const QByteArray &method, const QString &path, const QUrlQuery &query,
                                                const QByteArray &body, const QString &origin,
                                                const RouteReader &routes)
{
    const QJsonObject sent = QJsonDocument::fromJson(body).object();
    const QString orderNo = query.queryItemValue(QStringLiteral("order_no"), QUrl::FullyDecoded);
    if (method == "POST" && path == purchasePath)
        return place(1, sent, routes);
    if (method == "POST" && path == renewalPath)
        return place(2, sent, routes);
    if (method == "POST" && path == resetPath)
        return place(3, sent, routes);
    if (method == "POST" && path == checkoutPath)
        return checkout(sent, origin, routes);
    if (method == "GET" && path == detailPath)
        return detail(orderNo, routes);
    if (method == "GET" && path == paymentPagePath)
        return paymentPage(orderNo, routes);
    return std::nullopt;
}

PanelResponse OrderBook::place(int type, const QJsonObject &sent, const RouteReader &routes)
{
    Order order;
    order.type = type;
    order.quantity = type == 3 ? 1 : sent.value(QLatin1String("quantity")).toInt(0);
    order.coupon = sent.value(QLatin1String("coupon")).toString();
    order.payment = entryWithId(listOf(routes("GET", paymentMethodsPath, {})),
                                sent.value(QLatin1String("payment")).toInteger());
    order.userId = routes("GET", userInfoPath, {}).value(QLatin1String("data")).toObject().value(QLatin1String("id")).toInt();
    const QJsonArray catalogue = listOf(routes("GET", catalogPath, {}));
    qint64 planId = sent.value(QLatin1String("subscribe_id")).toInteger();
    if (type != 1) {
        order.userSubscribeId = sent.value(QLatin1String("user_subscribe_id")).toInteger();
        const QJsonObject held =
            entryWithId(subscriptions(listOf(routes("GET", subscriptionsPath, {}))), order.userSubscribeId);
        if (held.isEmpty())
            return failure(400, QStringLiteral("subscription not found"));
        planId = held.value(QLatin1String("subscribe_id")).toInteger();
    }
    order.plan = entryWithId(catalogue, planId);
    if (order.plan.isEmpty() || order.payment.isEmpty() || order.quantity < 1)
        return failure(400, QStringLiteral("invalid order"));

    if (type == 3) {
        const qint64 price = money(order.plan.value(QLatin1String("replacement")));
        order.quote = {{QStringLiteral("price"), price}, {QStringLiteral("amount"), price}};
    } else {
        // The price the client was quoted for the same plan, quantity, payment and coupon.
        QJsonObject asked{{QStringLiteral("subscribe_id"), planId},
                          {QStringLiteral("quantity"), order.quantity},
                          {QStringLiteral("payment"), order.payment.value(QLatin1String("id"))}};
        if (!order.coupon.isEmpty())
            asked.insert(QStringLiteral("coupon"), order.coupon);
        order.quote = routes("POST", quotePath, compact(asked)).value(QLatin1String("data")).toObject();
        if (!order.quote.contains(QLatin1String("amount"))) {
            const qint64 price = money(order.plan.value(QLatin1String("unit_price"))) * order.quantity;
            order.quote = {{QStringLiteral("price"), price}, {QStringLiteral("amount"), price}};
        }
    }
    order.id = m_nextNumber;
    order.number = m_prefix + QStringLiteral("%1").arg(m_nextNumber++, 4, 10, QLatin1Char('0'));
    order.createdAt = order.updatedAt = QDateTime::currentSecsSinceEpoch();
    m_orders.append(order);
    return success(QJsonObject{{QStringLiteral("order_no"), order.number}});
}

PanelResponse OrderBook::checkout(const QJsonObject &sent, const QString &origin, const RouteReader &routes)
{
    Order *order = find(sent.value(QLatin1String("orderNo")).toString());
    if (!order)
        return failure(404, QStringLiteral("order not found"));
    if (isBalance(order->payment)) {
        if (order->status == 1) {
            const qint64 balance =
                money(routes("GET", userInfoPath, {}).value(QLatin1String("data")).toObject().value(QLatin1String("balance")))
                - m_balanceSpent;
            if (balance < money(order->quote.value(QLatin1String("amount"))))
                return failure(400, QStringLiteral("insufficient balance"));
            pay(*order, routes);
        }
        return success(QJsonObject{{QStringLiteral("type"), QStringLiteral("balance")}});
    }
    order->checkedOut = true;
    const QString link =
        origin + paymentPagePath + QStringLiteral("?order_no=") + QString::fromLatin1(QUrl::toPercentEncoding(order->number));
    return success(QJsonObject{{QStringLiteral("type"), QStringLiteral("url")}, {QStringLiteral("checkout_url"), link}});
}

PanelResponse OrderBook::detail(const QString &number, const RouteReader &routes)
{
    Order *order = find(number);
    if (!order)
        return failure(404, QStringLiteral("order not found"));
    if (order->status == 1 && order->checkedOut) {
        // Paid on the payment page meanwhile, as far as the client can tell.
        if (order->pendingAnswers >= m_pollsUntilPaid)
            pay(*order, routes);
        else
            ++order->pendingAnswers;
    }
    return success(orderJson(*order));
}

void OrderBook::pay(Order &order, const RouteReader &routes)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    order.status = 2;
    order.updatedAt = now;
    if (isBalance(order.payment))
        m_balanceSpent += money(order.quote.value(QLatin1String("amount")));
    const QJsonArray held = subscriptions(listOf(routes("GET", subscriptionsPath, {})));
    const QString unitTime = order.plan.value(QLatin1String("unit_time")).toString();
    if (order.type == 3) {
        m_trafficReset.insert(order.userSubscribeId, true);
    } else if (order.type == 2) {
        // Renewing an expired subscription starts the bought period now.
        const qint64 expiry = entryWithId(held, order.userSubscribeId).value(QLatin1String("expire_time")).toInteger();
        m_expiry.insert(order.userSubscribeId, extended(qMax(now, expiry), unitTime, order.quantity));
    } else {
        qint64 id = 1;
        for (const QJsonValue &entry : held)
            id = qMax(id, entry.toObject().value(QLatin1String("id")).toInteger() + 1);
        // Every field of the scenario's own subscriptions, the order that created it included.
        const qint64 planId = order.plan.value(QLatin1String("id")).toInteger();
        m_addedSubscriptions.append(QJsonObject{
            {QStringLiteral("id"), id},
            {QStringLiteral("user_id"), order.userId},
            {QStringLiteral("order_id"), order.id},
            {QStringLiteral("subscribe_id"), planId},
            {QStringLiteral("subscribe_id_string"), QString::number(planId)},
            {QStringLiteral("subscribe"), order.plan},
            {QStringLiteral("start_time"), now},
            {QStringLiteral("expire_time"), extended(now, unitTime, order.quantity)},
            {QStringLiteral("finished_at"), 0},
            {QStringLiteral("reset_time"), 0},
            {QStringLiteral("traffic"), order.plan.value(QLatin1String("traffic"))},
            {QStringLiteral("download"), 0},
            {QStringLiteral("upload"), 0},
            {QStringLiteral("token"), QStringLiteral("sample-subscription-token-%1").arg(id)},
            {QStringLiteral("status"), 1},
            {QStringLiteral("created_at"), now},
            {QStringLiteral("updated_at"), now}});
    }
}

OrderBook::Order *OrderBook::find(const QString &number)
{
    for (Order &order : m_orders) {
        if (order.number == number)
            return &order;
    }
    return nullptr;
}

QJsonArray OrderBook::subscriptions(const QJsonArray &fromScenario) const
{
    QJsonArray out;
    for (const QJsonValue &value : fromScenario) {
        QJsonObject entry = value.toObject();
        const qint64 id = entry.value(QLatin1String("id")).toInteger();
        if (m_expiry.contains(id))
            entry.insert(QStringLiteral("expire_time"), m_expiry.value(id));
        if (m_trafficReset.value(id)) {
            entry.insert(QStringLiteral("download"), 0);
            entry.insert(QStringLiteral("upload"), 0);
        }
        out.append(entry);
    }
    for (const QJsonValue &entry : m_addedSubscriptions)
        out.append(entry);
    return out;
}

QJsonObject OrderBook::orderJson(const Order &order) const
{
    QJsonObject out{
        {QStringLiteral("id"), order.id},
        {QStringLiteral("user_id"), order.userId},
        {QStringLiteral("order_no"), order.number},
        {QStringLiteral("type"), order.type},
        {QStringLiteral("quantity"), order.quantity},
        {QStringLiteral("gift_amount"), 0},
        {QStringLiteral("coupon"), order.coupon},
        {QStringLiteral("payment"), order.payment},
        {QStringLiteral("method"), order.payment.value(QLatin1String("platform"))},
        {QStringLiteral("trade_no"), QString()},
        {QStringLiteral("status"), order.status},
        {QStringLiteral("subscribe_id"), order.plan.value(QLatin1String("id"))},
        {QStringLiteral("subscribe"), order.plan},
        {QStringLiteral("created_at"), order.createdAt},
        {QStringLiteral("updated_at"), order.updatedAt},
    };
    for (const char *field : {"price", "amount", "discount", "coupon_discount", "fee_amount"})
        out.insert(QLatin1String(field), money(order.quote.value(QLatin1String(field))));
    return out;
}

PanelResponse OrderBook::paymentPage(const QString &number, const RouteReader &routes)
{
    PanelResponse response;
    response.headers = {{"Content-Type", "text/html; charset=utf-8"},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Content-Security-Policy", "default-src 'none'"}};
    const Order *order = find(number);
    QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Qumo VPN payment "
                                  "(development panel)</title></head>\n<body>\n");
    if (!order) {
        response.status = 404;
        page += QStringLiteral("<h1>No such order</h1>\n<p>This panel holds no order %1.</p>\n")
                    .arg(number.toHtmlEscaped());
    } else {
        const QString symbol = routes("GET", siteConfigPath, {})
                                   .value(QLatin1String("data")).toObject()
                                   .value(QLatin1String("currency")).toObject()
                                   .value(QLatin1String("currency_symbol")).toString();
        const QString planName = order->plan.value(QLatin1String("name")).toString();
        const QString what = order->type == 3
            ? QStringLiteral("Traffic reset of %1").arg(planName)
            : QStringLiteral("%1, %2 × %3%4")
                  .arg(planName, QString::number(order->quantity), order->plan.value(QLatin1String("unit_time")).toString(),
                       order->type == 2 ? QStringLiteral(" (renewal)") : QString());
        const int pendingLeft = qMax(0, m_pollsUntilPaid - order->pendingAnswers);
        page += QStringLiteral("<h1>Payment</h1>\n<dl>\n<dt>Order number</dt><dd>%1</dd>\n<dt>Plan</dt><dd>%2</dd>\n"
                               "<dt>Amount</dt><dd>%3</dd>\n<dt>Status</dt><dd>%4</dd>\n</dl>\n")
                    .arg(order->number.toHtmlEscaped(), what.toHtmlEscaped(),
                         moneyText(money(order->quote.value(QLatin1String("amount"))), symbol).toHtmlEscaped(),
                         order->status == 2 ? QStringLiteral("Paid") : QStringLiteral("Pending"));
        if (order->status == 1) {
            page += QStringLiteral("<p>This page stands in for the payment provider; nothing is charged. ");
            page += pendingLeft == 0   ? QStringLiteral("The panel answers the client's next status check with paid.")
                    : pendingLeft == 1 ? QStringLiteral("The panel answers the client's next status check with pending "
                                                        "and the one after it with paid.")
                                       : QStringLiteral("The panel answers the client's next %1 status checks with "
                                                        "pending and the one after them with paid.")
                                             .arg(pendingLeft);
            page += QStringLiteral("</p>\n");
        }
    }
    page += QStringLiteral("</body></html>\n");
    response.body = page.toUtf8();
    return response;
}

QByteArray OrderBook::amended(const QByteArray &method, const QString &path, const QUrlQuery &query,
                              const QByteArray &reply) const
{
    if (method != "GET" || (path != subscriptionsPath && path != userInfoPath && path != listPath))
        return reply;
    QJsonObject document = QJsonDocument::fromJson(reply).object();
    QJsonObject data = document.value(QLatin1String("data")).toObject();
    if (document.isEmpty() || data.isEmpty())
        return reply;
    if (path == userInfoPath) {
        if (m_balanceSpent == 0)
            return reply;
        data.insert(QStringLiteral("balance"), money(data.value(QLatin1String("balance"))) - m_balanceSpent);
    } else if (path == subscriptionsPath) {
        if (m_expiry.isEmpty() && m_trafficReset.isEmpty() && m_addedSubscriptions.isEmpty())
            return reply;
        const QJsonArray list = subscriptions(data.value(QLatin1String("list")).toArray());
        data.insert(QStringLiteral("list"), list);
        data.insert(QStringLiteral("total"), list.size());
    } else {
        if (m_orders.isEmpty())
            return reply;
        // Newest first, then the scenario's order history; one page of the size asked for.
        QJsonArray list;
        for (auto it = m_orders.crbegin(); it != m_orders.crend(); ++it)
            list.append(orderJson(*it));
        for (const QJsonValue &entry : data.value(QLatin1String("list")).toArray())
            list.append(entry);
        const int size = query.queryItemValue(QStringLiteral("size")).toInt();
        const int page = qMax(1, query.queryItemValue(QStringLiteral("page")).toInt());
        QJsonArray shown;
        for (qsizetype at = size > 0 ? qsizetype(page - 1) * size : 0;
             at < list.size() && (size <= 0 || shown.size() < size); ++at)
            shown.append(list.at(at));
        data.insert(QStringLiteral("list"), shown);
        data.insert(QStringLiteral("total"), list.size());
    }
    document.insert(QStringLiteral("data"), data);
    return compact(document);
}
