#include <QDateTime>
#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "api/urls.h"
#include "authTestSupport.h"
#include "logCapture.h"
#include "foundation/appSettings.h"
#include "memoryCredentialStore.h"
#include "network/apiClient.h"
#include "network/networkError.h"
#include "testProfile.h"
#include "zezova/authHandler.h"

using namespace AuthTestSupport;

namespace {

const QString siteConfigPath = QStringLiteral("/v1/common/site/config");
const QString cacheKey = QStringLiteral("RegistrationMethods/phoneRegistrationEnabled");

QJsonObject siteConfig(const QJsonValue &mobileEnable, const QString &msg = QStringLiteral("success"))
{
    QJsonObject mobile;
    if (!mobileEnable.isUndefined())
        mobile.insert("enable", mobileEnable);
    return {{"code", 200}, {"msg", msg}, {"data", QJsonObject{{"auth", QJsonObject{{"mobile", mobile}}}}}};
}

QJsonObject userInfo(double balance, double gift, const QString &referCode, qint64 id = 0)
{
    return {{"code", 200},
            {"msg", "success"},
            {"data", QJsonObject{{"id", id}, {"balance", balance}, {"gift_amount", gift}, {"refer_code", referCode}}}};
}

// A blocking request of its own: the panel serves this process's requests in order, so the ones
// sent before it have arrived once it returns.
void settle()
{
    try {
        ApiClient::sendBlocking(NetworkRequest::get(QUrl(API::Urls::commonHeartbeat)));
    } catch (const NetworkError &) {
        // Not served by these scenarios; only the round trip matters.
    }
}

} // namespace

class TestAuthRefresh : public QObject, public AuthFixture
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    int countTo(const QString &path, qsizetype from) const { return int(requestsTo(*panel, path, from).size()); }

    // Signs in by e-mail as user id; the routes are then replaced by `routes` plus this sign-in.
    QString signIn(qint64 id, const QJsonObject &routes, const QString &session = QStringLiteral("first"))
    {
        const QString issued = token(id, inOneDay(), session);
        setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(issued))}});
        if (!auth->login("user@example.com", "pw-" + QString::number(id)))
            return QString();
        QJsonObject all = routes;
        all.insert("POST " + loginPath, json(tokenReply(issued)));
        setRoutes(*panel, all);
        return issued;
    }

private slots:
    void initTestCase() { QVERIFY(startPanel()); }
    void init() { reset(); }

    // ---- Registration methods ----

    void firstRunFetchesAndCaches()
    {
        QVERIFY(!auth->registrationMethodsLoaded());
        setRoutes(*panel, {{"GET " + siteConfigPath, json(siteConfig(true))}});
        const qsizetype from = mark();
        QSignalSpy changed(auth.get(), &AuthHandler::registrationMethodsChanged);
        auth->ensureRegistrationMethodsLoaded();
        QVERIFY(!auth->registrationMethodsLoaded());
        QTRY_VERIFY(auth->registrationMethodsLoaded());
        QCOMPARE(changed.size(), 1);
        QVERIFY(auth->phoneRegistrationEnabled());
        QCOMPARE(appSettings().value(cacheKey).toBool(), true);

        const QList<QJsonObject> sent = requestsTo(*panel, siteConfigPath, from);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("method").toString(), "GET");
        QVERIFY(header(sent[0], "Authorization").isEmpty());
        QVERIFY(header(sent[0], "Login-Type").isEmpty());

        // Once per run...
        auth->ensureRegistrationMethodsLoaded();
        // ...and not at all in a run that finds the stored answer.
        std::unique_ptr<AuthHandler> next = newRun();
        QVERIFY(next->registrationMethodsLoaded());
        QVERIFY(next->phoneRegistrationEnabled());
        QSignalSpy nextChanged(next.get(), &AuthHandler::registrationMethodsChanged);
        next->ensureRegistrationMethodsLoaded();
        settle();
        QCOMPARE(countTo(siteConfigPath, from), 1);
        QCOMPARE(nextChanged.size(), 0);
        QCOMPARE(changed.size(), 1);
    }

    void secondCallWhileOutstandingSendsNothing()
    {
        setRoutes(*panel, {{"GET " + siteConfigPath, delayed(json(siteConfig(false)), 200)}});
        const qsizetype from = mark();
        QSignalSpy changed(auth.get(), &AuthHandler::registrationMethodsChanged);
        auth->ensureRegistrationMethodsLoaded();
        auth->ensureRegistrationMethodsLoaded();
        QTRY_VERIFY(auth->registrationMethodsLoaded());
        settle();
        QCOMPARE(countTo(siteConfigPath, from), 1);
        QCOMPARE(changed.size(), 1);
        QVERIFY(!auth->phoneRegistrationEnabled());
        QCOMPARE(appSettings().contains(cacheKey), true);
    }

    void fetchOutcomes_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("stored");

        QTest::newRow("refused message") << json(siteConfig(true, "busy")) << false;
        QTest::newRow("HTTP 500") << json(siteConfig(true), 500) << false;
        QTest::newRow("connection dropped") << QJsonObject{{"drop", true}} << false;
        QTest::newRow("not JSON") << QJsonObject{{"body", "<html>"}} << false;
        QTest::newRow("success without enable") << json(siteConfig(QJsonValue())) << true;
        QTest::newRow("success with enable 1") << json(siteConfig(1)) << true;
        QTest::newRow("success with enable \"true\"") << json(siteConfig("true")) << true;
        QTest::newRow("success with enable false") << json(siteConfig(false)) << true;
    }

    void fetchOutcomes()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, stored);
        setRoutes(*panel, {{"GET " + siteConfigPath, answer}});
        const qsizetype from = mark();
        QSignalSpy changed(auth.get(), &AuthHandler::registrationMethodsChanged);
        auth->ensureRegistrationMethodsLoaded();
        QTRY_VERIFY(auth->registrationMethodsLoaded());
        QCOMPARE(changed.size(), 1);
        QVERIFY(!auth->phoneRegistrationEnabled());
        QCOMPARE(appSettings().contains(cacheKey), stored);
        if (stored)
            QCOMPARE(appSettings().value(cacheKey).toBool(), false);

        // Loaded for the rest of this run; the next run asks again unless an answer was stored.
        settle();
        const int sent = countTo(siteConfigPath, from);
        QVERIFY(sent >= 1);
        auth->ensureRegistrationMethodsLoaded();
        settle();
        QCOMPARE(countTo(siteConfigPath, from), sent);
        std::unique_ptr<AuthHandler> next = newRun();
        QCOMPARE(next->registrationMethodsLoaded(), stored);
        next->ensureRegistrationMethodsLoaded();
        if (!stored)
            QTRY_VERIFY(next->registrationMethodsLoaded());
        settle();
        QCOMPARE(countTo(siteConfigPath, from) > sent, !stored);
    }

    // ---- User information ----

    void oneRequestAtATime()
    {
        QVERIFY(!signIn(21, {{"GET " + userInfoPath, json(userInfo(1999, 50, "REF21"))}}).isEmpty());
        const qsizetype from = mark();
        SignalOrder order(auth.get());
        auth->refreshUserInfo();
        auth->refreshUserInfo();
        QTRY_COMPARE(auth->userReferCode(), "REF21");
        QCOMPARE(auth->userBalance(), 19.99);
        QCOMPARE(auth->userGiftAmount(), 0.5);
        QCOMPARE(auth->userId(), "21");
        QCOMPARE(order.names, QStringList({"userBalanceChanged", "userGiftAmountChanged", "userReferCodeChanged"}));
        QVERIFY(!auth->isLoading());
        settle();
        const QList<QJsonObject> sent = requestsTo(*panel, userInfoPath, from);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(header(sent[0], "Authorization"), auth->authToken());
        QVERIFY(header(sent[0], "Login-Type").isEmpty());

        // After the reply, a new call sends again.
        auth->refreshUserInfo();
        QTRY_COMPARE(countTo(userInfoPath, from), 2);
    }

    void staleReplyIsDropped()
    {
        // The first session's reply is slow; the next session's request is outstanding when it comes.
        const QString first = token(31, inOneDay(), "first");
        const QString second = token(32, inOneDay(), "second");
        setRoutes(*panel, {{"POST " + loginPath, QJsonArray{json(tokenReply(first)), json(tokenReply(second))}},
                           {"GET " + userInfoPath, QJsonArray{delayed(json(userInfo(500, 0, "OLD")), 300),
                                                              delayed(json(userInfo(700, 0, "NEW")), 1200)}}});
        QVERIFY(auth->login("first@example.com", "pw"));
        const qsizetype from = mark();
        auth->refreshUserInfo();
        QTRY_COMPARE(countTo(userInfoPath, from), 1);
        auth->logout();
        QVERIFY(auth->login("second@example.com", "pw"));
        auth->refreshUserInfo();
        QTRY_COMPARE(countTo(userInfoPath, from), 2);

        // Past the first reply, well before the second.
        QTest::qWait(500);
        QCOMPARE(auth->userBalance(), 0.0);
        QCOMPARE(auth->userReferCode(), QString());
        // The second request is still the outstanding one.
        auth->refreshUserInfo();
        QTRY_COMPARE(auth->userReferCode(), "NEW");
        QCOMPARE(auth->userBalance(), 7.0);
        settle();
        const QList<QJsonObject> sent = requestsTo(*panel, userInfoPath, from);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(header(sent[0], "Authorization"), first);
        QCOMPARE(header(sent[1], "Authorization"), second);
    }

    void rejectedTokenIsRecoveredOnce_data()
    {
        QTest::addColumn<QJsonObject>("rejection");
        QTest::addColumn<bool>("secondAccepted");
        QTest::addColumn<QString>("diagnostic"); // the outcome of "user_info_failed", when written

        const QJsonObject http401 = json({{"msg", "unauthorized"}}, 401);
        const QJsonObject rejectingReply = json({{"msg", "Token Expired"}});
        QTest::newRow("HTTP 401, then accepted") << http401 << true << QString();
        QTest::newRow("HTTP 401 twice") << http401 << false << QString();
        QTest::newRow("rejecting reply, then accepted") << rejectingReply << true << "token_rejected";
        QTest::newRow("rejecting reply twice") << rejectingReply << false << "token_rejected";
    }

    void rejectedTokenIsRecoveredOnce()
    {
        QFETCH(QJsonObject, rejection);
        QFETCH(bool, secondAccepted);
        QFETCH(QString, diagnostic);

        const QString first = signIn(41, {});
        const QString renewed = token(41, inOneDay(), "renewed");
        setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(renewed))},
                           {"GET " + userInfoPath,
                            QJsonArray{rejection, secondAccepted ? json(userInfo(1234, 0, "R41")) : rejection}}});
        const qsizetype from = mark();
        LogCapture capture;
        QSignalSpy failed(auth.get(), &AuthHandler::tokenValidationFailed);
        QSignalSpy finished(auth.get(), &AuthHandler::authRecoveryFinished);
        auth->refreshUserInfo();
        if (secondAccepted)
            QTRY_COMPARE(auth->userReferCode(), "R41");
        else
            QTRY_COMPARE(failed.size(), 1);
        settle();

        const QList<QJsonObject> sent = requestsTo(*panel, userInfoPath, from);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(header(sent[0], "Authorization"), first);
        QCOMPARE(header(sent[1], "Authorization"), renewed);
        QCOMPARE(countTo(loginPath, from), 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(auth->authToken(), renewed);
        if (secondAccepted) {
            QCOMPARE(auth->userBalance(), 12.34);
            QCOMPARE(failed.size(), 0);
        } else {
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.at(0).at(0).toString(), unavailable);
        }

        QStringList outcomes;
        for (const QJsonObject &line : capture.diagnostics(recoveryTag)) {
            if (line.value("event").toString() == "user_info_failed")
                outcomes << line.value("outcome").toString();
        }
        const int rejectedReplies = diagnostic.isEmpty() ? 0 : (secondAccepted ? 1 : 2);
        QCOMPARE(outcomes, QStringList(rejectedReplies, diagnostic));
    }

    void failuresWithoutRecovery_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("inconclusive reply") << json({{"code", 500}, {"msg", "unauthorized"}}) << unavailable
                                            << "inconclusive";
        QTest::newRow("HTTP 500") << json({{"msg", "maintenance"}}, 500) << "maintenance" << QString();
        QTest::newRow("HTTP 429") << json({{"msg", "slow"}}, 429) << "slow" << QString();
    }

    void failuresWithoutRecovery()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, text);
        QFETCH(QString, outcome);
        const QString kept = signIn(51, {{"GET " + userInfoPath, answer}});
        const qsizetype from = mark();
        LogCapture capture;
        QSignalSpy failed(auth.get(), &AuthHandler::tokenValidationFailed);
        auth->refreshUserInfo();
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), text);
        settle();
        QCOMPARE(countTo(userInfoPath, from), 1);
        QCOMPARE(countTo(loginPath, from), 0);
        QCOMPARE(auth->authToken(), kept);
        const QList<QJsonObject> lines = capture.diagnostics(recoveryTag);
        QCOMPARE(lines.size(), outcome.isEmpty() ? 0 : 1);
        if (!outcome.isEmpty()) {
            QCOMPARE(lines[0].value("event").toString(), "user_info_failed");
            QCOMPARE(lines[0].value("outcome").toString(), outcome);
            QCOMPARE(lines[0].value("backendCode").toInt(), 500);
        }
    }

    // A rejection that comes in while another recovery runs waits for that recovery's outcome.
    void rejectionDuringAnotherRecovery_data()
    {
        QTest::addColumn<bool>("recovers");
        QTest::newRow("that recovery succeeds") << true;
        QTest::newRow("that recovery fails") << false;
    }

    void rejectionDuringAnotherRecovery()
    {
        QFETCH(bool, recovers);
        const QString first = signIn(61, {});
        const QString renewed = token(61, inOneDay(), "renewed");
        const QJsonObject signInAnswer = recovers ? json(tokenReply(renewed)) : json({{"code", 500}, {"msg", "busy"}});
        setRoutes(*panel, {{"POST " + loginPath, delayed(signInAnswer, 600)},
                           {"GET " + userInfoPath, QJsonArray{delayed(json({{"msg", "unauthorized"}}, 401), 150),
                                                              json(userInfo(4200, 0, "R61"))}}});
        const qsizetype from = mark();
        auth->refreshUserInfo();
        // Another handler's request was rejected too: its recovery waits while the 401 comes in.
        const bool recovered = auth->recoverFromAuthFailure(first);
        QCOMPARE(recovered, recovers);
        QCOMPARE(countTo(loginPath, from), 1);
        if (recovers)
            QTRY_COMPARE(auth->userReferCode(), "R61");
        settle();
        const QList<QJsonObject> sent = requestsTo(*panel, userInfoPath, from);
        QCOMPARE(sent.size(), recovers ? 2 : 1);
        if (recovers)
            QCOMPARE(header(sent[1], "Authorization"), renewed);
        QCOMPARE(auth->authToken(), recovers ? renewed : first);
    }

    void locallyExpiredTokenRecoversFirst()
    {
        const QString expired = token(71, QDateTime::currentSecsSinceEpoch() - 60, "old");
        setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(expired))}});
        QVERIFY(auth->login("user@example.com", "pw-71"));
        const QString renewed = token(71, inOneDay(), "renewed");
        setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(renewed))},
                           {"GET " + userInfoPath, json(userInfo(100, 0, "R71"))}});
        const qsizetype from = mark();
        auth->refreshUserInfo();
        QCOMPARE(countTo(loginPath, from), 1);
        QTRY_COMPARE(auth->userReferCode(), "R71");
        const QList<QJsonObject> sent = requestsTo(*panel, userInfoPath, from);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(header(sent[0], "Authorization"), renewed);

        // Signed out: nothing to refresh and nothing sent.
        auth->logout();
        auth->refreshUserInfo();
        settle();
        QCOMPARE(countTo(userInfoPath, from), 1);
    }

    void cleanupTestCase()
    {
        auth.reset();
        panel.reset();
    }
};

QTEST_GUILESS_MAIN(TestAuthRefresh)
#include "tst_authrefresh.moc"
