#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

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
class Scenario
{
public:
    struct Response
    {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int delayMs = 0;
        bool drop = false;
        qint64 contentLength = -1;
    };

    // Returns false and sets error when the file cannot be read or is not a scenario.
    bool load(const QString &path, QString *error);
    void setDocument(const QJsonObject &document) { m_document = document; }
    // host is "127.0.0.1:port".
    void setHost(const QString &host) { m_host = host; }

    // The answer to the next request of this method and path; counts the requests per route.
    Response respond(const QByteArray &method, const QString &path, const QUrlQuery &query = {},
                     const QByteArray &body = {});

private:
    QJsonValue substituted(const QJsonValue &value) const;
    Response fromJson(const QJsonObject &object) const;
    // The case of response that matches the request's body, else response itself.
    static QJsonObject matchingCase(const QJsonObject &response, const QByteArray &body);

    QJsonObject m_document;
    QString m_host;
    QUrlQuery m_query; // of the request being answered
    QHash<QString, int> m_served;
};
