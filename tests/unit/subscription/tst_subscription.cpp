/*
 * Checks how a subscription body becomes proxy outbounds and how the handler stores them by URL.
 * The first half calls the free functions: the Base64 decoder, the body parser, which writes a
 * carrier configuration, and the extraction that gets the proxies back out of it. The second half
 * drives SubscriptionHandler, from direct storing to a download from a local HTTP server. Expected
 * log lines are part of the contract, so a fresh log capture starts before each test, and
 * outbounds are compared as compact JSON text.
 */
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <optional>

#include "localHttpServer.h"
#include "logTexts.h"
#include "logger/sensitiveValueRegistry.h"
#include "subscription/subscription.h"
#include "testProfile.h"

namespace {

// Builds a body in the form the parser accepts: the UTF-8 text of the links, one per line, wrapped
// in a single Base64 block.
QByteArray body(const QString &text)
{
    return text.toUtf8().toBase64();
}

QString b64(const char *text)
{
    return QString::fromLatin1(QByteArray(text).toBase64());
}

// JSON objects keep their members sorted by key, so two equal arrays give the same bytes here and
// a failure prints both as readable text.
QByteArray compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Brings a hand-written literal into the form compact() gives, which is why the literals may use
// spaces, line breaks and their own member order.
QByteArray normalised(const char *json)
{
    return QJsonDocument::fromJson(json).toJson(QJsonDocument::Compact);
}

// Each link pairs with the JSON of the same suffix below: converting kLinkS1 must give exactly
// kS1, and likewise for V1 and H1.
const QString kLinkS1 = "ss://" + b64("aes-256-gcm:pw-s1") + "@s1.example.com:8388#S1";
const QString kLinkV1 = "vless://id-v1@v1.example.com:443?security=tls&sni=v1.example.com#V1";
const QString kLinkH1 = "hy2://pw-h1@h1.example.com:443#H1";

const char *const kS1 = R"({"type":"shadowsocks","tag":"S1","server":"s1.example.com","server_port":8388,
                          "method":"aes-256-gcm","password":"pw-s1"})";
const char *const kV1 = R"({"type":"vless","tag":"V1","server":"v1.example.com","server_port":443,"uuid":"id-v1",
                          "packet_encoding":"xudp","tls":{"enabled":true,"server_name":"v1.example.com"}})";
const char *const kH1 = R"({"type":"hysteria2","tag":"H1","server":"h1.example.com","server_port":443,
                          "password":"pw-h1","tls":{"enabled":true}})";

// The summary line closes the parsing of a body. In the rows below, lines that look like links but
// don't convert count as rejected, and lines that are no link count as skipped.
QString counters(qsizetype bytes, int parsed, int rejected, int skipped)
{
    return QString("[Subscription][Parse]: inputBytes=%1 parsedEntries=%2 rejectedEntries=%3 skippedEntries=%4")
        .arg(bytes)
        .arg(parsed)
        .arg(rejected)
        .arg(skipped);
}

// The scheme is the name the parser logs, not always the one in the link: a tuic link is reported
// as "unsupported", and VLESS in capitals as "vless".
QString rejected(const char *scheme)
{
    return QString("[Subscription][Parse]: code=invalid_proxy_uri scheme=") + scheme;
}

const QString kNoEntries = "[Subscription][Parse]: code=no_valid_proxy_entries";

QJsonObject configWith(const QJsonArray &outbounds)
{
    return QJsonObject{{"outbounds", outbounds}};
}

} // namespace

class TestSubscription : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    // Held in an optional so that emplace() can drop the old capture and begin an empty one, both
    // between tests and in the middle of one.
    std::optional<LogCapture> m_log;

private slots:
    // Qt Test calls this before each test function and each data row, so log lines from one row
    // can't reach the next.
    void init() { m_log.emplace(); }

    void decodeBase64_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("padded") << QByteArray("aGVsbG8=") << QByteArray("hello");
        QTest::newRow("split over lines") << QByteArray("aGV\r\nsb\n G8=") << QByteArray("hello");
        // The second line would decode to more text, but decoding ends at the first padding sign
        // and does not resume.
        QTest::newRow("stops at the first equals sign") << QByteArray("aGk=\nd29ybGQ=") << QByteArray("hi");
        // Dropping "-" and "_" leaves "aGk": three characters carry 18 bits, which make the two
        // bytes of "hi" with two bits over.
        QTest::newRow("URL-safe characters skipped") << QByteArray("a-G_k") << QByteArray("hi");
        // Six characters carry 36 bits: four whole bytes, and the last four bits are discarded.
        QTest::newRow("left-over bits dropped") << QByteArray("aGVsbG") << QByteArray("hell");
        QTest::newRow("high bytes") << QByteArray("/+7/") << QByteArray("\xff\xee\xff");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("only padding") << QByteArray("==") << QByteArray();
    }

    void decodeBase64()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        // The leading colons are needed: inside this class the plain name means the test method,
        // not the function under test.
        const std::string decoded = ::decodeBase64(input.toStdString());
        QCOMPARE(QByteArray(decoded.data(), qsizetype(decoded.size())), expected);
    }

    void parseBody_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("logLines");
        QTest::addColumn<QByteArray>("outbounds");
        QTest::addColumn<QStringList>("tags");

        // Counts 3, 3 and 2: S1, V1 and H1 convert; vmess, tuic and the VLESS link without a port
        // are rejected; the lone carriage return and "not a link" are skipped. The empty piece
        // after the last line end is not counted.
        const QByteArray mixed = body(kLinkS1 + "\r\n" + kLinkV1 + "\r\n\r\nnot a link\r\nvmess://" + b64("{}")
                                      + "\r\ntuic://id:pw@t.example.com:443#T\r\nVLESS://id@v.example.com#NoPort\r\n"
                                      + kLinkH1 + "\r\n");
        // The blank Windows line is a lone carriage return: not empty before trimming, so skipped.
        QTest::newRow("mixed body with Windows line ends")
            << mixed << true
            << QStringList{rejected("vmess"), rejected("unsupported"), rejected("vless"), counters(mixed.size(), 3, 3, 2)}
            << "[" + normalised(kS1) + "," + normalised(kV1) + "," + normalised(kH1) + "]"
            << QStringList{"S1", "V1", "H1"};

        const QByteArray twoBlocks = body(kLinkS1 + "\n") + "\n" + body(kLinkH1 + "\n");
        // The row relies on padding at the end of the first block, since that is where decoding
        // stops. Without it the decoder would run on into the second block.
        QVERIFY(twoBlocks.contains('='));
        QTest::newRow("second Base64 block ignored")
            << twoBlocks << true << QStringList{counters(twoBlocks.size(), 1, 0, 0)} << "[" + normalised(kS1) + "]"
            << QStringList{"S1"};

        QByteArray wrapped = body(kLinkV1 + "\n" + kLinkH1);
        // The step is 61 because each inserted line break shifts the rest by one: breaks at 60,
        // 121 and so on leave lines of 60 characters.
        for (qsizetype at = 60; at < wrapped.size(); at += 61)
            wrapped.insert(at, '\n');
        QTest::newRow("Base64 wrapped over lines")
            << wrapped << true << QStringList{counters(wrapped.size(), 2, 0, 0)}
            << "[" + normalised(kV1) + "," + normalised(kH1) + "]" << QStringList{"V1", "H1"};

        QTest::newRow("empty body") << QByteArray() << false << QStringList{counters(0, 0, 0, 0), kNoEntries}
                                    << QByteArray() << QStringList();
        // The trojan link counts as rejected and the plain text as skipped. With nothing parsed,
        // the no-entries line follows the counters.
        const QByteArray unusable = body("trojan://pw@t.example.com:443#T\nplain text\n");
        QTest::newRow("nothing converts") << unusable << false
                                          << QStringList{rejected("trojan"), counters(unusable.size(), 0, 1, 1), kNoEntries}
                                          << QByteArray() << QStringList();
        // Refusals beyond the first five are only counted: a hostile body costs no record per line.
        QByteArray manyRefused = (kLinkS1 + "\n").toUtf8();
        // Seven refusals after one good link: five get their own log line, the further=2 line
        // stands for the rest, and the counters still report all 7.
        for (int i = 0; i < 7; ++i)
            manyRefused += "trojan://pw@t" + QByteArray::number(i) + ".example.com:443#T\n";
        manyRefused = body(QString::fromUtf8(manyRefused));
        QStringList manyRefusedLog(5, rejected("trojan"));
        manyRefusedLog << QStringLiteral("[Subscription][Parse]: code=invalid_proxy_uri further=2")
                       << counters(manyRefused.size(), 1, 7, 0);
        QTest::newRow("refusals past the first five counted") << manyRefused << true << manyRefusedLog
                                                              << "[" + normalised(kS1) + "]" << QStringList{"S1"};
        // The body is decoded as Base64 even when it holds readable links, so this one turns into
        // a single line that is no link and is counted as skipped.
        const QByteArray plain = (kLinkS1 + "\n").toUtf8();
        QTest::newRow("plain links are not recognised")
            << plain << false << QStringList{counters(plain.size(), 0, 0, 1), kNoEntries} << QByteArray() << QStringList();
    }

    void parseBody()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, accepted);
        QFETCH(QStringList, logLines);
        QFETCH(QByteArray, outbounds);
        QFETCH(QStringList, tags);

        // A member the parser has no reason to write, which shows whether a refused body left the
        // caller's object alone.
        const QJsonObject untouched{{"keep", 1}};
        QJsonObject config = untouched;
        QCOMPARE(configFromSubscriptionContent(content, &config), accepted);
        // The whole list is compared, so an additional line or a changed order fails the test as
        // well.
        QCOMPARE(logTexts(*m_log), logLines);
        if (!accepted) {
            QCOMPARE(config, untouched);
            return;
        }
        const ProxyOutbounds proxies = extractProxyOutbounds(config);
        QCOMPARE(compact(proxies.outbounds), outbounds);
        QCOMPARE(proxies.tags, tags);
        // The carrier configuration adds only the selector and the direct outbound.
        QCOMPARE(config.value("outbounds").toArray().size(), proxies.outbounds.size() + 2);
    }

    void extract_data()
    {
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<QByteArray>("outbounds");
        QTest::addColumn<QStringList>("tags");
        // Types are matched without regard to case, so Selector, URLTest and DNS drop out, as do
        // the text and the number. An entry without a type stays. Five outbounds remain but only
        // three tags, because the empty tag and the second "A" are left out of the list; "a"
        // counts as different from "A".
        const QJsonArray list = QJsonDocument::fromJson(R"([
            {"type":"Selector","tag":"sel"},{"type":"URLTest","tag":"auto"},{"type":"direct","tag":"direct"},
            {"type":"block","tag":"block"},{"type":"DNS","tag":"dns-out"},"text",7,
            {"type":"vless","tag":"A"},{"type":"vless","tag":""},{"type":"vless","tag":"A","n":2},
            {"type":"hysteria2","tag":"a"},{"tag":"B"}])")
                                    .array();
        QTest::newRow("mixed") << configWith(list)
                               << normalised(R"([{"type":"vless","tag":"A"},{"type":"vless","tag":""},
                                   {"type":"vless","tag":"A","n":2},{"type":"hysteria2","tag":"a"},{"tag":"B"}])")
                               << QStringList{"A", "a", "B"};
        // An object where the array should be is treated like a missing list, not as an error.
        QTest::newRow("no outbounds array") << QJsonObject{{"outbounds", QJsonObject{}}} << QByteArray("[]")
                                            << QStringList();
        QTest::newRow("empty config") << QJsonObject() << QByteArray("[]") << QStringList();
    }

    void extract()
    {
        QFETCH(QJsonObject, config);
        QFETCH(QByteArray, outbounds);
        QFETCH(QStringList, tags);
        const ProxyOutbounds proxies = extractProxyOutbounds(config);
        QCOMPARE(compact(proxies.outbounds), outbounds);
        QCOMPARE(proxies.tags, tags);
    }

    // A configuration without any proxy is still a valid entry: storing succeeds and the URL is
    // known, but its outbounds are empty. Storing the same URL again replaces the entry, keeps one
    // name and emits the signal a second time.
    void storeKeepsEmptyEntries()
    {
        SubscriptionHandler handler;
        QSignalSpy names(&handler, &SubscriptionHandler::subscriptionNamesChanged);
        const QJsonObject onlyGroups = configWith(QJsonDocument::fromJson(
            R"([{"type":"selector","tag":"p","outbounds":["x"]},{"type":"direct","tag":"direct"}])").array());
        QVERIFY(handler.storeSubscription("https://panel.example/api/subscribe?token=t1", onlyGroups));
        QVERIFY(handler.storeSubscription("https://panel.example/api/subscribe?token=t1", onlyGroups));
        QCOMPARE(names.count(), 2);
        QCOMPARE(handler.subscriptionNames(), QStringList{"https://panel.example/api/subscribe?token=t1"});
        QCOMPARE(handler.property("subscriptionNames").toStringList(), handler.subscriptionNames());
        QVERIFY(handler.hasSubscription("https://panel.example/api/subscribe?token=t1"));
        QVERIFY(handler.proxyOutbounds("https://panel.example/api/subscribe?token=t1").outbounds.isEmpty());
    }

    // A connection is built from the stored outbounds without walking them again, so storing
    // registers the sensitive values of a document the share-link builders did not write.
    void storeRegistersTheOutboundsItKeeps()
    {
        SubscriptionHandler handler;
        const QJsonObject config = configWith(QJsonDocument::fromJson(R"([
            {"type":"trojan","tag":"T","server":"stored-host.example.org","password":"stored-pass",
             "transport":{"type":"ws","headers":{"Token":"stored-token"}}},
            {"type":"direct","tag":"direct","server":"excluded-host.example.org"}])").array());
        QVERIFY(handler.storeSubscription("https://panel.example/api/subscribe?token=t2", config));
        const QStringList registered = sensitiveValueRegistry().snapshot();
        // The token sits two levels down in the transport headers, so registration has to walk
        // nested objects too. These values occur in no other test here, so a match can't come from
        // an earlier one.
        for (const char *value : {"stored-host.example.org", "stored-pass", "stored-token"})
            QVERIFY2(registered.contains(QLatin1String(value)), value);
        // The direct outbound is filtered out before storing, and its server must not be
        // registered with the others.
        QVERIFY(!registered.contains(QStringLiteral("excluded-host.example.org")));
    }

    // Replacing the store is all or nothing: the new set takes over with one signal, or the old
    // set stays without any. The steps build on each other, and the signal count runs through the
    // whole test.
    void replaceAll()
    {
        SubscriptionHandler handler;
        QSignalSpy names(&handler, &SubscriptionHandler::subscriptionNamesChanged);
        const QUrl b("https://panel.example/api/subscribe?token=B");
        const QUrl a("https://panel.example/api/subscribe?token=A");
        QVERIFY(handler.replaceAll({{b, body(kLinkS1)}, {a, body(kLinkV1)}, {b, body(kLinkH1)}}));
        QCOMPARE(names.count(), 1);
        // Key order, each URL once, the later body winning.
        QCOMPARE(handler.subscriptionNames(), (QStringList{a.toString(), b.toString()}));
        QCOMPARE(handler.proxyOutbounds(b.toString()).tags, QStringList{"H1"});
        QCOMPARE(handler.proxyOutbounds(a.toString()).tags, QStringList{"V1"});

        // Taken while A is still stored and checked again after A is gone.
        const ProxyOutbounds kept = handler.proxyOutbounds(a.toString());
        // Restarts the capture so that the count of parser summaries below covers just the failing
        // call.
        m_log.emplace();

        // One unusable body: nothing changes, nothing is emitted, later bodies are not read.
        const QUrl c("https://panel.example/api/subscribe?token=C");
        QVERIFY(!handler.replaceAll({{c, body(kLinkH1)}, {a, body("junk")}, {b, body(kLinkS1)}}));
        QCOMPARE(names.count(), 1);
        QCOMPARE(handler.subscriptionNames(), (QStringList{a.toString(), b.toString()}));
        QVERIFY(!handler.hasSubscription(c.toString()));
        // One summary for C, which parses, and one for A, which fails; a third would mean that B
        // was read after the failure.
        QCOMPARE(logTexts(*m_log).filter("inputBytes=").size(), 2);

        // A copy handed out earlier outlives the store's replacement.
        QVERIFY(handler.replaceAll({{c, body(kLinkH1)}}));
        QCOMPARE(handler.subscriptionNames(), QStringList{c.toString()});
        QCOMPARE(kept.tags, QStringList{"V1"});
        QCOMPARE(names.count(), 2);

        // An empty list clears, and emits only when there was something to clear.
        QVERIFY(handler.replaceAll({}));
        QCOMPARE(names.count(), 3);
        QVERIFY(handler.subscriptionNames().isEmpty());
        QVERIFY(handler.replaceAll({}));
        handler.clearSubscriptions();
        // The count stays at 3: neither the empty list nor clearSubscriptions() emits on a store
        // that is already empty.
        QCOMPARE(names.count(), 3);
    }

    // The URL is compared as written, because a token may depend on case. Looking up an unknown
    // URL gives empty lists and no error.
    void lookupsAreExact()
    {
        SubscriptionHandler handler;
        const QString url = "https://panel.example/api/subscribe?token=Mixed";
        QVERIFY(handler.replaceAll({{QUrl(url), body(kLinkS1)}}));
        QVERIFY(handler.hasSubscription(url));
        QVERIFY(!handler.hasSubscription(url.toLower()));
        const ProxyOutbounds missing = handler.proxyOutbounds(url.toLower());
        QVERIFY(missing.outbounds.isEmpty() && missing.tags.isEmpty());
        QCOMPARE(handler.proxyOutbounds(url).outbounds.size(), 1);
    }

    void instanceIsShared()
    {
        QCOMPARE(&SubscriptionHandler::instance(), &SubscriptionHandler::instance());
        // Without a parent, no other QObject deletes the shared instance.
        QVERIFY(SubscriptionHandler::instance().parent() == nullptr);
    }

    // An empty failureLine means that no download failure may be logged. That holds for the
    // unusable body as well: the download worked and only the parsing failed.
    void addSubUrl_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("failureLine");
        QTest::newRow("usable body") << 200 << body(kLinkS1 + "\n" + kLinkH1) << true << "";
        QTest::newRow("unusable body") << 200 << body("junk") << false << "";
        QTest::newRow("HTTP error") << 404 << QByteArray("missing") << false << " httpStatus=404";
    }

    void addSubUrl()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, stored);
        QFETCH(QString, failureLine);
        LocalHttpServer server;
        QVERIFY(server.listen());
        // The handler captures the row's values by reference, which is fine as long as the server
        // lives in the same function as they do.
        server.setHandler([&](const LocalHttpServer::Request &) {
            LocalHttpServer::Response response;
            response.status = status;
            response.body = reply;
            return response;
        });
        SubscriptionHandler handler;
        const QUrl url = server.url("/api/subscribe?token=abc");
        // The result comes back from the call itself, so the store and the recorded requests can
        // be checked straight away.
        QCOMPARE(handler.addSubURL(url), stored);
        QCOMPARE(handler.hasSubscription(url.toString()), stored);
        if (stored)
            QCOMPARE(handler.proxyOutbounds(url.toString()).tags, (QStringList{"S1", "H1"}));
        // Exactly one request in each row, so an HTTP error must not lead to a second attempt.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().method, QByteArray("GET"));
        QCOMPARE(server.requests().first().headers.value("user-agent"), QByteArray("Qumo VPN/1.6.2 (windows)"));
        const QStringList failures = logTexts(*m_log).filter("Failed to load subscription: ");
        if (failureLine.isEmpty()) {
            QVERIFY(failures.isEmpty());
        } else {
            QCOMPARE(failures.size(), 1);
            // The status has to end the line, after the Qt error that is checked next.
            QVERIFY2(failures.first().endsWith(failureLine), qPrintable(failures.first()));
            QVERIFY2(failures.first().contains(" qtError="), qPrintable(failures.first()));
        }
    }
};

QTEST_GUILESS_MAIN(TestSubscription)
#include "tst_subscription.moc"
