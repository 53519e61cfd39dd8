#include "scenario.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

bool Scenario::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return false;
    }
    setDocument(document.object());
    return true;
}

void Scenario::setDocument(const QJsonObject &document)
{
    const QJsonValue orders = document.value(QLatin1String("orders"));
    if (!orders.isObject())
        m_orders.reset();
    else if (!m_orders || orders != m_document.value(QLatin1String("orders")))
        m_orders.emplace(orders.toObject());
    m_document = document;
}

QJsonValue Scenario::substituted(const QJsonValue &value) const
{
    if (value.isString()) {
        QString text = value.toString();
        text.replace(QLatin1String("${ORIGIN}"), QStringLiteral("https://") + m_host);
        text.replace(QLatin1String("${HOST}"), m_host);
        static const QLatin1String queryMarker("${QUERY:");
        for (qsizetype at = text.indexOf(queryMarker); at >= 0; at = text.indexOf(queryMarker, at)) {
            const qsizetype end = text.indexOf(QLatin1Char('}'), at);
            if (end < 0)
                break;
            const QString name = text.mid(at + queryMarker.size(), end - at - queryMarker.size());
            const QString item = m_query.queryItemValue(name, QUrl::FullyDecoded);
            text.replace(at, end - at + 1, item);
            at += item.size();
        }
        return text;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &element : value.toArray())
            out.append(substituted(element));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(it.key(), substituted(it.value()));
        return out;
    }
    return value;
}

Scenario::Response Scenario::fromJson(const QJsonObject &object) const
{
    Response response;
    response.status = object.value(QLatin1String("status")).toInt(200);
    response.delayMs = object.value(QLatin1String("delayMs")).toInt(0);
    response.drop = object.value(QLatin1String("drop")).toBool(false);
    response.contentLength = qint64(object.value(QLatin1String("contentLength")).toDouble(-1));
    const QJsonObject headers = object.value(QLatin1String("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        response.headers.append({it.key().toUtf8(), substituted(it.value()).toString().toUtf8()});
    if (object.contains(QLatin1String("json"))) {
        const QJsonValue json = substituted(object.value(QLatin1String("json")));
        response.body = json.isArray() ? QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact)
                        : json.isObject()
                            ? QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        response.headers.prepend(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    } else {
        response.body = substituted(object.value(QLatin1String("body"))).toString().toUtf8();
    }
    return response;
}

QJsonObject Scenario::matchingCase(const QJsonObject &response, const QByteArray &body)
{
    const QJsonArray cases = response.value(QLatin1String("cases")).toArray();
    if (cases.isEmpty())
        return response;
    const QJsonObject sent = QJsonDocument::fromJson(body).object();
    for (const QJsonValue &entry : cases) {
        const QJsonObject candidate = entry.toObject();
        const QJsonObject wanted = candidate.value(QLatin1String("body")).toObject();
        bool matches = true;
        for (auto it = wanted.begin(); it != wanted.end() && matches; ++it)
            matches = sent.value(it.key()) == it.value();
        if (matches)
            return candidate;
    }
    return response;
}

QString Scenario::routeKey(const QByteArray &method, const QString &path) const
{
    const QJsonObject routes = m_document.value(QLatin1String("routes")).toObject();
    const QString exact = QString::fromLatin1(method) + QLatin1Char(' ') + path;
    if (routes.contains(exact))
        return exact;
    if (routes.contains(path))
        return path;
    for (auto it = routes.begin(); it != routes.end(); ++it) {
        QString pattern = it.key();
        if (!pattern.endsWith(QLatin1Char('*')))
            continue;
        pattern.chop(1);
        const qsizetype space = pattern.indexOf(QLatin1Char(' '));
        const QString patternMethod = space > 0 ? pattern.left(space) : QString();
        const QString patternPath = space > 0 ? pattern.mid(space + 1) : pattern;
        if ((patternMethod.isEmpty() || patternMethod == QLatin1String(method)) && path.startsWith(patternPath))
            return it.key();
    }
    return QString();
}

QJsonObject Scenario::peek(const QByteArray &method, const QString &path, const QByteArray &body) const
{
    const QString key = routeKey(method, path);
    if (key.isEmpty())
        return {};
    QJsonValue route = m_document.value(QLatin1String("routes")).toObject().value(key);
    if (route.isArray()) {
        const QJsonArray list = route.toArray();
        route = list.isEmpty() ? QJsonValue() : list.at(qMin<qsizetype>(m_served.value(key, 0), list.size() - 1));
    }
    return substituted(matchingCase(route.toObject(), body).value(QLatin1String("json"))).toObject();
}

Scenario::Response Scenario::respond(const QByteArray &method, const QString &path, const QUrlQuery &query,
                                     const QByteArray &body)
{
    m_query = query;
    if (m_orders) {
        const auto routes = [this](const QByteArray &routeMethod, const QString &routePath, const QByteArray &routeBody) {
            return peek(routeMethod, routePath, routeBody);
        };
        if (std::optional<Response> answer =
                m_orders->respond(method, path, query, body, QStringLiteral("https://") + m_host, routes))
            return *answer;
    }
    const QString key = routeKey(method, path);

    if (key.isEmpty()) {
        if (method == "GET" && path == QLatin1String("/qumo.json")
            && m_document.value(QLatin1String("remoteConfig")).isObject()) {
            Response response;
            response.body = QJsonDocument(substituted(m_document.value(QLatin1String("remoteConfig"))).toObject())
                                .toJson(QJsonDocument::Compact);
            response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
            return response;
        }
        Response missing;
        missing.status = 404;
        missing.body = R"({"code":404,"msg":"not found","data":null})";
        missing.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        return missing;
    }

    const QJsonValue route = m_document.value(QLatin1String("routes")).toObject().value(key);
    const int turn = m_served.value(key, 0);
    m_served.insert(key, turn + 1);
    Response response;
    if (route.isArray()) {
        const QJsonArray list = route.toArray();
        response = list.isEmpty() ? fromJson({})
                                  : fromJson(matchingCase(list.at(qMin<qsizetype>(turn, list.size() - 1)).toObject(), body));
    } else {
        response = fromJson(matchingCase(route.toObject(), body));
    }
    if (m_orders)
        response.body = m_orders->amended(method, path, query, response.body);
    return response;
}
