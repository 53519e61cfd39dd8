/*
 * Tests uploadLogs against a local HTTPS server running in the test process, from the early
 * refusals to the handling of server replies. Each case sets up three pieces of shared state: the
 * identity source, the endpoints in the RemoteConfig pool and the log files of the store. It then
 * looks at the outcome given to the callback and at the server's request log. The two cases that
 * must send nothing expect that log to be empty, so they have to run before replies, which fills
 * it.
 */
#include "utils/utils.h"

#include "logger/encryptedLogStore.h"
#include "logger/logger.h"
#include "network/remoteConfig.h"

#include "archiveTools.h"
#include "devPanelFixture.h"
#include "testProfile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// Holds the two callback arguments. Inside a std::optional it also tells whether the callback has
// run at all.
struct Outcome
{
    LogUploadOutcome outcome;
    int seconds;
};

// Compares names without regard to case, as HTTP does; a plain QJsonObject lookup is
// case-sensitive and could miss a header that was sent.
bool hasHeader(const QJsonObject &entry, const QString &name)
{
    const QJsonObject headers = entry.value("headers").toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The status appears both as the HTTP status and as "code" in the JSON body, so the two agree in
// each scenario.
QJsonObject response(int status, const QJsonObject &headers = {})
{
    return {{"status", status}, {"headers", headers}, {"json", QJsonObject{{"code", status}, {"msg", "m"}}}};
}

} // namespace

// Lets the enum travel through the test data table as a QVariant; it has to stand at global scope,
// before its first use in a column.
Q_DECLARE_METATYPE(LogUploadOutcome)

class TestLogUpload : public QObject
{
    Q_OBJECT
    QUMO_TEST_INIT_MAIN

private slots:
    void initTestCase();
    void noLogsSendsNothing();
    void nobodySignedInSendsNothing();
    void replies_data();
    void replies();

private:
    std::unique_ptr<DevPanelServer> m_panel;
    // Lives in the test object, so it goes on counting from one data row to the next.
    int m_row = 0;
};

void TestLogUpload::initTestCase()
{
    QVERIFY(!DevPanelFixture::certificateDir().isEmpty());
    // Starts without routes; replies installs its own for each row.
    m_panel = DevPanelFixture::startInProcess(QJsonObject{{"routes", QJsonObject{}}});
    QVERIFY(m_panel);
    flushPendingRecords();
    QVERIFY(!encryptedLogStore().directory.isEmpty());
}

void TestLogUpload::noLogsSendsNothing()
{
    // Identity and endpoint are both present, so the missing log files are the only reason left to
    // refuse.
    setLogUploadIdentitySource([] { return LogUploadIdentity{"13800000000", {}}; });
    RemoteConfig::instance().logUploadUrlPool().setEndpoints({"https://" + m_panel->host() + "/never"});
    for (const QString &name : encryptedLogFileNames())
        QFile::remove(encryptedLogStore().directory + '/' + name);

    std::optional<Outcome> result;
    uploadLogs(nullptr, [&result](LogUploadOutcome outcome, int seconds) { result = Outcome{outcome, seconds}; });
    // Nothing has run the event loop yet, so the callback must have been called directly.
    QVERIFY(result); // before uploadLogs returned
    QCOMPARE(result->outcome, LogUploadOutcome::NoLogs);
    QCOMPARE(result->seconds, 0);
    // Gives queued events a chance to run, so a request started by mistake could still show up.
    QTest::qWait(0);
    QVERIFY(m_panel->requestLog().isEmpty());
}

void TestLogUpload::nobodySignedInSendsNothing()
{
    // The reverse of the case above: there is something to send, but nobody to send it for.
    Logger() << "[Test]: a record for the archive";
    // No source installed, and a source that knows nobody.
    for (const LogUploadIdentitySource &source :
         {LogUploadIdentitySource(), LogUploadIdentitySource([] { return LogUploadIdentity(); })}) {
        setLogUploadIdentitySource(source);
        std::optional<Outcome> result;
        uploadLogs(nullptr, [&result](LogUploadOutcome outcome, int seconds) { result = Outcome{outcome, seconds}; });
        QVERIFY(result);
        QCOMPARE(result->outcome, LogUploadOutcome::NotLoggedIn);
        QCOMPARE(result->seconds, 0);
    }
    // The source that knows nobody is still installed, so this call must not send anything either.
    uploadLogs(nullptr, {}); // an empty callback is allowed
    QTest::qWait(0);
    QVERIFY(m_panel->requestLog().isEmpty());
}

void TestLogUpload::replies_data()
{
    QTest::addColumn<QString>("telephone");
    QTest::addColumn<QString>("email");
    // first and second are the replies of endpoints "a" and "b" to the PUT; endpointsTried lists
    // the endpoints in the order they must be reached.
    QTest::addColumn<QJsonValue>("first");
    QTest::addColumn<QJsonValue>("second");
    QTest::addColumn<LogUploadOutcome>("outcome");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QStringList>("endpointsTried");

    const QJsonValue ok = response(200);
    QTest::newRow("telephone wins over e-mail") << "13800000000" << "user@example.com" << ok << ok
                                                 << LogUploadOutcome::Success << 0 << QStringList{"a"};
    QTest::newRow("e-mail") << "" << "user@example.com" << ok << ok << LogUploadOutcome::Success << 0
                            << QStringList{"a"};
    // A 429 ends the upload at "a" although "b" would accept it, and the header's 120 becomes the
    // seconds given to the callback.
    QTest::newRow("429 with Retry-After") << "13800000000" << "" << QJsonValue(response(429, {{"Retry-After", "120"}}))
                                          << ok << LogUploadOutcome::RateLimited << 120 << QStringList{"a"};
    // Without the header the outcome is the same and the seconds are 0.
    QTest::newRow("429 without Retry-After") << "13800000000" << "" << QJsonValue(response(429)) << ok
                                             << LogUploadOutcome::RateLimited << 0 << QStringList{"a"};
    QTest::newRow("400 ends the upload") << "13800000000" << "" << QJsonValue(response(400)) << ok
                                         << LogUploadOutcome::Failed << 0 << QStringList{"a"};
    // A 503, unlike the 400 above, moves on to the next endpoint; success there counts for the
    // whole upload.
    QTest::newRow("503 fails over") << "13800000000" << "" << QJsonValue(response(503)) << ok
                                    << LogUploadOutcome::Success << 0 << QStringList{"a", "b"};
    QTest::newRow("503 everywhere") << "13800000000" << "" << QJsonValue(response(503))
                                    << QJsonValue(response(503)) << LogUploadOutcome::Failed << 0
                                    << QStringList{"a", "b"};
}

void TestLogUpload::replies()
{
    QFETCH(QString, telephone);
    QFETCH(QString, email);
    QFETCH(QJsonValue, first);
    QFETCH(QJsonValue, second);
    QFETCH(LogUploadOutcome, outcome);
    QFETCH(int, seconds);
    QFETCH(QStringList, endpointsTried);

    // Fresh upload URLs for every row, so no row inherits what the pool learned before. The
    // probe of a pool without a preferred entry is a GET: "b" answers it with 503 and so is
    // never the first choice.
    const QString base = QStringLiteral("/log-upload-%1-").arg(++m_row);
    m_panel->scenario().setDocument(QJsonObject{
        {"routes", QJsonObject{{"PUT " + base + "a", first}, {"PUT " + base + "b", second},
                               {"GET " + base + "b", response(503)}}}});
    const QString origin = "https://" + m_panel->host();
    RemoteConfig::instance().logUploadUrlPool().setEndpoints({origin + base + "a", origin + base + "b"});
    // Captured by value, since the source stays installed after this row's local variables are
    // gone.
    setLogUploadIdentitySource([telephone, email] { return LogUploadIdentity{telephone, email}; });
    // Makes sure that log.txt.enc has a record, which the check of the members below expects.
    Logger() << "[Test]: a record for the archive";
    // The request log keeps growing over the rows, so this marks where the current one begins.
    const qsizetype before = m_panel->requestLog().size();

    QObject context;
    // Counted apart from the result, because a second call would simply overwrite the first
    // outcome.
    int calls = 0;
    std::optional<Outcome> result;
    uploadLogs(&context, [&](LogUploadOutcome o, int s) {
        ++calls;
        result = Outcome{o, s};
    });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
    QCOMPARE(result->outcome, outcome);
    QCOMPARE(result->seconds, seconds);
    QCOMPARE(calls, 1);

    QList<QJsonObject> puts;
    for (const QJsonObject &entry : m_panel->requestLog().mid(before)) {
        // Keeps only the uploads; the pool's GET probes are in the same log.
        if (entry.value("method").toString() == "PUT")
            puts.append(entry);
    }
    QStringList tried;
    for (const QJsonObject &put : puts)
        tried.append(put.value("path").toString().mid(base.size()));
    QCOMPARE(tried, endpointsTried);

    // After a failover both PUTs are checked, so the second attempt must carry the same kind of
    // headers and a complete archive too.
    for (const QJsonObject &put : puts) {
        // A telephone number excludes the e-mail header even when both are known, as in the first
        // row.
        if (!telephone.isEmpty()) {
            QCOMPARE(DevPanelServer::requestHeader(put, "X-Auth-Phone"), telephone);
            QCOMPARE(DevPanelServer::requestHeader(put, "X-Auth-Phone-Area"), QStringLiteral("86"));
            QVERIFY(!hasHeader(put, "X-Auth-Email"));
        } else {
            QCOMPARE(DevPanelServer::requestHeader(put, "X-Auth-Email"), email);
            QVERIFY(!hasHeader(put, "X-Auth-Phone"));
        }
        QVERIFY(!hasHeader(put, "Content-Type"));
        // The server's log stores the body as Base64 inside JSON, so it is decoded before tar sees
        // it.
        const QByteArray body = QByteArray::fromBase64(put.value("bodyBase64").toString().toLatin1());
        const QStringList members = ArchiveTools::tarMembers(body);
        QVERIFY2(members.contains("log.txt.enc"), qPrintable(members.join(',')));
        for (const QString &member : members) {
            // Takes the generation suffix off: "stdout.log.enc.1" becomes "stdout.log.enc", which
            // is a name the store knows.
            const QString file = member.endsWith(".1") ? member.chopped(2) : member;
            QVERIFY2(encryptedLogFileNames().contains(file), qPrintable(member));
        }
        bool available = false;
        const QStringList pythonMembers = ArchiveTools::pythonTarMembers(body, &available);
        if (available)
            QCOMPARE(pythonMembers, members);
    }
}

QTEST_GUILESS_MAIN(TestLogUpload)
#include "tst_logupload.moc"
