#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

#include "localHttpServer.h"
#include "logCapture.h"
#include "network/networkHandler.h"
#include "network/singleAttemptUpload.h"
#include "testProfile.h"

namespace {

using Response = LocalHttpServer::Response;
using Request = LocalHttpServer::Request;

// A finished reply with the URL, status and Location of one redirect response.
class RedirectReply : public QNetworkReply
{
public:
    RedirectReply(const QUrl &url, int status, const QByteArray &location)
    {
        setUrl(url);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        if (!location.isEmpty())
            setRawHeader("Location", location);
        open(QIODevice::ReadOnly);
    }
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

NetworkResult sendAndWait(const NetworkRequest &request)
{
    std::optional<NetworkResult> result;
    NetworkHandler::instance().send(request, nullptr, [&result](const NetworkResult &r) { result = r; });
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 5000))
        return {};
    return *result;
}

} // namespace

class TestRedirects : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    LocalHttpServer origin; // 127.0.0.1
    LocalHttpServer elsewhere; // 127.0.0.2: another origin

    QByteArray location(const QString &kind) const
    {
        if (kind == QLatin1String("relative"))
            return "/target";
        if (kind == QLatin1String("other host"))
            return elsewhere.url("/target").toEncoded();
        if (kind == QLatin1String("user info"))
            return "http://user:pw@127.0.0.2:" + QByteArray::number(elsewhere.port()) + "/target";
        if (kind == QLatin1String("user name only"))
            return "http://user@127.0.0.2:" + QByteArray::number(elsewhere.port()) + "/target";
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(origin.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        QVERIFY(elsewhere.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    }

    void init()
    {
        origin.clear();
        elsewhere.clear();
        origin.setHandler({});
        elsewhere.setHandler({});
    }

    void deviceReadsOnceAndRewindsOnlyWhenAllowed()
    {
        SingleAttemptUpload device("abcdef");
        QVERIFY(device.isSequential());
        QCOMPARE(device.bytesAvailable(), 6);
        char buf[8] = {};
        QCOMPARE(device.read(buf, 0), 0);
        QCOMPARE(device.read(buf, 4), 4);
        QCOMPARE(QByteArray(buf, 4), QByteArray("abcd"));
        QCOMPARE(device.pos(), 0);
        QCOMPARE(device.read(buf, 8), 2);
        QCOMPARE(device.read(buf, 8), -1);
        QVERIFY(!device.reset());
        QCOMPARE(device.write("x"), -1);

        RedirectReply redirect(QUrl(QStringLiteral("https://api.test/v1/a")), 307, "/v1/b");
        device.checkReplay(&redirect);
        QVERIFY(device.reset());
        QCOMPARE(device.bytesAvailable(), 6);
        QCOMPARE(device.read(buf, 8), 6);
        QCOMPARE(QByteArray(buf, 6), QByteArray("abcdef"));
        QVERIFY(!device.reset()); // one rewind per redirect

        device.checkReplay(&redirect);
        device.withdrawReplay(); // the redirected() signal
        QVERIFY(!device.reset());
        device.checkReplay(&redirect);
        RedirectReply finalAnswer(QUrl(QStringLiteral("https://api.test/v1/b")), 200, {});
        device.checkReplay(&finalAnswer); // later headers withdraw an unused permission
        QVERIFY(!device.reset());

        SingleAttemptUpload empty(QByteArray{});
        QCOMPARE(empty.read(buf, 0), 0);
        QCOMPARE(empty.read(buf, 1), -1);
    }

    void replayPermission_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<bool>("allowed");
        const QString https = QStringLiteral("https://api.test/v1/a?x=1");
        const QString http = QStringLiteral("http://api.test/v1/a");
        QTest::newRow("https 307 relative") << https << 307 << QByteArray("/v1/b") << true;
        QTest::newRow("https 308 to other https host") << https << 308 << QByteArray("https://b.test/x") << true;
        QTest::newRow("https 308 to http") << https << 308 << QByteArray("http://api.test/v1/b") << false;
        QTest::newRow("http 307 to other http host") << http << 307 << QByteArray("http://b.test/x") << true;
        QTest::newRow("http 307 to https") << http << 307 << QByteArray("https://b.test/x") << true;
        QTest::newRow("user and password") << https << 307 << QByteArray("https://u:p@b.test/x") << false;
        QTest::newRow("user name only") << https << 307 << QByteArray("https://u@b.test/x") << false;
        QTest::newRow("empty location") << https << 307 << QByteArray() << false;
        QTest::newRow("no host") << https << 307 << QByteArray("https:///x") << false;
        QTest::newRow("other scheme") << https << 307 << QByteArray("ftp://b.test/x") << false;
        QTest::newRow("301") << https << 301 << QByteArray("/v1/b") << false;
        QTest::newRow("302") << https << 302 << QByteArray("/v1/b") << false;
        QTest::newRow("303") << https << 303 << QByteArray("/v1/b") << false;
        QTest::newRow("200") << https << 200 << QByteArray("/v1/b") << false;
    }
    void replayPermission()
    {
        QFETCH(QString, url);
        QFETCH(int, status);
        QFETCH(QByteArray, location);
        QFETCH(bool, allowed);
        SingleAttemptUpload device("body");
        RedirectReply reply{QUrl(url), status, location};
        device.checkReplay(&reply);
        QCOMPARE(device.reset(), allowed);
    }

    // Redirects of a POST against real servers; the target counts what it received.
    void postRedirects_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("locationKind");
        QTest::addColumn<QByteArray>("targetMethod"); // empty: the target is never reached
        QTest::addColumn<bool>("bodyReplayed");
        QTest::addColumn<int>("qtError");
        QTest::newRow("307 same host") << 307 << "relative" << QByteArray("POST") << true << 0;
        QTest::newRow("308 same host") << 308 << "relative" << QByteArray("POST") << true << 0;
        QTest::newRow("307 other http host") << 307 << "other host" << QByteArray("POST") << true << 0;
        QTest::newRow("307 with user info refused")
            << 307 << "user info" << QByteArray() << false << int(QNetworkReply::ContentReSendError);
        QTest::newRow("307 with user name refused")
            << 307 << "user name only" << QByteArray() << false << int(QNetworkReply::ContentReSendError);
        QTest::newRow("303 becomes GET") << 303 << "relative" << QByteArray("GET") << false << 0;
        QTest::newRow("302 becomes GET") << 302 << "other host" << QByteArray("GET") << false << 0;
        QTest::newRow("301 becomes GET") << 301 << "relative" << QByteArray("GET") << false << 0;
    }
    void postRedirects()
    {
        QFETCH(int, status);
        QFETCH(QString, locationKind);
        QFETCH(QByteArray, targetMethod);
        QFETCH(bool, bodyReplayed);
        QFETCH(int, qtError);
        const QByteArray loc = location(locationKind);
        const QByteArray body = R"({"order":1})";
        auto handler = [status, loc](const Request &r) {
            if (r.target == "/start")
                return Response{status, {{"Location", loc}}, {}};
            return Response{200, {}, "done:" + r.method};
        };
        origin.setHandler(handler);
        elsewhere.setHandler(handler);

        const NetworkResult r = sendAndWait(NetworkRequest::post(origin.url("/start")).setJsonBody(body));
        QVERIFY(!r.requestId.isEmpty());
        QCOMPARE(origin.requests().value(0).body, body);
        QList<Request> atTarget;
        for (const LocalHttpServer *s : {&origin, &elsewhere})
            for (const Request &req : s->requests())
                if (req.target == "/target")
                    atTarget.append(req);
        if (targetMethod.isEmpty()) {
            QVERIFY(atTarget.isEmpty());
            QCOMPARE(r.error->qtErrorCode(), qtError);
            QVERIFY(r.requestSent);
            return;
        }
        QVERIFY2(r.ok(), r.error ? r.error->what() : "");
        QCOMPARE(atTarget.size(), 1);
        QCOMPARE(atTarget[0].method, targetMethod);
        QCOMPARE(atTarget[0].body, bodyReplayed ? body : QByteArray());
        QCOMPARE(r.body, "done:" + targetMethod);
    }

    void manualRedirectsAreLeftToTheCaller()
    {
        origin.setHandler([](const Request &) { return Response{307, {{"Location", "/target"}}, {}}; });
        const NetworkResult r =
            sendAndWait(NetworkRequest::post(origin.url("/start")).setJsonBody("{}").setManualRedirects(1));
        QCOMPARE(r.httpStatus, 307);
        QCOMPARE(origin.requests().size(), 1);
    }

    // Credentials set by the caller never reach another origin through a redirect.
    void credentialsStayWithTheirOrigin_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("crossOrigin");
        QTest::newRow("Authorization, 302 cross-origin") << QByteArray("Authorization") << 302 << true;
        QTest::newRow("Authorization, 307 cross-origin") << QByteArray("Authorization") << 307 << true;
        QTest::newRow("lower-case authorization, 308") << QByteArray("authorization") << 308 << true;
        QTest::newRow("Cookie, 302 cross-origin") << QByteArray("Cookie") << 302 << true;
        QTest::newRow("Authorization, 302 same origin") << QByteArray("Authorization") << 302 << false;
        QTest::newRow("Authorization, 307 same origin") << QByteArray("Authorization") << 307 << false;
        QTest::newRow("credentials in the body, 307 cross-origin") << QByteArray() << 307 << true;
        QTest::newRow("credentials in the body, 308 cross-origin") << QByteArray() << 308 << true;
        QTest::newRow("credentials in the body, 307 same origin") << QByteArray() << 307 << false;
    }
    void credentialsStayWithTheirOrigin()
    {
        QFETCH(QByteArray, header);
        QFETCH(int, status);
        QFETCH(bool, crossOrigin);
        const QByteArray loc = crossOrigin ? elsewhere.url("/target").toEncoded() : QByteArray("/target");
        auto handler = [status, loc](const Request &r) {
            return r.target == "/start" ? Response{status, {{"Location", loc}}, {}} : Response{200, {}, "landed"};
        };
        origin.setHandler(handler);
        elsewhere.setHandler(handler);

        LogCapture capture;
        NetworkRequest request = NetworkRequest::post(origin.url("/start")).setJsonBody(R"({"password":"pw"})");
        if (header.isEmpty()) // no header: the body is what carries the credentials
            request.setCredentialBody();
        else
            request.setHeader(header, "secret-token");
        const NetworkResult r = sendAndWait(request);
        if (!header.isEmpty()) {
            QCOMPARE(origin.requests().value(0).headers.value(header.toLower()), QByteArray("secret-token"));
            for (const Request &req : elsewhere.requests())
                QVERIFY(!req.headers.contains(header.toLower()));
        }
        if (crossOrigin) {
            QVERIFY(elsewhere.requests().isEmpty());
            QCOMPARE(r.error->qtErrorCode(), int(QNetworkReply::InsecureRedirectError));
            QJsonObject finish;
            for (const QJsonObject &line : capture.diagnostics(QStringLiteral("[Network][RequestDiagnostic]: ")))
                if (line.value("event").toString() == QLatin1String("request_finished"))
                    finish = line;
            QCOMPARE(finish.value("termination").toString(), QStringLiteral("network_error"));
            QCOMPARE(finish.value("httpStatus").toInt(), status);
            QCOMPARE(finish.value("responseUrl").toString(), origin.url("/start").toString());
            QCOMPARE(finish.value("redirectLocation").toString(), QString::fromUtf8(loc));
            QCOMPARE(finish.value("redirectTargetUrl").toString(), elsewhere.url("/target").toString());
        } else {
            QVERIFY2(r.ok(), r.error ? r.error->what() : "");
            QCOMPARE(origin.requests().size(), 2);
            if (!header.isEmpty())
                QCOMPARE(origin.requests()[1].headers.value(header.toLower()), QByteArray("secret-token"));
        }
    }

    void crossOriginWithoutCredentialsIsFollowed()
    {
        origin.setHandler([this](const Request &) {
            return Response{302, {{"Location", elsewhere.url("/target").toEncoded()}}, {}};
        });
        elsewhere.setHandler([](const Request &) { return Response{200, {}, "landed"}; });
        const NetworkResult r = sendAndWait(NetworkRequest::get(origin.url("/start")));
        QVERIFY(r.ok());
        QCOMPARE(r.body, QByteArray("landed"));
    }

    // Which Qt operation each method takes shows in what the server receives.
    void methodTable_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentLength"); // as the server saw it; empty: no header
        QTest::newRow("GET empty") << QByteArray("GET") << QByteArray() << QByteArray();
        QTest::newRow("GET with body") << QByteArray("GET") << QByteArray("q=1") << QByteArray("3");
        QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("data") << QByteArray("4");
        QTest::newRow("POST empty") << QByteArray("POST") << QByteArray() << QByteArray("0");
        QTest::newRow("OPTIONS empty") << QByteArray("OPTIONS") << QByteArray() << QByteArray("0");
        QTest::newRow("DELETE with body") << QByteArray("DELETE") << QByteArray("id=7") << QByteArray("4");
        QTest::newRow("lower-case post") << QByteArray("post") << QByteArray("x") << QByteArray("1");
    }
    void methodTable()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentLength);
        const NetworkResult r = sendAndWait(NetworkRequest(method, origin.url("/m")).setBody(body, "text/plain"));
        QVERIFY2(r.ok(), r.error ? r.error->what() : "");
        QCOMPARE(origin.requests().size(), 1);
        const Request &seen = origin.requests()[0];
        QCOMPARE(seen.method, method);
        QCOMPARE(seen.body, body);
        QCOMPARE(seen.headers.value("content-length"), contentLength);
    }

    void headIsSentAsHead()
    {
        const NetworkResult r = sendAndWait(NetworkRequest("HEAD", origin.url("/h")));
        QVERIFY(r.ok());
        QCOMPARE(origin.requests().value(0).method, QByteArray("HEAD"));
    }
};

QTEST_GUILESS_MAIN(TestRedirects)
#include "tst_redirects.moc"
