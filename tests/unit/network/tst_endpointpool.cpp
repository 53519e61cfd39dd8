#include <QCryptographicHash>
#include <QtTest>

#include "foundation/appSettings.h"
#include "network/elapsedClock.h"
#include "network/endpointPool.h"
#include "testProfile.h"

namespace {

const QString key = QStringLiteral("network/preferred/apiDomains");

QString fingerprint(const QString &endpoint)
{
    return "sha256:" + QString::fromLatin1(QCryptographicHash::hash(endpoint.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString stored()
{
    return appSettings().value(key).toString();
}

} // namespace

class TestEndpointPool : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    qint64 now = 1000;

private slots:
    void init()
    {
        now = 1000;
        ElapsedClock::setSource([this] { return now; });
        appSettings().remove(key);
    }

    void cleanupTestCase() { ElapsedClock::setSource({}); }

    void setEndpointsCleansTheList()
    {
        EndpointPool pool(key, {" x ", "x", "", "y", "X", "  "});
        QCOMPARE(pool.endpoints(), QStringList({"x", "y", "X"}));
        QCOMPARE(pool.rankedEndpoints(), QStringList({"x", "y", "X"}));
    }

    void storedPreference_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("afterwards"); // what the settings hold after construction
        QTest::addColumn<QString>("preferred");  // the endpoint of x, y, z that the pool prefers

        const QString hex = QString::fromLatin1(QCryptographicHash::hash("y", QCryptographicHash::Sha256).toHex());
        QTest::newRow("fingerprint kept") << fingerprint("y") << fingerprint("y") << "y";
        QTest::newRow("legacy plain value") << "x" << fingerprint("x") << "x";
        QTest::newRow("legacy value with blanks") << " x " << fingerprint(" x ") << "";
        QTest::newRow("upper-case hex is damaged") << "sha256:" + hex.toUpper() << "" << "";
        QTest::newRow("63 digits is damaged") << "sha256:" + hex.left(63) << "" << "";
        QTest::newRow("upper-case prefix is a legacy value") << "SHA256:" + hex << fingerprint("SHA256:" + hex) << "";
    }

    void storedPreference()
    {
        QFETCH(QString, value);
        QFETCH(QString, afterwards);
        QFETCH(QString, preferred);
        appSettings().setValue(key, value);

        EndpointPool pool(key, {"x", "y", "z"});
        QCOMPARE(stored(), afterwards);
        QCOMPARE(appSettings().contains(key), !afterwards.isEmpty());
        QCOMPARE(pool.hasUsablePreferred(), !preferred.isEmpty());
        if (!preferred.isEmpty())
            QCOMPARE(pool.rankedEndpoints().first(), preferred);
        else
            QCOMPARE(pool.rankedEndpoints(), QStringList({"x", "y", "z"}));
    }

    void legacyValueFoundOnceTheListNamesIt()
    {
        appSettings().setValue(key, "b.example");
        EndpointPool pool(key, {});
        QCOMPARE(stored().size(), 71);
        QVERIFY(!pool.hasUsablePreferred());
        pool.setEndpoints({"a.example", "b.example"});
        QVERIFY(pool.hasUsablePreferred());
        QCOMPARE(pool.rankedEndpoints(), QStringList({"b.example", "a.example"}));
    }

    void rankingFollowsFailuresAndSuccess()
    {
        appSettings().setValue(key, fingerprint("C"));
        EndpointPool pool(key, {"A", "B", "C", "D"});
        now += 20;
        pool.recordFailure("A");
        now += 30;
        pool.recordFailure("B");
        QCOMPARE(pool.rankedEndpoints(), QStringList({"C", "D", "A", "B"}));
        now += 40;
        pool.recordFailure("A");
        QCOMPARE(pool.rankedEndpoints(), QStringList({"C", "D", "B", "A"}));
        now += 30;
        pool.recordFailure("C");
        QCOMPARE(pool.rankedEndpoints(), QStringList({"D", "B", "A", "C"}));
        QVERIFY(!pool.hasUsablePreferred());
        QCOMPARE(stored(), fingerprint("C"));
        QVERIFY(!pool.allFailed());

        pool.recordSuccess("B");
        QCOMPARE(pool.rankedEndpoints(), QStringList({"B", "D", "A", "C"}));
        QCOMPARE(stored(), fingerprint("B"));
        QVERIFY(pool.hasUsablePreferred());
    }

    void failuresInTheSameMillisecondKeepConfiguredOrder()
    {
        EndpointPool pool(key, {"A", "B", "C"});
        pool.recordFailure("C");
        pool.recordFailure("A");
        pool.recordFailure("B");
        QCOMPARE(pool.rankedEndpoints(), QStringList({"A", "B", "C"}));
        QVERIFY(pool.allFailed());
    }

    void successOfThePreferredOnlyClearsItsFailure()
    {
        EndpointPool pool(key, {"A", "B"});
        pool.recordSuccess("A");
        QCOMPARE(stored(), fingerprint("A"));
        pool.recordFailure("A");
        QVERIFY(!pool.hasUsablePreferred());
        appSettings().remove(key);
        pool.recordSuccess("A");
        QVERIFY(pool.hasUsablePreferred());
        QVERIFY(!appSettings().contains(key));
    }

    void unknownEndpointsAreIgnored()
    {
        EndpointPool pool(key, {"A"});
        pool.recordFailure("a");
        pool.recordSuccess("B");
        QVERIFY(!pool.allFailed());
        QVERIFY(!pool.hasUsablePreferred());
        QVERIFY(!appSettings().contains(key));
    }

    void newListsKeepWhatIsKnownAboutStayingEndpoints()
    {
        EndpointPool pool(key, {"A", "B", "C"});
        pool.recordSuccess("C");
        now += 5;
        pool.recordFailure("A");
        now += 5;
        pool.recordFailure("B");

        pool.setEndpoints({"B", "A"});
        QVERIFY(!pool.hasUsablePreferred());
        QCOMPARE(stored(), fingerprint("C"));
        QCOMPARE(pool.rankedEndpoints(), QStringList({"A", "B"}));

        pool.setEndpoints({"A", "C"});
        QVERIFY(pool.hasUsablePreferred());
        QCOMPARE(pool.rankedEndpoints(), QStringList({"C", "A"}));

        pool.setEndpoints({"A", "B", "C"});
        // B left and came back: healthy again.
        QCOMPARE(pool.rankedEndpoints(), QStringList({"C", "B", "A"}));
    }

    void emptyPool()
    {
        EndpointPool pool(key, {});
        QVERIFY(pool.endpoints().isEmpty());
        QVERIFY(pool.rankedEndpoints().isEmpty());
        QVERIFY(!pool.allFailed());
        QVERIFY(!pool.hasUsablePreferred());
    }
};

QTEST_GUILESS_MAIN(TestEndpointPool)
#include "tst_endpointpool.moc"
