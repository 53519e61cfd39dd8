// The version check against development panels: the request, what each answer makes of the
// properties, the signal order, the cool-down, and that a check which cannot complete leaves the
// program usable.
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "devPanelFixture.h"
#include "logCapture.h"
#include "network/elapsedClock.h"
#include "network/remoteConfig.h"
#include "testProfile.h"
#include "version/versionChecker.h"

namespace {

const QString versionPath = QStringLiteral("/version.json");
const QString versionRoute = QStringLiteral("GET /version.json");
const QString site = QStringLiteral("https://qumo.example/");
const QString installer = QStringLiteral("https://dl.qumo.example/qumo-1.7.0.exe");

QJsonObject answer(const QJsonObject &content)
{
    return {{"json", content}};
}

// Builds a complete version document whose defaults are all acceptable, so a test passes just the
// field it wants to spoil. downloads is a QJsonValue so that a text or an array can take the place
// of the expected object.
QJsonObject document(const QString &minimum, const QString &latest = QStringLiteral("1.7.0"),
                     const QJsonValue &downloads = QJsonObject{{"windows", installer}},
                     const QString &update = site)
{
    return {{"json", QJsonObject{{"min_version", minimum},
                                 {"latest_version", latest},
                                 {"update_url", update},
                                 {"download_urls", downloads}}}};
}

// Counts by path, because the same panel also serves the remote configuration and its log holds
// those requests too.
int versionRequests(const DevPanelServer &panel)
{
    int n = 0;
    for (const QJsonObject &entry : panel.requestLog())
        n += entry.value("path").toString() == versionPath ? 1 : 0;
    return n;
}

// The text must reach to the end of the message and follow a colon and a blank. A line that goes
// on after the text is not counted, so the tests pin down the whole wording and not just its
// beginning.
int logLines(const LogCapture &capture, const QString &text)
{
    int n = 0;
    for (const QString &message : capture.messages())
        n += message.endsWith(": " + text) ? 1 : 0;
    return n;
}

} // namespace

// One panel serving the version document, a remote configuration that reaches only it and has
// been applied, and a checker of its own.
struct Run
{
    // Destroyed from last to first: the checker before the configuration it was built on, and the
    // panel after both. Each test has its own Run, so request counts start at zero and no
    // cool-down is carried over from another test.
    std::unique_ptr<DevPanelServer> panel;
    std::unique_ptr<RemoteConfig> config;
    std::unique_ptr<VersionChecker> checker;

    // Starts the panel, applies its configuration and builds the checker on it, in that order. On
    // false the checker is still null, so callers must verify the result before using it. Without
    // currentVersion the checker reports 1.6.2, as initialState confirms.
    bool start(const QJsonValue &versionAnswer, const QString &currentVersion = QString(),
               bool withVersionUrl = true)
    {
        QJsonObject remote{{"api_domains", "${HOST}"}};
        if (withVersionUrl)
            remote.insert("version_url", "${ORIGIN}" + versionPath);
        panel = DevPanelFixture::startInProcess(
            {{"remoteConfig", remote}, {"routes", QJsonObject{{versionRoute, versionAnswer}}}});
        if (!panel)
            return false;
        config = DevPanelFixture::appliedRemoteConfig(*panel);
        if (!config)
            return false;
        checker = std::make_unique<VersionChecker>(*config, currentVersion);
        return true;
    }

    // Changes the answer for the next check while panel, configuration and checker stay as they
    // are. setDocument gets a whole scenario, so the remote configuration is repeated along with
    // the new route.
    void answerWith(const QJsonValue &versionAnswer)
    {
        QJsonObject routes{{versionRoute, versionAnswer}};
        panel->scenario().setDocument(
            {{"remoteConfig", QJsonObject{{"api_domains", "${HOST}"}, {"version_url", "${ORIGIN}" + versionPath}}},
             {"routes", routes}});
    }

    // Runs one start-up check to its end; false when it did not end.
    bool check(bool manual = false)
    {
        QSignalSpy finished(checker.get(), &VersionChecker::checkFinished);
        if (manual)
            checker->checkForUpdates();
        else
            checker->checkMinimumSupportedVersion();
        // A check without a version URL ends inside the call, and wait would miss that signal
        // because it counts just those that arrive while it runs; the size covers this case. A
        // manual check refused by the cool-down emits nothing, so it would use up the 20 s and
        // give false.
        return finished.size() == 1 || finished.wait(20000);
    }
};

// The tests share the clock below and nothing else of their own; each builds a Run. Because the
// clock stands still unless a test moves it, cool-down values can be compared exactly.
class TestVersionChecker : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    // Milliseconds handed to ElapsedClock in place of real time. The tests move it forward and do
    // not set it back, so it keeps rising from one test to the next.
    qint64 now = 5000000;

private slots:
    void initTestCase()
    {
        QVERIFY(!DevPanelFixture::certificateDir().isEmpty());
        ElapsedClock::setSource([this] { return now; });
    }

    // The source set in initTestCase captures this test object, so it is taken out again before
    // the object goes away.
    void cleanupTestCase() { ElapsedClock::setSource({}); }

    void initialState()
    {
        Run run;
        QVERIFY(run.start(document("1.0.0")));
        const VersionChecker &checker = *run.checker;
        QCOMPARE(checker.currentVersion(), QStringLiteral("1.6.2"));
        QVERIFY(!checker.checkedValue());
        // Before the first check has ended the program may not be used, although nothing has
        // blocked it yet. Building the checker sends no request either, as the count at the end
        // shows.
        QVERIFY(!checker.canUseApp());
        QVERIFY(!checker.isCheckingValue());
        QCOMPARE(checker.checkCooldownRemaining(), 0);
        QCOMPARE(versionRequests(*run.panel), 0);
    }

    // One GET of the configured version URL, asking for JSON.
    void requestAsksForJson()
    {
        Run run;
        QVERIFY(run.start(document("1.0.0")));
        QVERIFY(run.check());
        QCOMPARE(versionRequests(*run.panel), 1);
        QJsonObject sent;
        for (const QJsonObject &entry : run.panel->requestLog()) {
            if (entry.value("path").toString() == versionPath)
                sent = entry;
        }
        QCOMPARE(sent.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(DevPanelServer::requestHeader(sent, "Accept"), QStringLiteral("application/json"));
        QVERIFY(DevPanelServer::requestHeader(sent, "Authorization").isEmpty());
    }

    void answers_data()
    {
        // The columns after response are the expected properties, with canUseApp as the opposite
        // of required. metadata tells whether the answer was a JSON object at all: it stays true
        // when single fields are missing or unacceptable, and is false for a server error or a
        // body of another kind.
        QTest::addColumn<QJsonObject>("response");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("download");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("metadata");

        const QString none;
        // The running build is 1.6.2. A shorter version counts as lower, the parts after "-" and
        // "+" do not raise it above the build, and surrounding blanks are removed, which is why
        // the expected minimum is trimmed.
        for (const char *minimum : {"1.6.2", "1.6", "1.6.2-rc.1", "1.6.2+7", " 1.0.0 "}) {
            QTest::addRow("minimum %s allows use", minimum)
                << document(minimum) << false << QString::fromLatin1(minimum).trimmed() << none << "1.7.0"
                << installer << true << true;
        }
        for (const char *minimum : {"1.6.3", "1.6.2.1", "1.7", "2"}) {
            QTest::addRow("minimum %s requires an update", minimum)
                << document(minimum, "9.0") << true << QString::fromLatin1(minimum) << none << "9.0" << installer
                << true << true;
        }
        // Parts are compared as numbers: 10 is more than 2, while a comparison as text would put
        // 1.6.10 before 1.6.2.
        QTest::newRow("newest 1.6.10 is newer") << document("1.0", "1.6.10") << false << "1.0" << none << "1.6.10"
                                                << installer << true << true;
        // The version is still reported as the newest, but it equals the running 1.6.2, so there
        // is no update to offer.
        QTest::newRow("newest with a build part is not") << document("1.0", "1.6.2+5") << false << "1.0" << none
                                                         << "1.6.2+5" << installer << false << true;
        QTest::newRow("newest pre-release is not") << document("1.0", "1.6.2-beta") << false << "1.0" << none
                                                   << "1.6.2-beta" << installer << false << true;
        // 1.7 is above the running 1.6.2 but below the demanded 1.8, so it could not satisfy the
        // minimum. The installer address goes with it, while the update stays required.
        QTest::newRow("newest below the minimum is dropped")
            << document("1.8", "1.7") << true << "1.8" << none << none << none << false << true;
        QTest::newRow("newest absent") << document("1.0", "") << false << "1.0" << none << none << none << false
                                       << true;
        QTest::newRow("newest unparsable") << document("1.0", "next") << false << "1.0" << none << none << none
                                           << false << true;
        // The installer address must be https. Refusing it does not take back the update:
        // available stays true with an empty download address.
        QTest::newRow("http installer")
            << document("1.0", "1.7.0", QJsonObject{{"windows", "http://dl.qumo.example/setup.exe"}}) << false
            << "1.0" << none << "1.7.0" << none << true << true;
        QTest::newRow("installer with a fragment")
            << document("1.0", "1.7.0", QJsonObject{{"windows", installer + "#x"}}) << false << "1.0" << none
            << "1.7.0" << none << true << true;
        QTest::newRow("installer with user information")
            << document("1.0", "1.7.0", QJsonObject{{"windows", "https://me:pw@dl.qumo.example/setup.exe"}})
            << false << "1.0" << none << "1.7.0" << none << true << true;
        QTest::newRow("installer blank-padded")
            << document("1.0", "1.7.0", QJsonObject{{"windows", "  " + installer + "\n"}}) << false << "1.0" << none
            << "1.7.0" << installer << true << true;
        // A value of the wrong type is treated like a missing installer and does not fail the
        // check.
        QTest::newRow("download_urls a text") << document("1.0", "1.7.0", installer) << false << "1.0" << none
                                              << "1.7.0" << none << true << true;
        QTest::newRow("download_urls an array") << document("1.0", "1.7.0", QJsonArray{installer}) << false << "1.0"
                                                << none << "1.7.0" << none << true << true;
        QTest::newRow("no installer for windows")
            << document("1.0", "1.7.0", QJsonObject{{"linux", installer}}) << false << "1.0" << none << "1.7.0"
            << none << true << true;
        // The rule for update_url is looser than the one for the installer, where http is refused.
        QTest::newRow("update_url with http accepted")
            << document("1.0", "1.7.0", QJsonObject{{"windows", installer}}, "http://qumo.example/") << false << "1.0"
            << none << "1.7.0" << installer << true << true;
        // The error is reported, but the version comparison still counts: 2.0 is above 1.6.2, so
        // the program stays blocked. An unacceptable address does not lift a required update.
        QTest::newRow("update_url unacceptable")
            << document("2.0", "2.1", QJsonObject{{"windows", installer}}, "ftp://qumo.example/") << true << "2.0"
            << "Version response has an invalid update_url" << "2.1" << installer << true << true;
        QTest::newRow("update_url absent") << answer({{"min_version", "1.0"}}) << false << "1.0"
                                           << "Version response has an invalid update_url" << none << none << false
                                           << true;
        // Without a minimum there is nothing to block the build with, so it may be used; the
        // newest version is read all the same.
        QTest::newRow("min_version absent")
            << answer({{"latest_version", "1.7.0"}, {"update_url", site}}) << false << none
            << "Version response is missing min_version" << "1.7.0" << none << true << true;
        // The number 2 is not turned into the text "2", which would have blocked 1.6.2.
        QTest::newRow("min_version a number")
            << answer({{"min_version", 2}, {"latest_version", "1.7.0"}, {"update_url", site}}) << false
            << none << "Version response is missing min_version" << "1.7.0" << none << true << true;
        QTest::newRow("min_version unparsable") << document("v2", "1.7.0") << false << none
                                                << "Version response has an invalid min_version" << "1.7.0"
                                                << installer << true << true;
        // This is valid JSON, but not an object, and ends like the row below, whose body is not
        // JSON.
        QTest::newRow("answer an array") << QJsonObject{{"body", "[1,2]"}} << false << none
                                         << "Invalid version response" << none << none << false << false;
        QTest::newRow("answer not JSON") << QJsonObject{{"body", "<html>upgrade</html>"}} << false << none
                                         << "Invalid version response" << none << none << false << false;
        QTest::newRow("server error") << QJsonObject{{"status", 500}, {"body", "oops"}} << false << none
                                      << "Server error, please try again later" << none << none << false << false;
        // The body is a valid JSON object, so it is the status that decides here.
        QTest::newRow("rate limited") << QJsonObject{{"status", 429}, {"body", "{}"}} << false << none
                                      << "Too many requests" << none << none << false << false;
    }

    void answers()
    {
        QFETCH(QJsonObject, response);
        QFETCH(bool, required);
        QFETCH(QString, minimum);
        QFETCH(QString, error);
        QFETCH(QString, latest);
        QFETCH(QString, download);
        QFETCH(bool, available);
        QFETCH(bool, metadata);

        Run run;
        QVERIFY(run.start(response));
        QVERIFY(run.check());
        const VersionChecker &checker = *run.checker;
        QVERIFY(checker.checkedValue());
        QVERIFY(!checker.isCheckingValue());
        QCOMPARE(checker.updateRequiredValue(), required);
        QCOMPARE(checker.canUseApp(), !required);
        QCOMPARE(checker.minimumVersionValue(), minimum);
        QCOMPARE(checker.errorMessageValue(), error);
        QCOMPARE(checker.latestVersionValue(), latest);
        QCOMPARE(checker.downloadUrlValue(), download);
        QCOMPARE(checker.updateAvailableValue(), available);
        // latestCheckSucceeded follows the newest version: a missing, unparsable or dropped one
        // leaves it false even when the rest of the answer was read.
        QCOMPARE(checker.latestCheckSucceededValue(), !latest.isEmpty());
        QCOMPARE(checker.metadataFetchSucceededValue(), metadata);
    }

    // The running build itself is no comparable version: usable, with the reason.
    void runningVersionNotComparable()
    {
        Run run;
        QVERIFY(run.start(document("1.0"), QStringLiteral("dev-build")));
        QVERIFY(run.check());
        QCOMPARE(run.checker->errorMessageValue(), QStringLiteral("App version cannot be compared to min_version"));
        QVERIFY(run.checker->canUseApp());
        // The document offers 1.7.0, but without a comparable running version the newest one is
        // not reported either.
        QVERIFY(run.checker->latestVersionValue().isEmpty());
        QVERIFY(!run.checker->updateAvailableValue());
        QVERIFY(run.checker->metadataFetchSucceededValue());
    }

    // The log names what was wrong: the inconclusive line for a failed check, the error text for
    // an unacceptable update_url, nothing for a missing min_version.
    void logLinesOfOutcomes()
    {
        LogCapture capture;
        Run run;
        QVERIFY(run.start(QJsonObject{{"status", 500}, {"body", "{}"}}));
        QVERIFY(run.check());
        run.answerWith(document("1.0", "1.7.0", QJsonObject{}, "mailto:support@qumo.example"));
        now += 60000;
        QVERIFY(run.check());
        run.answerWith(answer({{"update_url", site}}));
        now += 60000;
        QVERIFY(run.check());
        // One capture covers all three checks, so each count also proves that the other two did
        // not write the same line.
        QCOMPARE(logLines(capture, "[VersionChecker]: Check inconclusive; allowing app access: "
                                   "Server error, please try again later"),
                 1);
        QCOMPARE(logLines(capture, "[VersionChecker]: Version response has an invalid update_url"), 1);
        QCOMPARE(logLines(capture, "[VersionChecker]: Version response is missing min_version"), 0);
    }

    // A later answer with an unacceptable update_url keeps the address accepted earlier.
    void laterAnswerKeepsUpdateUrl()
    {
        Run run;
        QVERIFY(run.start(document("1.0")));
        QVERIFY(run.check());
        QCOMPARE(run.checker->updateUrlValue(), site);
        QSignalSpy urlChanges(run.checker.get(), &VersionChecker::updateUrlChanged);

        run.answerWith(document("1.0", "1.7.0", QJsonObject{}, "javascript:alert(1)"));
        // Needs no step of the clock: the start-up check does not wait for the cool-down, unlike a
        // manual one.
        QVERIFY(run.check());
        QCOMPARE(run.checker->updateUrlValue(), site);
        QCOMPARE(run.checker->errorMessageValue(), QStringLiteral("Version response has an invalid update_url"));

        run.answerWith(QJsonObject{{"status", 503}, {"body", "{}"}});
        QVERIFY(run.check());
        QCOMPARE(run.checker->updateUrlValue(), site);
        // The spy was attached after the first check, so the first acceptance is not counted, and
        // neither a refused address nor a 503 announces a change.
        QCOMPARE(urlChanges.size(), 0);
    }

    // A check that cannot complete after one that blocked the build lets the program be used.
    void inconclusiveAfterRequiredAllowsUse()
    {
        Run run;
        QVERIFY(run.start(document("2.0", "2.1")));
        QVERIFY(run.check());
        QVERIFY(run.checker->updateRequiredValue());
        QVERIFY(!run.checker->canUseApp());
        QSignalSpy usable(run.checker.get(), &VersionChecker::canUseAppChanged);

        run.answerWith(QJsonObject{{"drop", true}});
        QVERIFY(run.check());
        QVERIFY(!run.checker->updateRequiredValue());
        QVERIFY(run.checker->canUseApp());
        // The spy was attached while the program was blocked, so this is the single change from
        // blocked to usable.
        QCOMPARE(usable.size(), 1);
        QVERIFY(!run.checker->errorMessageValue().isEmpty());
        // What the earlier answer said about versions is cleared, unlike the update address, which
        // laterAnswerKeepsUpdateUrl shows to survive.
        QVERIFY(run.checker->minimumVersionValue().isEmpty());
        QVERIFY(run.checker->latestVersionValue().isEmpty());
        QVERIFY(!run.checker->metadataFetchSucceededValue());
    }

    // Without any version URL in the remote configuration the check ends at once, usable.
    void noVersionEndpointFailsOpen()
    {
        Run run;
        // The panel would answer with 9.0, which would block the build. That the program stays
        // usable and no request is logged shows that the checker did not guess an address.
        QVERIFY(run.start(document("9.0"), QString(), false));
        QVERIFY(run.check());
        QVERIFY(run.checker->canUseApp());
        QCOMPARE(run.checker->errorMessageValue(), QStringLiteral("Unable to connect to server"));
        QCOMPARE(versionRequests(*run.panel), 0);
    }

    // The first check: the properties announce themselves, then the common end in its order,
    // checkFinished last; a later check that keeps everything emits only the end.
    void signalOrder()
    {
        Run run;
        QVERIFY(run.start(document("1.0")));
        QStringList names;
        QList<bool> kinds;
        VersionChecker *checker = run.checker.get();
        // The handlers write into one common list because separate spies could not show the order
        // between different signals.
        connect(checker, &VersionChecker::checkFinished, this, [&](bool manual) {
            names.append("checkFinished");
            kinds.append(manual);
        });
        for (auto [signal, name] : std::initializer_list<std::pair<void (VersionChecker::*)(), const char *>>{
                 {&VersionChecker::isCheckingChanged, "isCheckingChanged"},
                 {&VersionChecker::checkedChanged, "checkedChanged"},
                 {&VersionChecker::updateRequiredChanged, "updateRequiredChanged"},
                 {&VersionChecker::canUseAppChanged, "canUseAppChanged"},
                 {&VersionChecker::minimumVersionChanged, "minimumVersionChanged"},
                 {&VersionChecker::updateUrlChanged, "updateUrlChanged"},
                 {&VersionChecker::errorMessageChanged, "errorMessageChanged"},
                 {&VersionChecker::latestVersionChanged, "latestVersionChanged"},
                 {&VersionChecker::metadataFetchSucceededChanged, "metadataFetchSucceededChanged"},
                 {&VersionChecker::checkCooldownChanged, "checkCooldownChanged"}}) {
            connect(checker, signal, this, [&names, name = QString::fromLatin1(name)] { names.append(name); });
        }

        QVERIFY(run.check());
        // updateRequiredChanged and errorMessageChanged are missing because their values did not
        // change. isCheckingChanged appears twice, for the beginning and the end, and
        // checkFinished comes when the other properties already hold their final values.
        QCOMPARE(names, (QStringList{"isCheckingChanged", "updateUrlChanged", "latestVersionChanged",
                                     "minimumVersionChanged", "metadataFetchSucceededChanged", "checkCooldownChanged",
                                     "checkedChanged", "canUseAppChanged", "isCheckingChanged", "checkFinished"}));
        QCOMPARE(kinds, QList<bool>{false});

        names.clear();
        // One second more than the 30 s cool-down. Without this step the manual check would be
        // refused and run.check would wait in vain.
        now += 31000;
        QVERIFY(run.check(true));
        // latestVersionChanged is emitted although the version is 1.7.0 again, while
        // checkedChanged and canUseAppChanged belong to the first check alone.
        QCOMPARE(names, (QStringList{"isCheckingChanged", "latestVersionChanged", "checkCooldownChanged",
                                     "isCheckingChanged", "checkFinished"}));
        QCOMPARE(kinds, (QList<bool>{false, true}));
    }

    void cooldown()
    {
        Run run;
        QVERIFY(run.start(document("1.0")));
        // Before any check there is nothing to wait for.
        QCOMPARE(run.checker->checkCooldownRemaining(), 0);
        QVERIFY(run.check(true));
        QCOMPARE(versionRequests(*run.panel), 1);
        QCOMPARE(run.checker->checkCooldownRemaining(), 30);

        // The clock has not moved since the check ended, so this is the start of the cool-down.
        const qint64 finishedAt = now;
        now = finishedAt + 29000;
        QCOMPARE(run.checker->checkCooldownRemaining(), 1);
        QSignalSpy checking(run.checker.get(), &VersionChecker::isCheckingChanged);
        run.checker->checkForUpdates();
        // The refusal is silent: isChecking does not even switch on for a moment, and no error
        // needs handling.
        QCOMPARE(checking.size(), 0);
        QVERIFY(!run.checker->isCheckingValue());

        // What is left is rounded up to whole seconds: 500 ms and 1 ms both give 1, and 0 appears
        // exactly at 30000 ms. The display therefore does not show 0 while a manual check would
        // still be refused.
        now = finishedAt + 29500;
        QCOMPARE(run.checker->checkCooldownRemaining(), 1);
        now = finishedAt + 29999;
        QCOMPARE(run.checker->checkCooldownRemaining(), 1);
        now = finishedAt + 30000;
        QCOMPARE(run.checker->checkCooldownRemaining(), 0);
        QVERIFY(run.check(true));
        QCOMPARE(versionRequests(*run.panel), 2);

        // The start-up check ignores the cool-down, and its end starts a new one.
        QCOMPARE(run.checker->checkCooldownRemaining(), 30);
        QVERIFY(run.check(false));
        QCOMPARE(versionRequests(*run.panel), 3);
        QCOMPARE(run.checker->checkCooldownRemaining(), 30);
    }

    // The display ticks each second and stops once the cool-down is over, with a last 0.
    void cooldownTicksUntilZero()
    {
        Run run;
        QVERIFY(run.start(document("1.0")));
        QVERIFY(run.check());
        QSignalSpy ticks(run.checker.get(), &VersionChecker::checkCooldownChanged);
        QVERIFY(ticks.wait(2500));
        // The ticks come from a real timer, but the remaining time comes from the test's clock,
        // which has not moved. So one tick has arrived and the value is still 30. After the jump
        // of 30000 ms below, the next tick finds 0.
        QCOMPARE(run.checker->checkCooldownRemaining(), 30);
        now += 30000;
        QVERIFY(ticks.wait(2500));
        QCOMPARE(run.checker->checkCooldownRemaining(), 0);
        // More than one tick period passes without a further signal, which shows that the timer
        // has stopped and does not go on announcing 0.
        const qsizetype last = ticks.size();
        QTest::qWait(1300);
        QCOMPARE(ticks.size(), last);
    }

    // A start-up check asked for while a manual one runs is lost; the running one keeps its kind.
    void secondCheckDuringACheckIsIgnored()
    {
        QJsonObject slow = document("1.0");
        // The delay keeps the first check open while the other two are asked for.
        slow.insert("delayMs", 400);
        Run run;
        QVERIFY(run.start(slow));
        QSignalSpy finished(run.checker.get(), &VersionChecker::checkFinished);
        run.checker->checkForUpdates();
        QVERIFY(run.checker->isCheckingValue());
        run.checker->checkMinimumSupportedVersion();
        run.checker->checkForUpdates();
        QVERIFY(finished.wait(20000));
        // Longer than the 400 ms delay, so a check that had been queued instead of dropped would
        // have finished by now and raised the counts below.
        QTest::qWait(600);
        QCOMPARE(finished.size(), 1);
        // true marks the manual check that was started first; the start-up check asked for in
        // between did not change its kind.
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(versionRequests(*run.panel), 1);
    }
};

QTEST_MAIN(TestVersionChecker)
#include "tst_versionchecker.moc"
