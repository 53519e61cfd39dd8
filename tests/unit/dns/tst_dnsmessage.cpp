/*
 * Checks the DNS message code and the parsing of server lists in memory, without any network. The
 * parser tests build an answer byte by byte, pass it to parseResponse with the id, name and type
 * of a query, and expect either a result or nothing at all. sampleAnswer is the valid message that
 * several of them patch, cut or mutate. The last tests turn to DnsResolverConfig and the
 * QUMO_DNS_SERVERS variable, which they set and remove again.
 */
#include <QRandomGenerator>
#include <QtTest>

#include "dns/dnsMessage.h"
#include "dns/dnsResolverConfig.h"
#include "testDnsAnswerBuilder.h"
#include "testProfile.h"

using namespace DnsMessage;

namespace {

using AnswerBuilder = TestDnsAnswerBuilder;
QByteArray encodeName(const QByteArray &dotted) { return TestDnsAnswerBuilder::encodeName(dotted); }
// A compression pointer to an offset from the start of the message. Offset 12, used throughout, is
// the first byte after the header, where the question's name begins.
QByteArray pointer(int offset) { return TestDnsAnswerBuilder::pointer(offset); }
void append32(QByteArray &data, quint32 value) { TestDnsAnswerBuilder::append32(data, value); }

QByteArray ipv4(const char *text)
{
    QByteArray out;
    append32(out, QHostAddress(QString::fromLatin1(text)).toIPv4Address());
    return out;
}

// Two names and five numbers, the minimum being the last. The other four are 1 to 4, so a parser
// that read the wrong field would not return the expected TTL.
QByteArray soa(quint32 minimum)
{
    QByteArray out = encodeName("ns.test") + encodeName("admin.test");
    for (quint32 value : {1u, 2u, 3u, 4u})
        append32(out, value);
    append32(out, minimum);
    return out;
}

// A valid answer for www.example.test A: a CNAME to host.example.test, then two A records.
QByteArray sampleAnswer(quint16 id)
{
    AnswerBuilder b(id, 0x8180, "www.example.test", TypeA);
    b.record(pointer(12), TypeCname, 600, encodeName("host.example.test"));
    // The CNAME's data is the last thing written, so its name starts at the size less the encoded
    // length: 65 - 19 = 46. The A records point there, into the data of another record and not at
    // the question.
    const int cnameTarget = int(b.size()) - int(encodeName("host.example.test").size());
    b.record(pointer(cnameTarget), TypeA, 120, ipv4("192.0.2.10"));
    b.record(pointer(cnameTarget), TypeA, 300, ipv4("192.0.2.11"));
    return b.finish();
}

} // namespace

class TestDnsMessage : public QObject
{
    Q_OBJECT

public:
    QUMO_TEST_INIT_MAIN

private slots:
    void normalizesNames_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("mixed case, final dot") << "Api.Example.COM." << QByteArray("api.example.com");
        QTest::newRow("international") << QString::fromUtf8("bücher.test") << QByteArray("xn--bcher-kva.test");
        // An empty result stands for a name that cannot be put into a query.
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("only a dot") << "." << QByteArray();
        QTest::newRow("empty label") << "a..test" << QByteArray();
        QTest::newRow("label of 64") << QString(64, QLatin1Char('a')) + ".test" << QByteArray();
        QTest::newRow("label of 63") << QString(63, QLatin1Char('a')) + ".test"
                                     << QByteArray(63, 'a') + ".test";
        // Five times 61 characters plus "test" make 309. Each label is within the limit of 63, so
        // the total length alone must reject it.
        QTest::newRow("name above 253") << (QString(60, QLatin1Char('a')) + ".").repeated(5) + "test" << QByteArray();
    }
    void normalizesNames()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, expected);
        QCOMPARE(normalizedName(host), expected);
    }

    void buildsAStandardQuery()
    {
        const QByteArray query = buildQuery(0xbeef, "a.test", TypeAaaa);
        // Id beef, flags 0100 for recursion desired, one question and three empty counts; after
        // the name come type 001c, which is 28 for AAAA, and class 1.
        const QByteArray expected = QByteArray::fromHex("beef01000001000000000000") + encodeName("a.test")
                                    + QByteArray::fromHex("001c0001");
        QCOMPARE(query.toHex(), expected.toHex());
    }

    void followsCnameChainWithCompression()
    {
        const auto response = parseResponse(sampleAnswer(7), 7, "www.example.test", TypeA);
        QVERIFY(response);
        QVERIFY(!response->truncated);
        QCOMPARE(response->rcode, Rcode::NoError);
        // The addresses keep the order they have in the message.
        QCOMPARE(response->addresses,
                 (QList<QHostAddress>{QHostAddress("192.0.2.10"), QHostAddress("192.0.2.11")}));
        QCOMPARE(response->ttl, 120u); // the smallest TTL along the chain
    }

    void ignoresRecordsOfOtherNames()
    {
        AnswerBuilder b(9, 0x8180, "a.test", TypeA);
        // Placed first, so that a parser which took the first A record it met would return
        // 192.0.2.99.
        b.record(encodeName("other.test"), TypeA, 60, ipv4("192.0.2.99"));
        b.record(pointer(12), TypeA, 60, ipv4("192.0.2.1"));
        const auto response = parseResponse(b.finish(), 9, "a.test", TypeA);
        QVERIFY(response);
        QCOMPARE(response->addresses, QList<QHostAddress>{QHostAddress("192.0.2.1")});
    }

    void readsAaaa()
    {
        AnswerBuilder b(3, 0x8180, "six.test", TypeAaaa);
        // These 16 bytes are already in network order and go into the record unchanged.
        const Q_IPV6ADDR bytes = QHostAddress("2001:db8::5").toIPv6Address();
        b.record(pointer(12), TypeAaaa, 30, QByteArray(reinterpret_cast<const char *>(bytes.c), 16));
        const auto response = parseResponse(b.finish(), 3, "six.test", TypeAaaa);
        QVERIFY(response);
        QCOMPARE(response->addresses, QList<QHostAddress>{QHostAddress("2001:db8::5")});
    }

    void negativeAnswersUseTheSoa_data()
    {
        QTest::addColumn<quint16>("flags");
        QTest::addColumn<bool>("withSoa");
        QTest::addColumn<int>("rcode");
        QTest::addColumn<quint32>("ttl");
        // The rcode is the low four bits of the flags: 0x8183 gives 3, a name error, and 0x8182
        // gives 2, a server failure.
        QTest::newRow("name error with SOA") << quint16(0x8183) << true << int(Rcode::NameError) << 45u;
        QTest::newRow("no data with SOA") << quint16(0x8180) << true << int(Rcode::NoError) << 45u;
        QTest::newRow("no data without SOA is not kept") << quint16(0x8180) << false << int(Rcode::NoError) << 0u;
        QTest::newRow("server failure") << quint16(0x8182) << false << int(Rcode::ServerFailure) << 0u;
    }
    void negativeAnswersUseTheSoa()
    {
        QFETCH(quint16, flags);
        QFETCH(bool, withSoa);
        QFETCH(int, rcode);
        QFETCH(quint32, ttl);
        AnswerBuilder b(5, flags, "gone.test", TypeA);
        // The record's own TTL is 900 and its minimum 45, so the expected 45 can only come from
        // the minimum.
        if (withSoa)
            b.record(encodeName("test"), TypeSoa, 900, soa(45), true);
        const auto response = parseResponse(b.finish(), 5, "gone.test", TypeA);
        QVERIFY(response);
        QCOMPARE(int(response->rcode), rcode);
        QVERIFY(response->addresses.isEmpty());
        QCOMPARE(response->ttl, ttl);
    }

    void reportsTruncation()
    {
        // 0x8380 is the usual 0x8180 with the TC bit, 0x0200, added. Such a message is accepted
        // even without records, so that the caller sees the flag.
        AnswerBuilder b(11, 0x8380, "big.test", TypeA);
        const auto response = parseResponse(b.finish(), 11, "big.test", TypeA);
        QVERIFY(response);
        QVERIFY(response->truncated);
        QVERIFY(response->addresses.isEmpty());
    }

    void rejectsMessagesThatDoNotAnswerTheQuery_data()
    {
        QTest::addColumn<QByteArray>("message");
        const QByteArray good = sampleAnswer(7);
        // Each patched row differs from the valid answer in one byte, so nothing else can be the
        // cause of its rejection.
        auto patched = [&](int offset, char value) {
            QByteArray copy = good;
            copy[offset] = value;
            return copy;
        };
        // The id is in bytes 0 and 1, the flags in 2 and 3, the question count in 4 and 5 and the
        // answer count in 6 and 7, high byte first. This row turns id 7 into 8.
        QTest::newRow("other id") << patched(1, 8);
        QTest::newRow("a query, not a response") << patched(2, char(0x01));
        // 0x88 keeps the response bit and sets the opcode to 1, where a standard query has 0.
        QTest::newRow("other opcode") << patched(2, char(0x88));
        QTest::newRow("two questions") << patched(5, 2);
        QTest::newRow("no question") << patched(5, 0);
        // Byte 12 is the length of the first label, so byte 13 is its first letter and www becomes
        // xww.
        QTest::newRow("other name") << patched(13, 'x');
        // The encoded name takes 18 bytes, so the type is at 30 and 31 and the class at 32 and 33.
        // This row and the next change the low bytes, 31 and 33.
        QTest::newRow("other type") << patched(12 + int(encodeName("www.example.test").size()) + 1, TypeAaaa);
        QTest::newRow("other class") << patched(12 + int(encodeName("www.example.test").size()) + 3, 3);
        QTest::newRow("more answers than present") << patched(7, 9);
        QTest::newRow("header only") << good.left(12);
        QTest::newRow("empty") << QByteArray();

        AnswerBuilder shortA(7, 0x8180, "www.example.test", TypeA);
        // The stated length and the data agree, so only a check for the 4 bytes of an IPv4 address
        // can reject this record.
        shortA.record(pointer(12), TypeA, 60, QByteArray(5, 'x'));
        QTest::newRow("A record of 5 bytes") << shortA.finish();

        AnswerBuilder loop(7, 0x8180, "www.example.test", TypeA);
        // The size before the record is added is the offset at which its name will start, so the
        // pointer leads to itself. A parser that followed it without a limit would never return.
        loop.record(pointer(int(loop.size())), TypeA, 60, ipv4("192.0.2.1"));
        QTest::newRow("pointer to itself") << loop.finish();

        AnswerBuilder forward(7, 0x8180, "www.example.test", TypeA);
        // Two bytes on is the end of the pointer itself, so it leads to the record's type field,
        // which lies ahead and not in an earlier name.
        forward.record(pointer(int(forward.size()) + 2), TypeA, 60, ipv4("192.0.2.1"));
        QTest::newRow("pointer forwards") << forward.finish();

        AnswerBuilder badLabel(7, 0x8180, "www.example.test", TypeA);
        // The top two bits of a length byte tell its kind: 00 is a plain label and 11 a pointer.
        // 0x40 has 01, which is neither.
        badLabel.record(QByteArray(1, char(0x40)) + "a", TypeA, 60, ipv4("192.0.2.1"));
        QTest::newRow("reserved label type") << badLabel.finish();
    }
    void rejectsMessagesThatDoNotAnswerTheQuery()
    {
        QFETCH(QByteArray, message);
        QVERIFY(!parseResponse(message, 7, "www.example.test", TypeA));
    }

    void rejectsEveryTruncationOfAValidAnswer()
    {
        const QByteArray good = sampleAnswer(7);
        // The whole message must pass, or the rejections below would prove nothing.
        QVERIFY(parseResponse(good, 7, "www.example.test", TypeA));
        for (int length = 0; length < good.size(); ++length) {
            // The header promises three answers, so a cut at any point leaves at least the last
            // one incomplete.
            if (parseResponse(good.left(length), 7, "www.example.test", TypeA))
                QFAIL(qPrintable(QStringLiteral("accepted a cut at %1 of %2 bytes").arg(length).arg(good.size())));
        }
    }

    void survivesRandomAndMutatedDatagrams()
    {
        // The fixed seed gives the same messages in each run, so a failure can be repeated.
        QRandomGenerator random(20240601);
        const QByteArray good = sampleAnswer(7);
        int acceptedMutations = 0;
        for (int round = 0; round < 20000; ++round) {
            // Pure noise behind a matching id: must never pass for an answer.
            QByteArray noise(int(random.bounded(700)), Qt::Uninitialized);
            for (char &byte : noise)
                byte = char(random.bounded(256));
            // Sets the id to 7, since random ids would nearly always be rejected before the rest
            // of the parser was reached.
            if (noise.size() >= 2) {
                noise[0] = 0;
                noise[1] = 7;
            }
            QVERIFY(!parseResponse(noise, 7, "www.example.test", TypeA));

            // A valid answer with a few bytes changed, cut or extended.
            QByteArray mutated = good;
            const int flips = 1 + int(random.bounded(4));
            for (int i = 0; i < flips; ++i)
                mutated[int(random.bounded(int(mutated.size())))] = char(random.bounded(256));
            // The cut and the extension are drawn separately, each in about one round of four, so
            // a message may be cut and then extended.
            if (random.bounded(4) == 0)
                mutated.truncate(int(random.bounded(int(mutated.size()))));
            if (random.bounded(4) == 0)
                mutated.append(QByteArray(int(random.bounded(64)), char(random.bounded(256))));
            if (const auto response = parseResponse(mutated, 7, "www.example.test", TypeA)) {
                ++acceptedMutations;
                // The sample holds two A records and the query asks for IPv4, so an accepted
                // mutation must give no more than that and no other family.
                QVERIFY(response->addresses.size() <= 2);
                for (const QHostAddress &address : response->addresses)
                    QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
            }
        }
        // Flips in TTLs or addresses keep a message valid; the check must not reject everything.
        QVERIFY(acceptedMutations > 0);
    }

    void parsesServerLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected"); // "address port"
        QTest::newRow("IPv4 with and without port")
            << "127.0.0.1:5353; 192.0.2.1" << QStringList{"127.0.0.1 5353", "192.0.2.1 53"};
        // An IPv6 address has colons of its own, so a port can be given only behind brackets.
        QTest::newRow("IPv6 bare and bracketed")
            << "::1;[2001:db8::1]:853;[::2]" << QStringList{"::1 53", "2001:db8::1 853", "::2 53"};
        // Plain text, port 0, a port above 65535, an unclosed bracket and an empty entry are each
        // dropped, and the valid entry after them still counts.
        QTest::newRow("invalid entries skipped")
            << "nonsense;1.2.3.4:0;1.2.3.4:70000;[::1;;10.0.0.1:53"
            << QStringList{"10.0.0.1 53"};
        QTest::newRow("nothing valid") << "example.com;:53" << QStringList{};
    }
    void parsesServerLists()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const auto servers = DnsResolverConfig::parseServerList(text);
        QStringList actual;
        for (const DnsServer &server : servers.value_or(QList<DnsServer>{}))
            actual << server.address.toString() + QLatin1Char(' ') + QString::number(server.port);
        QCOMPARE(actual, expected);
        // A list without a valid entry gives an empty optional and not an empty list.
        QCOMPARE(servers.has_value(), !expected.isEmpty());
    }

    void environmentReplacesTheDefaults()
    {
        const DnsResolverConfig defaults = DnsResolverConfig::defaults();
        // Two IPv4 servers come before two IPv6 ones, and the checks below fix that order.
        QCOMPARE(defaults.servers.size(), 4);
        QCOMPARE(defaults.servers.at(0).address.protocol(), QAbstractSocket::IPv4Protocol);
        QCOMPARE(defaults.servers.at(1).address.protocol(), QAbstractSocket::IPv4Protocol);
        QCOMPARE(defaults.servers.at(2).address.protocol(), QAbstractSocket::IPv6Protocol);
        QCOMPARE(defaults.servers.at(3).address.protocol(), QAbstractSocket::IPv6Protocol);

        qputenv("QUMO_DNS_SERVERS", "127.0.0.1:5300");
        QCOMPARE(DnsResolverConfig::fromEnvironment().servers,
                 QList<DnsServer>{(DnsServer{QHostAddress::LocalHost, 5300})});
        // A value without a usable server counts as if none were set, so a typing error does not
        // leave the resolver without servers.
        qputenv("QUMO_DNS_SERVERS", "garbage");
        QCOMPARE(DnsResolverConfig::fromEnvironment().servers, defaults.servers);
        qunsetenv("QUMO_DNS_SERVERS");
    }
};

QTEST_GUILESS_MAIN(TestDnsMessage)
#include "tst_dnsmessage.moc"
