/*
 * Drives a DnsResolver against servers that the tests start themselves: a dnsmasq instance for one
 * test and a scripted TestDnsResponder for the others. Each test builds its servers, passes their
 * ports through configFor and usually calls resolve, which runs the event loop until the callback
 * delivers a result. The query counters then tell network answers from cached ones, on the footing
 * that an uncached lookup costs two queries, one for A and one for AAAA. The limits in the
 * anonymous namespace tie the timing checks together, so changing one shifts what several tests
 * prove.
 */
#include <QElapsedTimer>
#include <QUdpSocket>
#include <QtTest>

#include "dns/dnsResolver.h"
#include "testDnsResponder.h"
#include "testDnsmasq.h"
#include "testProfile.h"

namespace {

// Short waits: every server here is on loopback.
constexpr int kAttemptMs = 300;
// Limit for a whole lookup. It has room for six attempts of 300 ms (1800 ms), and it doubles as
// the upper bound in the failover test.
constexpr int kLookupMs = 2000;

DnsServer serverAt(quint16 port)
{
    return DnsServer{QHostAddress::LocalHost, port};
}

// The order of the list matters: the failover test passes the broken server first and expects the
// answer from the second.
DnsResolverConfig configFor(const QList<DnsServer> &servers)
{
    DnsResolverConfig config;
    config.servers = servers;
    config.attemptTimeoutMs = kAttemptMs;
    config.lookupTimeoutMs = kLookupMs;
    return config;
}

// Runs one lookup to completion.
DnsLookupResult resolve(DnsResolver &resolver, const QString &host)
{
    // Stays empty until the callback runs, which keeps "no callback yet" apart from a delivered
    // error.
    std::optional<DnsLookupResult> result;
    // Declared after result, so it is destroyed first: the callback writes to result by reference
    // and must not run once that local is gone.
    QObject context;
    resolver.lookup(host, &context, [&](const DnsLookupResult &r) { result = r; });
    // The QTRY macro contains a plain return, which would not compile in a function that returns a
    // value, so a lambda takes it. The wait is 6000 ms, three times the configured limit, so the
    // resolver's own timeout gets to report first.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), kLookupMs * 3); }();
    // A failed wait is already recorded by then; the substitute result lets the caller's checks go
    // on without touching an empty optional.
    return result.value_or(DnsLookupResult{{}, QStringLiteral("no result delivered")});
}

} // namespace

class TestDnsResolver : public QObject
{
    Q_OBJECT

public:
    QUMO_TEST_INIT_MAIN

private slots:
    void resolvesNamesThatOnlyDnsmasqKnows()
    {
        TestDnsmasq dnsmasq;
        QVERIFY2(dnsmasq.start({{"name.test", QHostAddress("127.0.0.1")}, {"name.test", QHostAddress("::1")},
                                {"v4only.test", QHostAddress("192.0.2.44")}}),
                 qPrintable(dnsmasq.errorString()));
        DnsResolver resolver(configFor({serverAt(dnsmasq.port())}));

        // The mixed case differs from the configured name on purpose, as DNS names compare without
        // regard to case.
        const DnsLookupResult both = resolve(resolver, "Name.Test");
        QVERIFY2(both.ok(), qPrintable(both.error));
        // The comparison is sensitive to order: the IPv4 address has to come before the IPv6 one.
        QCOMPARE(both.addresses, (QList<QHostAddress>{QHostAddress("127.0.0.1"), QHostAddress("::1")}));

        // This name has no IPv6 record; the missing half must not turn the lookup into an error or
        // add an entry.
        const DnsLookupResult v4 = resolve(resolver, "v4only.test");
        QCOMPARE(v4.addresses, QList<QHostAddress>{QHostAddress("192.0.2.44")});

        const DnsLookupResult missing = resolve(resolver, "absent.test");
        QVERIFY(!missing.ok());
        QCOMPARE(missing.error, QStringLiteral("host not found"));
    }

    void answersIpLiteralsAndRejectsBadNames()
    {
        // Holds no records; it is there to count. Zero queries at the end shows that the literals
        // and the bad name were settled without asking a server.
        TestDnsResponder responder;
        QVERIFY(responder.start());
        DnsResolver resolver(configFor({serverAt(responder.port())}));
        QCOMPARE(resolve(resolver, "192.0.2.7").addresses, QList<QHostAddress>{QHostAddress("192.0.2.7")});
        QCOMPARE(resolve(resolver, "2001:db8::7").addresses, QList<QHostAddress>{QHostAddress("2001:db8::7")});
        // Two dots in a row make an empty label, which a host name cannot contain.
        QCOMPARE(resolve(resolver, "bad..name").error, QStringLiteral("invalid host name"));
        QCOMPARE(responder.udpQueries(), 0);
    }

    void retriesTruncatedAnswersOverTcp()
    {
        TestDnsResponder responder;
        QVERIFY(responder.start());
        responder.setRecords("big.test", {QHostAddress("192.0.2.1"), QHostAddress("2001:db8::1")});
        responder.setMode(TestDnsResponder::Mode::TruncateUdp);
        DnsResolver resolver(configFor({serverAt(responder.port())}));

        const DnsLookupResult result = resolve(resolver, "big.test");
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.addresses, (QList<QHostAddress>{QHostAddress("192.0.2.1"), QHostAddress("2001:db8::1")}));
        // Both UDP answers arrive truncated, and each question is then repeated over TCP: two
        // queries on either transport.
        QCOMPARE(responder.udpQueries(), 2);
        QCOMPARE(responder.tcpQueries(), 2);
    }

    void ignoresAnswersThatAreNotTheAnswer_data()
    {
        QTest::addColumn<TestDnsResponder::Mode>("mode");
        QTest::newRow("random bytes") << TestDnsResponder::Mode::GarbageFirst;
        QTest::newRow("mismatched id") << TestDnsResponder::Mode::WrongIdFirst;
        QTest::newRow("oversized datagram") << TestDnsResponder::Mode::OversizedFirst;
        QTest::newRow("answer to another question") << TestDnsResponder::Mode::WrongQuestionFirst;
    }
    // The lookup must still end with the real address, so a bad datagram may neither finish the
    // lookup nor supply its result.
    void ignoresAnswersThatAreNotTheAnswer()
    {
        QFETCH(TestDnsResponder::Mode, mode);
        TestDnsResponder responder;
        QVERIFY(responder.start());
        responder.setRecords("real.test", {QHostAddress("192.0.2.20")});
        responder.setMode(mode);
        DnsResolver resolver(configFor({serverAt(responder.port())}));

        const DnsLookupResult result = resolve(resolver, "real.test");
        QCOMPARE(result.addresses, QList<QHostAddress>{QHostAddress("192.0.2.20")});
        QVERIFY(!result.addresses.contains(TestDnsResponder::bogusAddress()));
    }

    void failsOverToTheSecondary_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::newRow("silent server") << "silent";
        QTest::newRow("closed port") << "closed";
        QTest::newRow("server failure") << "servfail";
        QTest::newRow("unreachable address family") << "ipv6";
    }
    void failsOverToTheSecondary()
    {
        QFETCH(QString, primary);
        TestDnsResponder secondary;
        QVERIFY(secondary.start());
        secondary.setRecords("fallback.test", {QHostAddress("192.0.2.30")});

        // Started for the "silent" and "servfail" rows alone; the other two rows build a primary
        // address with nothing of ours behind it.
        TestDnsResponder first;
        QUdpSocket closed;
        DnsServer primaryServer;
        if (primary == "closed") {
            // Port 0 lets the system pick a free port. Closing the socket afterwards leaves a port
            // number with no listener behind it.
            QVERIFY(closed.bind(QHostAddress::LocalHost, 0));
            primaryServer = serverAt(closed.localPort());
            closed.close();
        } else if (primary == "ipv6") {
            // A documentation address: no route on loopback-only machines, silence elsewhere.
            primaryServer = DnsServer{QHostAddress("2001:db8::53"), 53};
        } else {
            QVERIFY(first.start());
            first.setMode(primary == "silent" ? TestDnsResponder::Mode::Silent : TestDnsResponder::Mode::ServerFailure);
            primaryServer = serverAt(first.port());
        }

        DnsResolver resolver(configFor({primaryServer, serverAt(secondary.port())}));
        QElapsedTimer timer;
        timer.start();
        const DnsLookupResult result = resolve(resolver, "fallback.test");
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.addresses, QList<QHostAddress>{QHostAddress("192.0.2.30")});
        // An answer within 2000 ms shows that the resolver moved on after a 300 ms attempt and did
        // not spend the whole limit on the primary.
        QVERIFY2(timer.elapsed() < kLookupMs, qPrintable(QString::number(timer.elapsed())));
    }

    void givesUpWithinTheLookupTimeout()
    {
        TestDnsResponder silent;
        QVERIFY(silent.start());
        silent.setMode(TestDnsResponder::Mode::Silent);
        // The same silent server is listed eight times: at 300 ms each, one pass would take 2400
        // ms. Giving up before 1500 ms can therefore only come from the 700 ms lookup limit, not
        // from running out of servers.
        DnsResolverConfig config = configFor({serverAt(silent.port()), serverAt(silent.port()), serverAt(silent.port()),
                                              serverAt(silent.port()), serverAt(silent.port()), serverAt(silent.port()),
                                              serverAt(silent.port()), serverAt(silent.port())});
        config.lookupTimeoutMs = 700;
        DnsResolver resolver(config);
        QElapsedTimer timer;
        timer.start();
        const DnsLookupResult result = resolve(resolver, "never.test");
        QVERIFY(!result.ok());
        QVERIFY(!result.error.isEmpty());
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    }

    void cachesForTheTtl()
    {
        TestDnsResponder responder;
        QVERIFY(responder.start());
        responder.setRecords("ttl.test", {QHostAddress("192.0.2.40")});
        responder.setTtl(1);
        DnsResolver resolver(configFor({serverAt(responder.port())}));

        QVERIFY(resolve(resolver, "ttl.test").ok());
        const int afterFirst = responder.udpQueries();
        QCOMPARE(afterFirst, 2); // A and AAAA
        // Upper case and a trailing dot must lead to the same cache entry as the first spelling.
        // This lookup has to start within the one second TTL.
        QVERIFY(resolve(resolver, "TTL.test.").ok());
        // The A answer is held for its TTL; the empty AAAA answer came without SOA, so it is not.
        QCOMPARE(responder.udpQueries(), afterFirst + 1);

        // The comma operator runs a lookup on each poll before the counter is read, so the count
        // keeps moving while the macro waits.
        QTRY_VERIFY_WITH_TIMEOUT((resolve(resolver, "ttl.test"), responder.udpQueries() >= afterFirst + 4), 3000);
    }

    void ttlZeroIsNotCached()
    {
        TestDnsResponder responder;
        QVERIFY(responder.start());
        responder.setRecords("zero.test", {QHostAddress("192.0.2.41")});
        responder.setTtl(0);
        DnsResolver resolver(configFor({serverAt(responder.port())}));
        QVERIFY(resolve(resolver, "zero.test").ok());
        QVERIFY(resolve(resolver, "zero.test").ok());
        // Two lookups at two queries each; a cached answer would leave the count below four.
        QCOMPARE(responder.udpQueries(), 4);
    }

    void clearingTheCacheAnswersFresh()
    {
        TestDnsResponder responder;
        QVERIFY(responder.start());
        responder.setRecords("moving.test", {QHostAddress("192.0.2.50")});
        DnsResolver resolver(configFor({serverAt(responder.port())}));
        QCOMPARE(resolve(resolver, "moving.test").addresses, QList<QHostAddress>{QHostAddress("192.0.2.50")});

        responder.setRecords("moving.test", {QHostAddress("192.0.2.51")});
        // The server already holds the new address, so getting the old one proves that this answer
        // came from the cache.
        QCOMPARE(resolve(resolver, "moving.test").addresses, QList<QHostAddress>{QHostAddress("192.0.2.50")});

        const quint64 generation = resolver.cacheGeneration();
        resolver.clearCache();
        // One clear moves the counter by exactly one.
        QCOMPARE(resolver.cacheGeneration(), generation + 1);
        QCOMPARE(resolve(resolver, "moving.test").addresses, QList<QHostAddress>{QHostAddress("192.0.2.51")});
    }

    void aLookupUnderWayWhenTheCacheIsClearedAsksAgain()
    {
        TestDnsResponder responder;
        QVERIFY(responder.start());
        responder.setRecords("racing.test", {QHostAddress("192.0.2.60")});
        DnsResolver resolver(configFor({serverAt(responder.port())}));

        // Once both old answers are on their way, the record changes and the cache is cleared,
        // before the resolver has read them.
        int answers = 0;
        connect(&responder, &TestDnsResponder::answered, this, [&] {
            // Equality matters here: the repeated queries bring the count to 3 and 4, and clearing
            // again on those would restart the lookup once more.
            if (++answers == 2) {
                responder.setRecords("racing.test", {QHostAddress("192.0.2.61")});
                resolver.clearCache();
            }
        });
        std::optional<DnsLookupResult> result;
        QObject context;
        resolver.lookup("racing.test", &context, [&](const DnsLookupResult &r) { result = r; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->addresses, QList<QHostAddress>{QHostAddress("192.0.2.61")});
        // Two queries from before the clear and two asked again after it.
        QCOMPARE(responder.udpQueries(), 4);
        // Nothing from before the clear was kept either.
        QCOMPARE(resolve(resolver, "racing.test").addresses, QList<QHostAddress>{QHostAddress("192.0.2.61")});
    }

    void aDestroyedContextGetsNoCallback()
    {
        TestDnsResponder responder;
        QVERIFY(responder.start());
        responder.setRecords("late.test", {QHostAddress("192.0.2.70")});
        DnsResolver resolver(configFor({serverAt(responder.port())}));
        bool called = false;
        {
            // Destroyed at the end of this scope, before the event loop has run again, so the
            // lookup is still under way.
            QObject context;
            resolver.lookup("late.test", &context, [&](const DnsLookupResult &) { called = true; });
        }
        // The queries reach the server even though nobody waits for the result. Waiting for them,
        // then 50 ms more for the answers, gives an unwanted callback the time to show itself.
        QTRY_COMPARE(responder.udpQueries(), 2);
        QTest::qWait(50);
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(TestDnsResolver)
#include "tst_dnsresolver.moc"
