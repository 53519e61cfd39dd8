/*
 * Pins the exact user agent string and the rules by which one IPv4 address is chosen from a list
 * of network interfaces. The rows of the selection test are hand-made interface lists passed
 * straight to selectLocalIpv4Address, so their results don't depend on the machine. The last test
 * calls localIpv4Address, which takes no list, and so checks only the form of its answer.
 */
#include <QtTest>

#include "network/clientIdentity.h"
#include "testProfile.h"

using Flags = QNetworkInterface::InterfaceFlags;
// Lets QtTest hold this list type in a data column and hand it back through QFETCH.
Q_DECLARE_METATYPE(QList<InterfaceAddresses>)

class TestClientIdentity : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    void userAgentIsFixed()
    {
        QCOMPARE(userAgent(), QStringLiteral("Qumo VPN/1.6.2 (windows)"));
    }

    void selection_data()
    {
        QTest::addColumn<QList<InterfaceAddresses>>("interfaces");
        QTest::addColumn<QString>("expected");
        // An interface counts only with both flags set; two rows below give one flag each and
        // expect the fallback 127.0.0.1.
        const Flags active = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
        const Flags loop = active | QNetworkInterface::IsLoopBack;
        const QHostAddress v6(QStringLiteral("fe80::1"));
        const QHostAddress lan(QStringLiteral("192.168.1.20"));
        const QHostAddress tun(QStringLiteral("172.19.0.1"));

        QTest::newRow("nothing") << QList<InterfaceAddresses>{} << "127.0.0.1";
        QTest::newRow("only loopback") << QList<InterfaceAddresses>{{loop, {QHostAddress::LocalHost}}} << "127.0.0.1";
        QTest::newRow("up but not running") << QList<InterfaceAddresses>{{QNetworkInterface::IsUp, {lan}}}
                                            << "127.0.0.1";
        QTest::newRow("running but down") << QList<InterfaceAddresses>{{QNetworkInterface::IsRunning, {lan}}}
                                          << "127.0.0.1";
        // The first interface is active but has no IPv4 address, so the search must go on to the
        // second one instead of falling back.
        QTest::newRow("ipv6 only interface skipped")
            << QList<InterfaceAddresses>{{active, {v6}}, {active, {v6, lan}}} << "192.168.1.20";
        QTest::newRow("virtual adapter listed first wins")
            << QList<InterfaceAddresses>{{loop, {QHostAddress::LocalHost}}, {active, {tun}}, {active, {lan}}}
            << "172.19.0.1";
        QTest::newRow("first ipv4 of the interface")
            << QList<InterfaceAddresses>{{active, {v6, QHostAddress(QStringLiteral("10.0.0.5")), lan}}} << "10.0.0.5";
        QTest::newRow("public address is fine")
            << QList<InterfaceAddresses>{{active, {QHostAddress(QStringLiteral("203.0.113.9"))}}} << "203.0.113.9";
    }
    void selection()
    {
        QFETCH(QList<InterfaceAddresses>, interfaces);
        QTEST(selectLocalIpv4Address(interfaces), "expected");
    }

    void localAddressIsDottedIpv4()
    {
        QHostAddress address;
        // setAddress returns false for text that is not an IP address, so this line rejects
        // malformed text and the next one rejects IPv6.
        QVERIFY(address.setAddress(localIpv4Address()));
        QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
    }
};

QTEST_GUILESS_MAIN(TestClientIdentity)
#include "tst_clientidentity.moc"
