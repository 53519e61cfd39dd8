#include <QDateTime>
#include <QLocale>
#include <QNetworkReply>
#include <QtTest>

#include "network/networkError.h"
#include "network/networkHandler.h"
#include "localHttpServer.h"
#include "testProfile.h"

namespace {

// A finished reply with exactly the status, headers, error and body a case needs, for the
// classification tables. The dispatcher tests below use real replies from a real server.
class FinishedReply : public QNetworkReply
{
public:
    FinishedReply(QNetworkReply::NetworkError error, const QString &errorText, int status,
                  const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
        : m_body(body)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered); // before setError: open() clears the text
        setError(error, errorText);
        if (status > 0)
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        for (const auto &[name, value] : headers)
            setRawHeader(name, value);
        setFinished(true);
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return m_body.size() - m_pos + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, qint64(m_body.size()) - m_pos);
        if (n <= 0)
            return -1;
        memcpy(data, m_body.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }

private:
    QByteArray m_body;
    qint64 m_pos = 0;
};

QByteArray httpDate(const QDateTime &utc)
{
    return QLocale::c().toString(utc, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
}

using Headers = QList<QPair<QByteArray, QByteArray>>;

} // namespace

class TestNetworkError : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    void truncation_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("truncated");
        const QString exact(1024, QLatin1Char('a'));
        QTest::newRow("1024 units stay whole") << exact << exact << false;
        QTest::newRow("1025 units are cut to 1024")
            << QString(1025, QLatin1Char('b')) << QString(1012, QLatin1Char('b')) + " [truncated]" << true;
        // 1011 plain units, then a surrogate pair whose high half would be unit 1012.
        const QString pair = QString::fromUcs4(U"\U0001F600");
        const QString surrogate = QString(1011, QLatin1Char('c')) + pair + QString(20, QLatin1Char('c'));
        QTest::newRow("no split surrogate pair")
            << surrogate << QString(1011, QLatin1Char('c')) + " [truncated]" << true;
    }
    void truncation()
    {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QFETCH(bool, truncated);
        const NetworkError e(99, message, 0);
        QCOMPARE(e.message(), expected);
        QCOMPARE(QString::fromUtf8(e.what()), expected);
        QCOMPARE(e.toJson().value("messageTruncated").toBool(), truncated);
    }

    void classification_data()
    {
        QTest::addColumn<int>("qtError");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("connection");
        QTest::addColumn<bool>("timeout");
        QTest::addColumn<bool>("auth");
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("userMessage");
        const QString connect = QStringLiteral("Unable to connect to server");
        const QString timedOut = QStringLiteral("Connection timed out");
        const QString expired = QStringLiteral("Authentication expired, please log in again");
        QTest::newRow("no endpoints") << 99 << 0 << "No endpoints configured" << true << false << false << false << connect;
        QTest::newRow("interrupted") << 5 << 0 << "Request interrupted" << false << true << false << false << timedOut;
        QTest::newRow("refused") << 1 << 0 << "x" << true << false << false << false << connect;
        QTest::newRow("closed") << 2 << 0 << "x" << true << false << false << false << connect;
        QTest::newRow("not found") << 3 << 0 << "x" << true << false << false << false << connect;
        QTest::newRow("qt timeout") << 4 << 0 << "x" << false << true << false << false << timedOut;
        QTest::newRow("403 whatever the message") << 201 << 403 << "forbidden here" << false << false << true << false
                                                 << expired;
        QTest::newRow("401") << 204 << 401 << "x" << false << false << true << false << expired;
        QTest::newRow("429 whatever the code") << 2 << 429 << "slow" << true << false << false << false
                                              << "Too many requests";
        QTest::newRow("503") << 403 << 503 << "busy" << false << false << false << true
                             << "Server error, please try again later";
        QTest::newRow("timeout before 5xx") << 4 << 500 << "x" << false << true << false << true << timedOut;
        QTest::newRow("404 shows its message") << 203 << 404 << "Route missing" << false << false << false << false
                                              << "Route missing";
    }
    void classification()
    {
        QFETCH(int, qtError);
        QFETCH(int, status);
        QFETCH(QString, message);
        const NetworkError e(qtError, message, status);
        QTEST(e.isConnectionError(), "connection");
        QTEST(e.isTimeout(), "timeout");
        QTEST(e.isAuthError(), "auth");
        QTEST(e.isServerError(), "server");
        QTEST(e.userMessage(), "userMessage");
        QCOMPARE(e.retryAfterSeconds(), 0);
        QVERIFY(e.terminationReason().isEmpty());
        const QJsonObject json = e.toJson();
        QCOMPARE(json.value("qtErrorCode").toInt(), qtError);
        QCOMPARE(json.value("httpStatus").toInt(), status);
        QCOMPARE(json.value("error").toString(), message);
        QCOMPARE(json.value("termination").toString(), QString());
        QCOMPARE(json.value("retryAfterSeconds").toInt(), 0);
    }

    void retryAfter_data()
    {
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<int>("expected");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime ref(QDate(2026, 3, 1), QTime(12, 0, 0), QTimeZone::utc());
        QTest::newRow("seconds") << QByteArray("120") << QByteArray() << 120;
        QTest::newRow("seconds with blanks") << QByteArray("  7 ") << QByteArray() << 7;
        QTest::newRow("saturates") << QByteArray("99999999999999999999") << QByteArray() << 2147483647;
        QTest::newRow("sign") << QByteArray("+5") << QByteArray() << 0;
        QTest::newRow("negative") << QByteArray("-5") << QByteArray() << 0;
        QTest::newRow("word") << QByteArray("soon") << QByteArray() << 0;
        QTest::newRow("empty") << QByteArray("   ") << QByteArray() << 0;
        QTest::newRow("129 bytes") << QByteArray(129, '1') << QByteArray() << 0;
        QTest::newRow("128 digits") << QByteArray(128, '1') << QByteArray() << 2147483647;
        // Without a usable Date header the reference is now; 90.2 s rounds up to 91. The date has
        // whole seconds, so aim it 90.2 s past a moment shortly before the error is built.
        QTest::newRow("date against now") << httpDate(now.addMSecs(90200)) << QByteArray() << -91;
        QTest::newRow("date against Date header") << httpDate(ref.addSecs(90)) << httpDate(ref) << 90;
        QTest::newRow("date equal to reference") << httpDate(ref) << httpDate(ref) << 0;
        QTest::newRow("date before reference") << httpDate(ref.addSecs(-5)) << httpDate(ref) << 0;
        QTest::newRow("bad Date header falls back to now") << httpDate(ref.addSecs(60)) << QByteArray("yesterday") << 0;
        QTest::newRow("far future saturates") << QByteArray("Fri, 01 Jan 9999 00:00:00 GMT") << httpDate(ref)
                                              << 2147483647;
        QTest::newRow("wrong zone") << QByteArray("Sun, 01 Mar 2026 12:01:00 UTC") << httpDate(ref) << 0;
    }
    void retryAfter()
    {
        QFETCH(QByteArray, retryAfter);
        QFETCH(QByteArray, date);
        QFETCH(int, expected);
        Headers headers{{"Retry-After", retryAfter}};
        if (!date.isEmpty())
            headers.append({"Date", date});
        FinishedReply reply(QNetworkReply::UnknownContentError, QStringLiteral("x"), 429, headers, {});
        const NetworkError e = NetworkError::fromReply(&reply);
        if (expected < 0) // "about": the second boundary may pass while the row runs
            QVERIFY2(e.retryAfterSeconds() == -expected || e.retryAfterSeconds() == -expected - 1,
                     qPrintable(QString::number(e.retryAfterSeconds())));
        else
            QCOMPARE(e.retryAfterSeconds(), expected);
        QCOMPARE(e.toJson().value("retryAfterSeconds").toInt(), e.retryAfterSeconds());
    }

    // What the user reads of a failed reply: the panel's "msg" where it sent one, else the
    // caller's own text. Qt's English text, with the panel's address in it, stays in message()
    // for the log.
    void userSeesThePanelMessageOrTheClientText_data()
    {
        QTest::addColumn<int>("qtError");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("userMessage"); // with "Failed to fetch order status" as the fallback
        QTest::addColumn<QString>("panelFirst");
        const QString fallback = QStringLiteral("Failed to fetch order status");
        QTest::newRow("404, empty body") << 203 << 404 << QByteArray() << fallback << fallback;
        QTest::newRow("404, JSON without msg") << 203 << 404 << QByteArray(R"({"code":404})") << fallback << fallback;
        QTest::newRow("400, not JSON") << 302 << 400 << QByteArray("<html>Bad Request</html>") << fallback << fallback;
        QTest::newRow("400, blank msg") << 302 << 400 << QByteArray(R"({"msg":"  "})") << fallback << fallback;
        QTest::newRow("content error without a status") << 299 << 0 << QByteArray() << fallback << fallback;
        QTest::newRow("400 with msg") << 302 << 400 << QByteArray(R"({"msg":"Order not found"})")
                                      << "Order not found" << "Order not found";
        QTest::newRow("500 with msg") << 403 << 500 << QByteArray(R"({"msg":"maintenance"})")
                                      << "Server error, please try again later" << "maintenance";
        QTest::newRow("500 without msg") << 403 << 500 << QByteArray("oops") << "Server error, please try again later"
                                         << "Server error, please try again later";
    }
    void userSeesThePanelMessageOrTheClientText()
    {
        QFETCH(int, qtError);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, userMessage);
        const QString qtText = QStringLiteral("Error transferring https://panel.example/v1/public/order/detail?order_no=A1"
                                              " - server replied: Not Found");
        FinishedReply reply(QNetworkReply::NetworkError(qtError), qtText, status, {}, body);
        const NetworkError e = NetworkError::fromReply(&reply);
        const QString fallback = QStringLiteral("Failed to fetch order status");
        QCOMPARE(e.userMessage(fallback), userMessage);
        QTEST(e.panelMessageOr(fallback), "panelFirst");
        QCOMPARE(e.userMessage(), userMessage == fallback ? QStringLiteral("Request failed") : userMessage);
        // The log keeps Qt's text wherever the panel said nothing.
        const QString panelFirst = e.panelMessageOr(fallback);
        const bool panelSpoke = panelFirst != fallback && !panelFirst.startsWith(QLatin1String("Server error"));
        QCOMPARE(e.toJson().value("error").toString(), panelSpoke ? panelFirst : qtText);
    }

    void fromReplyBody_data()
    {
        QTest::addColumn<int>("qtError");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QVariant>("backendCode");
        QTest::newRow("backend msg") << 403 << "Service unavailable" << 503
                                     << QByteArray(R"({"code":503,"msg":"  maintenance  "})") << "maintenance"
                                     << "json_message" << "backend_msg" << QVariant(503);
        QTest::newRow("numeric msg") << 403 << "transport text" << 503 << QByteArray(R"({"code":"x","msg":42})")
                                     << "transport text" << "json_without_message" << "transport" << QVariant();
        QTest::newRow("blank msg") << 403 << "transport text" << 500 << QByteArray(R"({"msg":"   "})")
                                   << "transport text" << "json_without_message" << "transport" << QVariant();
        QTest::newRow("array") << 203 << "gone" << 404 << QByteArray("[1,2]") << "gone" << "json_without_message"
                               << "transport" << QVariant();
        QTest::newRow("not json") << 203 << "gone" << 404 << QByteArray("<html>") << "gone" << "non_json"
                                  << "transport" << QVariant();
        QTest::newRow("json scalar") << 203 << "gone" << 404 << QByteArray("\"text\"") << "gone" << "non_json"
                                     << "transport" << QVariant();
        QTest::newRow("empty body") << 203 << "gone" << 404 << QByteArray() << "gone" << "empty_body" << "transport"
                                    << QVariant();
        QTest::newRow("too large") << 403 << "big" << 503
                                   << QByteArray(R"({"msg":"hidden")") + QByteArray(70000, ' ') + "}" << "big"
                                   << "body_too_large" << "transport" << QVariant();
    }
    void fromReplyBody()
    {
        QFETCH(int, qtError);
        QFETCH(QString, errorText);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QVariant, backendCode);
        FinishedReply reply(QNetworkReply::NetworkError(qtError), errorText, status, {}, body);
        const NetworkError e = NetworkError::fromReply(&reply);
        QTEST(e.message(), "message");
        const QJsonObject json = e.toJson();
        QTEST(json.value("bodySummaryReason").toString(), "summary");
        QTEST(json.value("errorMessageSource").toString(), "source");
        QCOMPARE(json.value("responseBodyBytes").toInteger(), qint64(body.size()));
        QCOMPARE(json.value("responseBodyOmitted").toBool(), !body.isEmpty());
        QCOMPARE(json.contains("backendCode"), backendCode.isValid());
        if (backendCode.isValid())
            QCOMPARE(json.value("backendCode").toInt(), backendCode.toInt());
        QCOMPARE(e.qtErrorCode(), qtError);
        QCOMPARE(e.httpStatus(), status);
        QVERIFY(!json.contains("requestId"));
        if (json.value("bodySummaryReason").toString() == QLatin1String("body_too_large"))
            QCOMPARE(reply.bytesAvailable(), qint64(body.size())); // left unread
        // The body itself never enters the diagnostics.
        QVERIFY(!QJsonDocument(json).toJson().contains("hidden"));
    }

    void headerDiagnostics()
    {
        const QByteArray longType = "text/plain; x=" + QByteArray(286, 'y');
        FinishedReply reply(QNetworkReply::ContentNotFoundError, QStringLiteral("gone"), 404,
                            {{"Content-Type", longType}, {"X-Request-ID", "  req \t  42  "}}, {});
        reply.setProperty("app.requestId", QStringLiteral("17"));
        reply.setProperty("app.requestTerminationReason", QStringLiteral("route_changed"));
        const NetworkError e = NetworkError::fromReply(&reply);
        const QJsonObject json = e.toJson();
        QCOMPARE(longType.size(), 300);
        QCOMPARE(json.value("responseContentType").toString(), QString::fromLatin1(longType.left(116)) + " [truncated]");
        QCOMPARE(json.value("serverRequestId").toString(), QStringLiteral("req 42"));
        QVERIFY(!json.contains("cfRay"));
        QCOMPARE(json.value("requestId").toString(), QStringLiteral("17"));
        QCOMPARE(e.terminationReason(), QStringLiteral("route_changed"));
        QCOMPARE(json.value("termination").toString(), QStringLiteral("route_changed"));

        // Simplification can bring a long value back under the limit: no marker then.
        const QByteArray spaced = "a" + QByteArray(200, ' ') + "b";
        FinishedReply spacedReply(QNetworkReply::ContentNotFoundError, QStringLiteral("gone"), 404,
                                  {{"CF-Ray", spaced}}, {});
        QCOMPARE(NetworkError::fromReply(&spacedReply).toJson().value("cfRay").toString(), QStringLiteral("a"));
    }

    // The same classification on a real reply from the dispatcher.
    void realServerReply()
    {
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const LocalHttpServer::Request &) {
            return LocalHttpServer::Response{503,
                                             {{"Content-Type", "application/json"}, {"Retry-After", "30"}},
                                             R"({"code":503,"msg":" overloaded "})"};
        });
        try {
            NetworkHandler::instance().sendBlocking(NetworkRequest::get(server.url("/busy")));
            QFAIL("a 503 must throw");
        } catch (const NetworkError &e) {
            QCOMPARE(e.httpStatus(), 503);
            QCOMPARE(e.qtErrorCode(), int(QNetworkReply::ServiceUnavailableError));
            QCOMPARE(e.message(), QStringLiteral("overloaded"));
            QCOMPARE(e.retryAfterSeconds(), 30);
            QCOMPARE(e.userMessage(), QStringLiteral("Server error, please try again later"));
            const QJsonObject json = e.toJson();
            QCOMPARE(json.value("backendCode").toInt(), 503);
            QCOMPARE(json.value("responseContentType").toString(), QStringLiteral("application/json"));
            QCOMPARE(json.value("termination").toString(), QString());
            QVERIFY(!json.value("requestId").toString().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestNetworkError)
#include "tst_networkerror.moc"
