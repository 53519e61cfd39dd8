/*
 * Tests that turning the system proxy on and off gives the user's settings back, also after a
 * killed run, a failed write or a change made in between. Most tests follow one path: put settings
 * into a store, call SystemProxy::enable(), look at the store and the recovery record, call
 * restore() and compare. The store is a JSON file named by QUMO_SYSTEM_PROXY_FILE or, with that
 * variable unset, GNOME's settings in a keyfile. The record lives in the application settings
 * under SystemProxy/Recovery. init() gives each data row a new file and no record, so rows do not
 * depend on each other.
 */
#include "foundation/appSettings.h"
#include "platform/fileProxyStore.h"
#include "platform/gsettingsProxyStore.h"
#include "platform/proxyRecoveryRecord.h"
#include "platform/systemProxy.h"
#include "testProfile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <csignal>

// Lets QVariant hold the type, which the data tables need for their columns of settings.
Q_DECLARE_METATYPE(GnomeProxyFields)

namespace {

// Gives HTTPS the same server as HTTP and leaves SOCKS at its default, an empty host with port 0.
// Tests that need other values set them on the result.
GnomeProxyFields fields(const QString &mode, const QStringList &ignore, const GnomeProxyFields::Endpoint &http,
                        const QString &pac = QString())
{
    GnomeProxyFields f;
    f.mode = mode;
    f.ignoreHosts = ignore;
    f.http = http;
    f.https = http;
    f.autoconfigUrl = pac;
    return f;
}

// Differs from the defaults in its mode, ignore list and servers, so a restore that forgot one of
// them would show.
GnomeProxyFields corporate()
{
    return fields("manual", {"*.corp.example", "10.0.0.0/8"}, {"proxy.corp.example", 3128});
}

// Meant for failure messages, not for comparing: an ignore entry holding a comma looks like two
// entries here.
QString toText(const GnomeProxyFields &f)
{
    return f.toSettings().server + " | " + f.mode + " | " + f.ignoreHosts.join(',') + " | " + f.autoconfigUrl;
}

} // namespace

namespace QTest {
// QCOMPARE prints values through this. It has to stand before the first comparison that uses it,
// and the text is a qstrdup() copy because QTest frees it with delete[].
template<>
char *toString(const GnomeProxyFields &f)
{
    return qstrdup(qPrintable(toText(f)));
}
} // namespace QTest

class TestSystemProxy : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    void initTestCase();
    void init();

    void restoreWithoutRecordTouchesNothing();
    void enableThenRestoreReturnsThePreviousValues_data();
    void enableThenRestoreReturnsThePreviousValues();
    void ownedSettings_data();
    void ownedSettings();
    void bypassHoldsEachHostOnceAndComesBackExactly_data();
    void bypassHoldsEachHostOnceAndComesBackExactly();
    void fieldConversionRoundTrip_data();
    void fieldConversionRoundTrip();
    void userSettingsComeBackExactlyOrStayUntouched_data();
    void userSettingsComeBackExactlyOrStayUntouched();
    void recordsOfEarlierVersions_data();
    void recordsOfEarlierVersions();
    void restoreDecisions_data();
    void restoreDecisions();
    void invalidRecordIsLoggedAndDiscarded_data();
    void invalidRecordIsLoggedAndDiscarded();
    void snapshotValidation_data();
    void snapshotValidation();
    void enableResolvesAnOldRecordFirst();
    void enableGivesUpWhenTheOldRecordCannotBeResolved();
    void failedApplyIsRolledBack();
    void gsettingsRoundTrip_data();
    void gsettingsRoundTrip();
    void gsettingsRestoreJudgesEachScheme_data();
    void gsettingsRestoreJudgesEachScheme();
    void killedProcessLeavesARecordForTheNextStart_data();
    void killedProcessLeavesARecordForTheNextStart();
    void withoutAStoreTheFailureIsClear();

private:
    GnomeProxyFields storeFields();
    void setStore(const GnomeProxyFields &f);
    QJsonObject record();
    void setRecord(const QByteArray &text);
    void setStoreText(const QByteArray &text);
    QByteArray storeText();

    // The file the current row works on; it does not exist until a test or enable() writes it.
    QString m_storePath;
    // Only ever goes up, so no row finds the file of an earlier one.
    int m_storeCounter = 0;
};

// GIO chooses its backend once per process, at the first use, so the variable has to be set before
// any test touches GNOME's settings. The helper processes inherit it.
void TestSystemProxy::initTestCase()
{
    // GNOME's settings in a keyfile inside the private profile, never the user's dconf.
    qputenv("GSETTINGS_BACKEND", "keyfile");
}

// QtTest calls this before each data row, not just once per test function.
void TestSystemProxy::init()
{
    m_storePath = QDir(TestProfile::root()).filePath(QStringLiteral("proxy-%1.json").arg(++m_storeCounter));
    // SystemProxy takes the store from this variable. Tests of GNOME's settings unset it again for
    // themselves, and the next init() puts it back.
    qputenv("QUMO_SYSTEM_PROXY_FILE", m_storePath.toLocal8Bit());
    QSettings s = appSettings();
    // A record left by a failed row would make the next enable() restore that row's settings
    // first.
    s.remove("SystemProxy/Recovery");
}

// Reads the file directly instead of going through SystemProxy, so the tests check what was really
// stored. A read error is just logged, and the comparison that follows then has to fail the test.
GnomeProxyFields TestSystemProxy::storeFields()
{
    GnomeProxyFields f;
    QString error;
    if (!FileProxyStore(m_storePath).read(f, error))
        qWarning() << error;
    return f;
}

// A failed QVERIFY2 leaves this helper but not the test that called it. The test is marked as
// failed all the same.
void TestSystemProxy::setStore(const GnomeProxyFields &f)
{
    QString error;
    QVERIFY2(FileProxyStore(m_storePath).write(f, error), qPrintable(error));
}

// A missing or unreadable record comes back as an empty object, so lookups in it give empty
// values, and the comparisons fail instead of crashing.
QJsonObject TestSystemProxy::record()
{
    return QJsonDocument::fromJson(appSettings().value("SystemProxy/Recovery").toByteArray()).object();
}

void TestSystemProxy::setRecord(const QByteArray &text)
{
    QSettings s = appSettings();
    s.setValue("SystemProxy/Recovery", text);
}

// Writes the bytes as they are, for contents that FileProxyStore::write() would not produce or
// would lay out differently.
void TestSystemProxy::setStoreText(const QByteArray &text)
{
    QFile f(m_storePath);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(text), text.size());
}

// A missing file and an empty one both give an empty result.
QByteArray TestSystemProxy::storeText()
{
    QFile f(m_storePath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestSystemProxy::restoreWithoutRecordTouchesNothing()
{
    // The old text has to be gone afterwards: a successful restore clears the error.
    QString error = "stale";
    QVERIFY(SystemProxy::restore(error));
    QCOMPARE(error, QString());
    // With no record there is nothing to undo, so the store must not even be created.
    QVERIFY(!QFile::exists(m_storePath));
    QVERIFY(!SystemProxy::hasRecoveryRecord());
}

void TestSystemProxy::enableThenRestoreReturnsThePreviousValues_data()
{
    QTest::addColumn<GnomeProxyFields>("previous");
    QTest::newRow("GNOME defaults") << GnomeProxyFields();
    QTest::newRow("manual corporate proxy") << corporate();
    QTest::newRow("automatic with a script")
        << fields("auto", {}, {"", 0}, "http://wpad.example/proxy.pac");
    // The empty ignore entry is left out while connected and has to come back afterwards. The IPv6
    // host holds colons, which also separate host and port in the server text.
    QTest::newRow("empty entries and IPv6 host") << fields("none", {"a.example", ""}, {"fd00::1", 8080});
}

void TestSystemProxy::enableThenRestoreReturnsThePreviousValues()
{
    QFETCH(GnomeProxyFields, previous);
    setStore(previous);
    // Members this program never uses stay as they are.
    {
        QFile f(m_storePath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
        // Added behind the back of GnomeProxyFields, which has no such member. A store that wrote
        // out just its own fields would lose it.
        o["ftp"] = QJsonObject{{"host", "ftp.example"}, {"port", 21}};
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(o).toJson());
    }

    QString error;
    QVERIFY2(SystemProxy::enable(error, 18080), qPrintable(error));
    QCOMPARE(error, QString());
    QVERIFY(SystemProxy::hasRecoveryRecord());
    const GnomeProxyFields applied = storeFields();
    QCOMPARE(applied.mode, QStringLiteral("manual"));
    for (const auto &e : {applied.http, applied.https, applied.socks})
        QCOMPARE(e, (GnomeProxyFields::Endpoint{"127.0.0.1", 18080}));
    // The script address stays in place while connected; switching the mode to manual is enough to
    // put it out of use.
    QCOMPARE(applied.autoconfigUrl, previous.autoconfigUrl);
    // The record holds the values from before the change, although the store already shows the new
    // ones.
    QCOMPARE(record()["previous"].toObject()["fields"].toObject(), previous.toJson());

    QVERIFY2(SystemProxy::restore(error), qPrintable(error));
    QCOMPARE(storeFields(), previous);
    QVERIFY(!SystemProxy::hasRecoveryRecord());
    QFile f(m_storePath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(f.readAll())["ftp"]["host"].toString(), QStringLiteral("ftp.example"));

    // Restoring again is harmless.
    QVERIFY(SystemProxy::restore(error));
    // The second restore finds no record, so it must not apply the old values or defaults again.
    QCOMPARE(storeFields(), previous);
}

void TestSystemProxy::ownedSettings_data()
{
    QTest::addColumn<QStringList>("ignoreHosts");
    QTest::addColumn<QString>("bypass");
    QTest::newRow("empty") << QStringList() << "localhost;127.0.0.0/8;::1";
    QTest::newRow("one entry") << QStringList{"intranet"} << "intranet;localhost;127.0.0.0/8;::1";
    // The empty entry is dropped before the loopback entries are added. Keeping it would give
    // "intranet;;localhost".
    QTest::newRow("trailing separator") << QStringList{"intranet", ""} << "intranet;localhost;127.0.0.0/8;::1";
}

void TestSystemProxy::ownedSettings()
{
    QFETCH(QStringList, ignoreHosts);
    QFETCH(QString, bypass);
    setStore(fields("none", ignoreHosts, {"", 0}));
    QString error;
    QVERIFY2(SystemProxy::enable(error, 1080), qPrintable(error));

    const QByteArray raw = appSettings().value("SystemProxy/Recovery").toByteArray();
    // The record is stored as compact JSON; none of the values in these rows holds a blank itself.
    QVERIFY(!raw.contains(' ') && !raw.contains('\n'));
    const QJsonObject r = record();
    QCOMPARE(r["version"].toInt(), 1);
    // The four fields earlier versions read stay, beside the exact fields.
    QJsonObject previous = r["previous"].toObject();
    QJsonObject owned = r["owned"].toObject();
    // take() also removes the member, so the comparisons below prove that exactly the four older
    // fields remain beside it.
    QCOMPARE(previous.take("fields")["ignore-hosts"].toArray(), QJsonArray::fromStringList(ignoreHosts));
    QCOMPARE(owned.take("fields")["ignore-hosts"].toArray(), QJsonArray::fromStringList(bypass.split(';')));
    // The four fields say less than the exact ones: {"intranet", ""} is joined to "intranet;"
    // here. The flags are 1 for the mode "none" and 3 for "manual".
    QCOMPARE(previous,
             QJsonObject({{"flags", 1},
                          {"server", "http=:0;https=:0;socks=:0"},
                          {"bypass", ignoreHosts.join(';')},
                          {"pac", ""}}));
    QCOMPARE(owned,
             QJsonObject({{"flags", 3},
                          {"server", "http=127.0.0.1:1080;https=127.0.0.1:1080;socks=127.0.0.1:1080"},
                          {"bypass", bypass},
                          {"pac", ""}}));
    QCOMPARE(storeFields().ignoreHosts, bypass.split(';'));
}

void TestSystemProxy::bypassHoldsEachHostOnceAndComesBackExactly_data()
{
    QTest::addColumn<QStringList>("user");      // the ignore list before connecting
    QTest::addColumn<QStringList>("connected"); // the ignore list while connected
    // The entries that have to be on the list while connected. Those the user lacks go to the end
    // in this order, while those already there keep their place.
    const QStringList loopback{"localhost", "127.0.0.0/8", "::1"};
    QTest::newRow("GNOME's default list") << loopback << loopback;
    QTest::newRow("defaults in another order")
        << QStringList{"::1", "intranet", "localhost", "127.0.0.0/8"}
        << QStringList{"::1", "intranet", "localhost", "127.0.0.0/8"};
    QTest::newRow("one loopback entry of three")
        << QStringList{"*.corp.example", "127.0.0.0/8"}
        << QStringList{"*.corp.example", "127.0.0.0/8", "localhost", "::1"};
    // While connected, repeated entries shrink to the first of each; after the restore all four
    // are back.
    QTest::newRow("the user's own duplicates")
        << QStringList{"intranet", "localhost", "intranet", "localhost"}
        << QStringList{"intranet", "localhost", "127.0.0.0/8", "::1"};
    // Case and outer blanks do not count when looking for a match, but the user's spelling is
    // kept. "LocalHost" stands for localhost and " ::1 " for ::1, which leaves one entry to add.
    QTest::newRow("case and blanks") << QStringList{"LocalHost", " ::1 "}
                                     << QStringList{"LocalHost", " ::1 ", "127.0.0.0/8"};
    QTest::newRow("empty entries") << QStringList{"", "intranet", "", "localhost"}
                                   << QStringList{"intranet", "localhost", "127.0.0.0/8", "::1"};
}

// Through the store the connection uses: what the system shows while connected, and what it
// shows after disconnecting.
void TestSystemProxy::bypassHoldsEachHostOnceAndComesBackExactly()
{
    QFETCH(QStringList, user);
    QFETCH(QStringList, connected);
    const GnomeProxyFields previous = fields("none", user, {"", 0});
    setStore(previous);

    QString error;
    QVERIFY2(SystemProxy::enable(error, 3080), qPrintable(error));
    // The comparison covers the order as well as the entries.
    QCOMPARE(storeFields().ignoreHosts, connected);

    QVERIFY2(SystemProxy::restore(error), qPrintable(error));
    QCOMPARE(storeFields().ignoreHosts, user);
    QCOMPARE(storeFields(), previous);
}

void TestSystemProxy::fieldConversionRoundTrip_data()
{
    QTest::addColumn<GnomeProxyFields>("user");
    QTest::addColumn<bool>("recordKeeps");    // the recovery record gives the fields back exactly
    QTest::addColumn<bool>("fourFieldsKeep"); // so do the four fields earlier versions read alone
    QTest::newRow("corporate proxy") << corporate() << true << true;
    // Read from the one way of cutting the server list that fits.
    QTest::newRow("host holding ';'") << fields("manual", {}, {"corp;proxy.example", 3128}) << true << true;
    QTest::newRow("host holding ';socks='") << fields("manual", {}, {"a;socks=b:1", 3128}) << true << true;
    // Joined with ';' this gives "corp;intranet;localhost", which reads back as three entries
    // instead of two. The exact fields keep the list as an array.
    QTest::newRow("ignore entry holding ';'") << fields("none", {"corp;intranet", "localhost"}, {"", 0}) << true
                                              << false;
    // A list with one empty entry and an empty list both join to an empty text, so the four fields
    // cannot tell them apart.
    QTest::newRow("a list of only an empty entry") << fields("none", {""}, {"", 0}) << true << false;
    QTest::newRow("an empty list") << fields("none", {}, {"", 0}) << true << true;
    QTest::newRow("bracketed host without a colon") << fields("manual", {}, {"[proxy]", 80}) << true << true;
    QTest::newRow("IPv6 host") << fields("manual", {}, {"fd00::1", 8080}) << true << true;
    // The exact fields carry 70000 as a number and give it back, while the four fields alone do
    // not.
    QTest::newRow("ports outside GNOME's range") << fields("manual", {}, {"h", 70000}) << true << false;
    // This mode comes back by neither way, which is why enable() has to refuse it instead of
    // promising a restore.
    QTest::newRow("a mode GNOME does not have") << fields("system", {}, {"h", 1}) << false << false;
}

void TestSystemProxy::fieldConversionRoundTrip()
{
    QFETCH(GnomeProxyFields, user);
    QFETCH(bool, recordKeeps);
    QFETCH(bool, fourFieldsKeep);
    // Pairs the user's settings with those that would be applied for port 1080, as a real record
    // does, but without touching any store.
    ProxyRecoveryRecord record{user, user.ownedAt(1080)};
    ProxyRecoveryRecord back;
    QString reason;
    const bool read = ProxyRecoveryRecord::fromText(record.toText(), back, reason);
    // One result for two kinds of failure: the text may be refused, or it may be read as something
    // else. Both mean that the record does not keep the fields.
    QCOMPARE(read && back.previous == user && back.owned == record.owned, recordKeeps);

    GnomeProxyFields legacy;
    // Goes by the four older fields alone, the only thing a record of an earlier version holds.
    const bool legacyRead = GnomeProxyFields::fromSettings(user.toSettings(), legacy);
    QCOMPARE(legacyRead && legacy == user, fourFieldsKeep);
}

void TestSystemProxy::userSettingsComeBackExactlyOrStayUntouched_data()
{
    QTest::addColumn<QByteArray>("store"); // the file store's text before connecting
    QTest::addColumn<QString>("refusedField"); // empty: connecting works and restores exactly
    QTest::newRow("hosts and an ignore entry holding ';'")
        << QByteArray(R"({"mode":"manual","ignore-hosts":["corp;intranet.example","localhost"],
                          "http":{"host":"corp;proxy.example","port":3128},
                          "https":{"host":"a;https=b","port":3129},
                          "socks":{"host":"s;socks=t:1","port":1080}})")
        << QString();
    QTest::newRow("a list of only an empty entry")
        << QByteArray(R"({"mode":"none","ignore-hosts":[""]})") << QString();
    QTest::newRow("an empty list") << QByteArray(R"({"mode":"none","ignore-hosts":[]})") << QString();
    QTest::newRow("bracketed host without a colon, IPv6 host")
        << QByteArray(R"({"mode":"manual","http":{"host":"[proxy]","port":80},"https":{"host":"fd00::1","port":443}})")
        << QString();
    QTest::newRow("ports outside GNOME's range")
        << QByteArray(R"({"mode":"manual","http":{"host":"h","port":-1},"socks":{"host":"h","port":70000}})")
        << QString();
    QTest::newRow("a control character and an '=' in a host")
        << QByteArray(R"({"mode":"manual","http":{"host":"a\u0000b=c","port":1}})") << QString();
    // Half a surrogate pair has no valid UTF-8 form. Written out as plain text it would turn into
    // a replacement character, so this row fails if any step between store and record does that.
    QTest::newRow("lone surrogates")
        << QByteArray(R"({"mode":"auto","autoconfig-url":"http://wpad/\ud800","ignore-hosts":["\udc00.example"]})")
        << QString();
    // A mode GNOME does not have (a hand-written store): GNOME's settings could not take it back.
    QTest::newRow("a mode GNOME does not have")
        << QByteArray(R"({"mode":"system","http":{"host":"proxy.example","port":3128}})") << "mode";
}

// The user's settings through connecting and disconnecting: back to the letter, or left alone
// when the recovery record could not give them back.
void TestSystemProxy::userSettingsComeBackExactlyOrStayUntouched()
{
    QFETCH(QByteArray, store);
    QFETCH(QString, refusedField);
    setStoreText(store);
    GnomeProxyFields user;
    QString error;
    // Taken before connecting, as the value to compare with at the end. The fields are compared
    // and not the bytes, because a restore may lay out the JSON differently.
    QVERIFY2(FileProxyStore(m_storePath).read(user, error), qPrintable(error));

    bool refused = false;
    // The flag tells a refusal because of the user's values from a store that could not be read or
    // written.
    const bool enabled = SystemProxy::enable(error, 7080, &refused);
    if (!refusedField.isEmpty()) {
        QVERIFY(!enabled);
        QVERIFY(refused);
        QCOMPARE(error, QStringLiteral("System proxy settings hold a value that could not be restored exactly (%1); "
                                       "the system proxy was not changed")
                            .arg(refusedField));
        // Here the bytes themselves must be the same: a refusal has to come before the first
        // write, and it leaves no record either.
        QCOMPARE(storeText(), store);
        QVERIFY(!SystemProxy::hasRecoveryRecord());
        return;
    }
    QVERIFY2(enabled, qPrintable(error));
    QVERIFY(!refused);
    const GnomeProxyFields connected = storeFields();
    QCOMPARE(connected.socks, (GnomeProxyFields::Endpoint{"127.0.0.1", 7080}));
    // The user's ignore entries stay whole while connected too.
    for (const QString &entry : user.ignoreHosts) {
        // Empty entries are dropped while connected, so only the others can be looked for.
        if (!entry.isEmpty())
            QVERIFY2(connected.ignoreHosts.contains(entry), qPrintable(entry));
    }

    QVERIFY2(SystemProxy::restore(error), qPrintable(error));
    QCOMPARE(storeFields(), user);
    QVERIFY(!SystemProxy::hasRecoveryRecord());
}

void TestSystemProxy::recordsOfEarlierVersions_data()
{
    QTest::addColumn<QByteArray>("previous"); // the four-field snapshot an earlier version wrote
    QTest::addColumn<bool>("readable");
    QTest::addColumn<GnomeProxyFields>("restored");
    // The first ';' belongs to the host name: "http=corp;proxy.example:3128;https=" has to be read
    // as the host "corp;proxy.example" with port 3128. fields() copies the HTTP port to HTTPS, so
    // 3129 is set afterwards.
    QTest::newRow("hosts holding ';'")
        << QByteArray(R"({"flags":3,"server":"http=corp;proxy.example:3128;https=corp;proxy.example:3129;socks=:0",)"
                      R"("bypass":"localhost;intranet","pac":""})")
        << true
        << [] {
               GnomeProxyFields f = fields("manual", {"localhost", "intranet"}, {"corp;proxy.example", 3128});
               f.https.port = 3129;
               return f;
           }();
    // "[proxy]" keeps its brackets because they are part of the name, while those in
    // "[fd00::1]:443" just fence off the colons of the address and are removed. Flags of 1 give
    // the mode "none".
    QTest::newRow("bracketed host without a colon, IPv6 host")
        << QByteArray(R"({"flags":1,"server":"http=[proxy]:80;https=[fd00::1]:443;socks=:0","bypass":"","pac":""})")
        << true << [] {
               GnomeProxyFields f = fields("none", {}, {"[proxy]", 80});
               f.https = {"fd00::1", 443};
               return f;
           }();
    // Both "[u:1" with "[v]:2;socks=w]:3" and "[u:1;socks=[v]:2" with "w]:3" give this list.
    QTest::newRow("servers with two readings")
        << QByteArray(R"({"flags":3,"server":"http=a:1;https=[u:1;socks=[v]:2;socks=w]:3","bypass":"","pac":""})")
        << false << GnomeProxyFields();
    // For rows that cannot be read the last column is not used: the test expects the connected
    // settings to stay.
    QTest::newRow("a server without a port")
        << QByteArray(R"({"flags":3,"server":"http=corp;https=:0;socks=:0","bypass":"","pac":""})") << false
        << GnomeProxyFields();
}

// A record left by a killed run of an earlier version, read at the next start.
void TestSystemProxy::recordsOfEarlierVersions()
{
    QFETCH(QByteArray, previous);
    QFETCH(bool, readable);
    QFETCH(GnomeProxyFields, restored);
    // Has to describe the same settings as the store below, so that restore() sees them as its own
    // and puts the old ones back. Otherwise a readable row would test a change made from outside.
    const QByteArray owned =
        R"({"flags":3,"server":"http=127.0.0.1:1080;https=127.0.0.1:1080;socks=127.0.0.1:1080",)"
        R"("bypass":"localhost;127.0.0.0/8;::1","pac":""})";
    GnomeProxyFields connected = fields("manual", {"localhost", "127.0.0.0/8", "::1"}, {"127.0.0.1", 1080});
    // fields() leaves SOCKS empty, but the owned settings name this server for all three.
    connected.socks = connected.http;
    setStore(connected);
    // Puts the record together without the "fields" members, so restore() has to rely on the older
    // four.
    setRecord(R"({"version":1,"previous":)" + previous + R"(,"owned":)" + owned + "}");

    QString error;
    QVERIFY2(SystemProxy::restore(error), qPrintable(error));
    QVERIFY(!SystemProxy::hasRecoveryRecord());
    // An unreadable record gives no previous settings to go back to, so the store stays as it is
    // and just the record is removed.
    QCOMPARE(storeFields(), readable ? restored : connected);
}

void TestSystemProxy::restoreDecisions_data()
{
    QTest::addColumn<QString>("change"); // what the user did while connected
    QTest::addColumn<GnomeProxyFields>("expected");

    // restoreDecisions() builds the same settings again to fill the store; the two have to be
    // changed together.
    const GnomeProxyFields previous = fields("none", {"intranet"}, {"old.example", 8080}, "http://pac.example/a.pac");
    GnomeProxyFields autoMode = previous;
    autoMode.mode = "auto";
    QTest::newRow("nothing") << "" << previous;
    QTest::newRow("switched back to none") << "mode=none" << previous;
    // The user's new mode wins, while the servers, ignore list and script address return to the
    // old values. What the user changed and what this program changed are judged field by field.
    QTest::newRow("turned on automatic configuration") << "mode=auto" << autoMode;
    GnomeProxyFields autoAndHosts = autoMode;
    autoAndHosts.ignoreHosts = QStringList{"mine.example"};
    QTest::newRow("automatic and own ignore list") << "mode=auto;ignore=mine.example" << autoAndHosts;
    GnomeProxyFields newScript = previous;
    newScript.autoconfigUrl = "http://pac.example/b.pac";
    // The mode and the servers still hold what enable() wrote, so they go back to "none" and
    // old.example:8080. The new script address is the user's and stays.
    QTest::newRow("new script, servers still ours") << "pac=http://pac.example/b.pac" << newScript;
}

void TestSystemProxy::restoreDecisions()
{
    QFETCH(QString, change);
    QFETCH(GnomeProxyFields, expected);
    const GnomeProxyFields previous = fields("none", {"intranet"}, {"old.example", 8080}, "http://pac.example/a.pac");
    setStore(previous);
    QString error;
    QVERIFY2(SystemProxy::enable(error, 2080), qPrintable(error));

    GnomeProxyFields current = storeFields();
    // The change is a small list of its own: "mode=auto;ignore=mine.example" gives two parts, each
    // cut at its first '='. Any later '=' stays in the value. An empty text gives no parts, so
    // nothing is changed.
    for (const QString &part : change.split(';', Qt::SkipEmptyParts)) {
        const QString key = part.section('=', 0, 0);
        const QString value = part.section('=', 1);
        if (key == "mode")
            current.mode = value;
        else if (key == "ignore")
            current.ignoreHosts = value.split(',');
        else if (key == "pac")
            current.autoconfigUrl = value;
    }
    // Written straight to the store, past SystemProxy, as a change by the user or another program
    // would be. The record does not learn of it.
    setStore(current);

    QVERIFY2(SystemProxy::restore(error), qPrintable(error));
    QCOMPARE(error, QString());
    QCOMPARE(storeFields(), expected);
    QVERIFY(!SystemProxy::hasRecoveryRecord());
}

void TestSystemProxy::invalidRecordIsLoggedAndDiscarded_data()
{
    QTest::addColumn<QByteArray>("text");
    // A snapshot that can be read, so rows built from it fail for the one thing they change: the
    // version, its type or a missing part.
    const QByteArray good = R"({"flags":1,"server":"","bypass":"","pac":""})";
    QTest::newRow("version 2") << QByteArray(R"({"version":2,"previous":)" + good + R"(,"owned":)" + good + "}");
    QTest::newRow("version as text") << QByteArray(R"({"version":"1","previous":)" + good + R"(,"owned":)" + good + "}");
    QTest::newRow("not JSON") << QByteArray("{version");
    QTest::newRow("owned lacks pac")
        << QByteArray(R"({"version":1,"previous":)" + good + R"(,"owned":{"flags":3,"server":"","bypass":""}})");
    QTest::newRow("previous missing") << QByteArray(R"({"version":1,"owned":)" + good + "}");
}

void TestSystemProxy::invalidRecordIsLoggedAndDiscarded()
{
    QFETCH(QByteArray, text);
    setStore(corporate());
    setRecord(text);
    QString error;
    // A record that cannot be used does not make the restore fail. If it did, it would be met
    // again at the next attempt, and enable() would give up each time as well.
    QVERIFY2(SystemProxy::restore(error), qPrintable(error));
    QCOMPARE(error, QString());
    QVERIFY(!SystemProxy::hasRecoveryRecord());
    // Nothing can be said about who set these values, so they are left alone.
    QCOMPARE(storeFields(), corporate());
}

void TestSystemProxy::snapshotValidation_data()
{
    QTest::addColumn<QJsonObject>("snapshot");
    QTest::addColumn<bool>("valid");
    QTest::newRow("all empty") << QJsonObject{{"flags", 0}, {"server", ""}, {"bypass", ""}, {"pac", ""}} << true;
    QTest::newRow("negative flags") << QJsonObject{{"flags", -1}, {"server", ""}, {"bypass", ""}, {"pac", ""}} << false;
    QTest::newRow("fractional flags") << QJsonObject{{"flags", 2.5}, {"server", ""}, {"bypass", ""}, {"pac", ""}}
                                      << false;
    // 4294967296 is 2^32, one above the largest 32-bit value. Cut down to 32 bits it would pass as
    // 0, which the first row accepts.
    QTest::newRow("flags beyond 32 bits")
        << QJsonObject{{"flags", 4294967296.0}, {"server", ""}, {"bypass", ""}, {"pac", ""}} << false;
    QTest::newRow("server not a string") << QJsonObject{{"flags", 1}, {"server", 5}, {"bypass", ""}, {"pac", ""}}
                                         << false;
}

void TestSystemProxy::snapshotValidation()
{
    QFETCH(QJsonObject, snapshot);
    QFETCH(bool, valid);
    ProxySettings out;
    // Shows whether the output was written: a refused snapshot has to leave it alone, an accepted
    // one replaces it with the empty server text.
    out.server = "untouched";
    QCOMPARE(ProxySettings::fromJson(snapshot, out), valid);
    QCOMPARE(out.server, valid ? QString() : QStringLiteral("untouched"));
}

void TestSystemProxy::enableResolvesAnOldRecordFirst()
{
    // A leftover record from a killed run: its previous settings come back before the new
    // record is written, so the new record's "previous" is the user's own settings.
    setStore(corporate());
    QString error;
    QVERIFY(SystemProxy::enable(error, 3000));
    QVERIFY(SystemProxy::enable(error, 3001));
    QCOMPARE(record()["previous"].toObject()["fields"].toObject(), corporate().toJson());
    QCOMPARE(storeFields().socks, (GnomeProxyFields::Endpoint{"127.0.0.1", 3001}));
    QVERIFY(SystemProxy::restore(error));
    QCOMPARE(storeFields(), corporate());
}

void TestSystemProxy::enableGivesUpWhenTheOldRecordCannotBeResolved()
{
    setStore(corporate());
    QString error;
    QVERIFY(SystemProxy::enable(error, 3000));
    const QByteArray before = appSettings().value("SystemProxy/Recovery").toByteArray();
    QFile store(m_storePath);
    QVERIFY(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The store can no longer be read, so the old record cannot be judged against it.
    store.write("not json");
    store.close();

    QVERIFY(!SystemProxy::enable(error, 3001));
    QCOMPARE(error, QStringLiteral("System proxy query failed (%1: not a JSON object)").arg(m_storePath));
    // The record still holds the only copy of the user's settings. Writing a new one at this point
    // would lose them.
    QCOMPARE(appSettings().value("SystemProxy/Recovery").toByteArray(), before);
    // restore keeps the record on failure, so a later attempt can still put things back.
    QVERIFY(!SystemProxy::restore(error));
    QVERIFY(SystemProxy::hasRecoveryRecord());
}

void TestSystemProxy::failedApplyIsRolledBack()
{
    // A store in a folder that does not exist reads as the defaults but cannot be written.
    const QString unwritable = QDir(TestProfile::root()).filePath("missing-folder/proxy.json");
    qputenv("QUMO_SYSTEM_PROXY_FILE", unwritable.toLocal8Bit());
    QString error;
    // The record is in place before the store is written, so a failed write leaves one that has to
    // be taken back.
    QVERIFY(!SystemProxy::enable(error, 6080));
    QVERIFY2(error.startsWith("System proxy update failed (" + unwritable + ": "), qPrintable(error));
    // This part of the message would report that undoing the change had failed as well.
    QVERIFY(!error.contains("; rollback: "));
    // The rollback found the previous settings in place and cleared the record.
    QVERIFY(!SystemProxy::hasRecoveryRecord());
}

void TestSystemProxy::gsettingsRoundTrip_data()
{
    QTest::addColumn<GnomeProxyFields>("user");
    QTest::newRow("corporate proxy") << corporate();
    GnomeProxyFields semicolons = fields("manual", {"corp;intranet.example", "localhost"}, {"corp;proxy.example", 3128});
    // Read as a list of servers, this host looks like the start of another SOCKS entry, so it
    // shows whether the values are kept apart on their way.
    semicolons.socks = {"a;socks=b", 1080};
    QTest::newRow("hosts and an ignore entry holding ';'") << semicolons;
    QTest::newRow("a list of only an empty entry") << fields("none", {""}, {"", 0});
}

void TestSystemProxy::gsettingsRoundTrip()
{
    QFETCH(GnomeProxyFields, user);
    // Without the variable SystemProxy turns to GNOME's settings, which initTestCase() has put
    // into a keyfile.
    qunsetenv("QUMO_SYSTEM_PROXY_FILE");
    QString reason;
    QVERIFY2(GSettingsProxyStore::available(reason), qPrintable(reason));
    // A store object of the test's own, used to set up and to check, while SystemProxy is left to
    // open its store itself.
    GSettingsProxyStore store;
    QString error;
    QVERIFY2(store.write(user, error), qPrintable(error));

    QVERIFY2(SystemProxy::enable(error, 4080), qPrintable(error));
    GnomeProxyFields applied;
    QVERIFY(store.read(applied, error));
    QCOMPARE(applied.mode, QStringLiteral("manual"));
    QCOMPARE(applied.socks, (GnomeProxyFields::Endpoint{"127.0.0.1", 4080}));
    // What another GSettings client sees in the keyfile.
    QProcess gsettings;
    // A second process sees the port only if it really reached the keyfile, and not just the
    // memory of this process.
    gsettings.start("gsettings", {"get", "org.gnome.system.proxy.https", "port"});
    QVERIFY(gsettings.waitForFinished(10000));
    QCOMPARE(gsettings.readAllStandardOutput().trimmed(), QByteArray("4080"));
    QVERIFY(QFile::exists(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("glib-2.0/settings/keyfile")));

    QVERIFY2(SystemProxy::restore(error), qPrintable(error));
    GnomeProxyFields restored;
    QVERIFY(store.read(restored, error));
    QCOMPARE(restored, user);
    QVERIFY(!SystemProxy::hasRecoveryRecord());
}

// The user changes some of the three servers while connected: restore keeps those and puts
// back the others, which still point at this program's port.
void TestSystemProxy::gsettingsRestoreJudgesEachScheme_data()
{
    QTest::addColumn<QStringList>("changedSchemes");
    QTest::addColumn<QString>("previousMode");
    QTest::newRow("HTTP only") << QStringList{"http"} << "none";
    QTest::newRow("HTTP only, manual before") << QStringList{"http"} << "manual";
    QTest::newRow("HTTPS and SOCKS") << QStringList{"https", "socks"} << "manual";
    QTest::newRow("all three") << QStringList{"http", "https", "socks"} << "none";
}

void TestSystemProxy::gsettingsRestoreJudgesEachScheme()
{
    QFETCH(QStringList, changedSchemes);
    QFETCH(QString, previousMode);
    qunsetenv("QUMO_SYSTEM_PROXY_FILE");
    QString reason;
    QVERIFY2(GSettingsProxyStore::available(reason), qPrintable(reason));
    GSettingsProxyStore store;
    GnomeProxyFields previous = corporate();
    previous.mode = previousMode;
    // Differs from the HTTP server, so a restore that mixed up the schemes would be noticed.
    previous.socks = {"socks.corp.example", 1080};
    QString error;
    QVERIFY2(store.write(previous, error), qPrintable(error));
    QVERIFY2(SystemProxy::enable(error, 4080), qPrintable(error));

    GnomeProxyFields changed;
    QVERIFY(store.read(changed, error));
    const GnomeProxyFields::Endpoint mine{"user-proxy.example", 8000};
    // The conditional picks the member itself and not a copy, so the assignment changes the
    // settings. Any name besides "http" and "https" means SOCKS.
    for (const QString &scheme : changedSchemes)
        (scheme == "http" ? changed.http : scheme == "https" ? changed.https : changed.socks) = mine;
    QVERIFY2(store.write(changed, error), qPrintable(error));

    QVERIFY2(SystemProxy::restore(error), qPrintable(error));
    GnomeProxyFields restored;
    QVERIFY(store.read(restored, error));
    // For "HTTP only" this becomes user-proxy.example:8000 for HTTP, proxy.corp.example:3128 for
    // HTTPS and socks.corp.example:1080 for SOCKS. The mode is "manual" even though it was "none"
    // before.
    GnomeProxyFields expected = previous;
    for (const QString &scheme : changedSchemes)
        (scheme == "http" ? expected.http : scheme == "https" ? expected.https : expected.socks) = mine;
    // The servers the user set are meant to be used.
    expected.mode = QStringLiteral("manual");
    // Nothing left that points at this program: an outside change, left exactly as it is.
    if (changedSchemes.size() == 3)
        expected = changed;
    // With all three replaced, the ignore list also stays as it was while connected, loopback
    // entries included.
    QCOMPARE(restored, expected);
    // A server still set to this address would send the user's traffic to a port that is given up
    // on disconnecting.
    for (const auto &endpoint : {restored.http, restored.https, restored.socks})
        QVERIFY(endpoint.host != QLatin1String("127.0.0.1"));
    QVERIFY(!SystemProxy::hasRecoveryRecord());
}

void TestSystemProxy::killedProcessLeavesARecordForTheNextStart_data()
{
    QTest::addColumn<bool>("gsettings");
    QTest::newRow("file store") << false;
    QTest::newRow("GNOME settings, keyfile backend") << true;
}

void TestSystemProxy::killedProcessLeavesARecordForTheNextStart()
{
    QFETCH(bool, gsettings);
    // The helper runs in a profile of its own, so this process's settings caches stay out of it.
    const QString home = QDir(TestProfile::root()).filePath(QStringLiteral("killed-%1").arg(gsettings));
    QVERIFY(QDir().mkpath(home + "/config"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The keyfile lies below this folder, so the helper of one row does not see GNOME settings
    // from another row or from this process.
    env.insert("XDG_CONFIG_HOME", home + "/config");
    if (gsettings)
        env.remove("QUMO_SYSTEM_PROXY_FILE");
    else
        env.insert("QUMO_SYSTEM_PROXY_FILE", home + "/proxy.json");

    // Runs one helper command to its end. A result of -1 means that it did not start or did not
    // finish in 10 seconds, which differs from the helper's own codes 0, 1 and 2.
    auto run = [&env](const QStringList &args, QByteArray *out = nullptr) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(SYSTEMPROXY_HELPER, args);
        if (!p.waitForFinished(10000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitCode();
    };
    QByteArray initial;
    QCOMPARE(run({"state"}, &initial), 0);
    // Kept whole, to be compared with the state after the restore.
    const QJsonObject before = QJsonDocument::fromJson(initial).object();
    QCOMPARE(before["record"].toBool(), false);

    QProcess applier;
    applier.setProcessEnvironment(env);
    applier.start(SYSTEMPROXY_HELPER, {"enable", "5080"});
    // The helper prints its line after enable() has returned, so by then the record and the
    // settings are in place. Killing it sooner could hit it halfway.
    QVERIFY(applier.waitForReadyRead(10000));
    QCOMPARE(applier.readAllStandardOutput(), QByteArray("enabled\n"));
    ::kill(pid_t(applier.processId()), SIGKILL);
    QVERIFY(applier.waitForFinished(10000));
    // A process ended by SIGKILL cannot run any clean-up, so whatever is found next was already
    // stored while it was alive.
    QCOMPARE(applier.exitStatus(), QProcess::CrashExit);

    QByteArray afterKill;
    QCOMPARE(run({"state"}, &afterKill), 0);
    const QJsonObject killed = QJsonDocument::fromJson(afterKill).object();
    // Both halves are needed: the settings still point to the dead process, and the record says
    // how to undo that.
    QCOMPARE(killed["record"].toBool(), true);
    QCOMPARE(killed["fields"]["socks"]["port"].toInt(), 5080);

    QByteArray restored;
    QCOMPARE(run({"restore"}, &restored), 0);
    QCOMPARE(restored, QByteArray("restored\n"));
    QByteArray finalState;
    QCOMPARE(run({"state"}, &finalState), 0);
    // Compares the record flag together with all the fields, so the record has to be gone too.
    QCOMPARE(QJsonDocument::fromJson(finalState).object(), before);
}

void TestSystemProxy::withoutAStoreTheFailureIsClear()
{
    // Needs a process of its own, because GIO reads the installed schemas once and this process
    // may already have loaded them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QUMO_SYSTEM_PROXY_FILE");
    // GIO looks for schemas in this folder and in the XDG data folders. All of them have to be
    // closed off, or an installed GNOME schema would still be found.
    env.remove("GSETTINGS_SCHEMA_DIR");
    env.insert("XDG_DATA_DIRS", QDir(TestProfile::root()).filePath("no-schemas"));
    env.insert("XDG_DATA_HOME", QDir(TestProfile::root()).filePath("no-schemas"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(SYSTEMPROXY_HELPER, {"enable", "1080"});
    QVERIFY(p.waitForFinished(10000));
    // The helper reached its error branch and ended by itself, instead of being aborted by GIO,
    // which ends a process that asks for a missing schema.
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(p.readAllStandardError().trimmed(),
             QByteArray("System proxy settings are unavailable: GNOME proxy settings (org.gnome.system.proxy) are not "
                        "installed and QUMO_SYSTEM_PROXY_FILE is not set"));
}

QTEST_GUILESS_MAIN(TestSystemProxy)
#include "tst_systemproxy.moc"
