/*
 * Builds the canned replies that a development panel serves to subscription tests and runs an
 * account and a subscription handler against them. Sub values become a list reply and tags become
 * a subscription body; route() puts such answers into the shared routes table, which signIn() and
 * fetch() rely on. reset() comes first, since the other methods need its panel routes and
 * handlers, and signIn() normally precedes fetch(). The log helpers read back what the handler
 * reported under refreshTag.
 */
#include "subscribeTestSupport.h"

#include "api/urls.h"
#include "authTestSupport.h"
#include "network/remoteConfig.h"
#include "subscription/subscription.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QUrl>
#include <QUrlQuery>

namespace SubscribeTestSupport {

QJsonObject Sub::json() const
{
    // The plan's name and replacement sit in the nested subscribe object, and subscribe_id is
    // fixed, so two Subs differ in plan name but share one plan id.
    return QJsonObject{{"id", id},
                       {"order_id", 0},
                       {"subscribe_id", 5},
                       {"subscribe", QJsonObject{{"name", plan}, {"replacement", replacement}}},
                       {"expire_time", expire},
                       {"traffic", traffic},
                       {"download", download},
                       {"upload", upload},
                       {"status", status},
                       {"token", token}};
}

QJsonObject listReply(const QList<Sub> &subs)
{
    QJsonArray list;
    for (const Sub &sub : subs)
        list.append(sub.json());
    return QJsonObject{{"code", 200}, {"msg", "success"}, {"data", QJsonObject{{"list", list}}}};
}

QByteArray configBody(const QStringList &tags)
{
    QStringList links;
    int n = 0;
    for (const QString &tag : tags) {
        // The percent-encoded tag goes in last, so no later arg() can take a sequence such as %20
        // for a place marker. The tags "A" and "B" give node1 and node2.
        links << QStringLiteral("ss://%1@node%2.example.com:8388#%3")
                     .arg(QString::fromLatin1(QByteArray("aes-256-gcm:pw").toBase64()))
                     .arg(++n)
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(tag)));
    }
    return links.join('\n').toUtf8().toBase64();
}

QJsonObject bodyAnswer(const QByteArray &body, int status)
{
    return QJsonObject{{"status", status}, {"body", QString::fromLatin1(body)}};
}

QString configUrl(const QString &token)
{
    QUrl url(API::Urls::apiSubscribe);
    QUrlQuery query;
    query.addQueryItem("token", token);
    url.setQuery(query);
    return url.toString();
}

QStringList events(const LogCapture &capture)
{
    QStringList out;
    for (const QJsonObject &line : capture.diagnostics(refreshTag))
        out << line.value("event").toString();
    return out;
}

QJsonObject lastEvent(const LogCapture &capture, const QString &event)
{
    QJsonObject found;
    for (const QJsonObject &line : capture.diagnostics(refreshTag)) {
        if (line.value("event").toString() == event)
            found = line;
    }
    return found;
}

QString queryToken(const QJsonObject &request)
{
    return QUrlQuery(request.value("query").toString()).queryItemValue("token", QUrl::FullyDecoded);
}

void Fixture::reset()
{
    routes = QJsonObject{{"GET /v1/public/user/info", AuthTestSupport::json({{"code", 200}, {"msg", "success"}})}};
    AuthFixture::reset(routes);
    presentation = std::make_unique<SubscriptionPresentation>(RemoteConfig::instance());
    newHandler();
}

void Fixture::newHandler()
{
    handler = std::make_unique<SubscribeHandler>(*auth, *presentation);
}

void Fixture::release()
{
    // Reverse order of creation, because the handler was built with references to the presentation
    // and the account. The SubscriptionHandler singleton outlives the fixture and is emptied by
    // hand.
    handler.reset();
    presentation.reset();
    auth.reset();
    SubscriptionHandler::instance().clearSubscriptions();
}

void Fixture::route(const QString &key, const QJsonValue &answer)
{
    // Replaces an earlier answer for the same key, then hands the panel the whole table again.
    routes.insert(key, answer);
    AuthTestSupport::setRoutes(*panel, routes);
}

bool Fixture::signIn(qint64 userId, const QString &email)
{
    sessionToken = AuthTestSupport::token(userId, AuthTestSupport::inOneDay(), QStringLiteral("s%1").arg(mark()));
    route("POST " + AuthTestSupport::loginPath, AuthTestSupport::json(AuthTestSupport::tokenReply(sessionToken)));
    return auth->login(email, "pass-word-1");
}

bool Fixture::fetch(const QList<Sub> &subs, const QStringList &tags)
{
    route("GET " + listPath, AuthTestSupport::json(listReply(subs)));
    route(configPath, bodyAnswer(configBody(tags)));
    return fetchAndWait();
}

bool Fixture::fetchAndWait()
{
    // wait() counts emissions that come while it runs, so nodesFetched has to arrive on a later
    // event loop pass. A refused fetch returns at once.
    QSignalSpy fetched(handler.get(), &SubscribeHandler::nodesFetched);
    if (!handler->fetchNodes())
        return false;
    return fetched.wait(10000);
}

} // namespace SubscribeTestSupport
