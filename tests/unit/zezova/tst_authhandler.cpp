#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "authTestSupport.h"
#include "devPanelFixture.h"
#include "logCapture.h"
#include "foundation/appSettings.h"
#include "memoryCredentialStore.h"
#include "network/clientIdentity.h"
#include "testProfile.h"
#include "zezova/authHandler.h"

using namespace AuthTestSupport;

namespace {

const QString expiredText = QStringLiteral("Authentication expired, please log in again");

QStringList successOrder(bool withUserId)
{
    QStringList order{"sessionGenerationChanged", "isLoadingChanged", "isLoadingChanged"};
    if (withUserId)
        order << "userIdChanged";
    return order << "isLoggedInChanged" << "userEmailChanged" << "userBalanceChanged" << "userGiftAmountChanged"
                 << "userReferCodeChanged" << "loginSucceeded";
}

} // namespace

class TestAuthHandler : public QObject, public AuthFixture
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    // Signs in by e-mail as user `id` with a token valid for a day; returns the token.
    QString signIn(AuthHandler &handler, qint64 id, const QString &email = "user@example.com",
                   const QString &password = "pass-word-1")
    {
        const QString issued = token(id, inOneDay(), email);
        setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(issued))}});
        if (!handler.login(email, password))
            return QString();
        return issued;
    }

private slots:
    void initTestCase() { QVERIFY(startPanel()); }
    void init() { reset(); }

    void signInSendsBodyAndHeaders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("loginType");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("telephone");

        QTest::newRow("e-mail") << "email" << " Pa ss " << QString() << loginPath
                                << R"({"email":"Ann@Example.com","identifier":"Ann@Example.com","password":" Pa ss "})"
                                << "email" << "Ann@Example.com" << QString();
        QTest::newRow("telephone and password")
            << "phonePassword" << "secret-1" << QString() << phoneLoginPath
            << R"({"identifier":"13800138000","password":"secret-1","telephone":"13800138000","telephone_area_code":"86","telephone_code":""})"
            << "mobile" << "+86 13800138000" << "13800138000";
        QTest::newRow("telephone and code, no password")
            << "phoneCode" << QString() << "123456" << phoneLoginPath
            << R"({"identifier":"13800138000","telephone":"13800138000","telephone_area_code":"86","telephone_code":"123456"})"
            << "mobile" << "+86 13800138000" << "13800138000";
    }

    void signInSendsBodyAndHeaders()
    {
        QFETCH(QString, kind);
        QFETCH(QString, password);
        QFETCH(QString, code);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, loginType);
        QFETCH(QString, email);
        QFETCH(QString, telephone);

        const QString issued = token(42, inOneDay());
        setRoutes(*panel, {{"POST " + path, json(tokenReply(issued))}});
        SignalOrder order(auth.get());
        const qsizetype from = mark();
        bool ok = false;
        if (kind == "email")
            ok = auth->login("Ann@Example.com", password);
        else if (kind == "phonePassword")
            ok = auth->loginWithPhonePassword("13800138000", password);
        else
            ok = auth->loginWithPhoneCode("13800138000", password, code);
        QVERIFY(ok);

        const QList<QJsonObject> sent = requestsTo(*panel, path, from);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("method").toString(), "POST");
        QCOMPARE(sent[0].value("body").toString(), body);
        QCOMPARE(header(sent[0], "Content-Type"), "application/json");
        QCOMPARE(header(sent[0], "Login-Type"), loginType);
        QCOMPARE(header(sent[0], "User-Agent"), userAgent());
        QCOMPARE(header(sent[0], "X-Original-Forwarded-For"), localIpv4Address());
        QVERIFY(header(sent[0], "Authorization").isEmpty());

        QCOMPARE(order.names, successOrder(true));
        QVERIFY(auth->isLoggedIn());
        QVERIFY(!auth->isLoading());
        QCOMPARE(auth->authToken(), issued);
        QCOMPARE(auth->userId(), "42");
        QCOMPARE(auth->userEmail(), email);
        QCOMPARE(auth->userTelephone(), telephone);

        // Stored: the account fields in the settings file, the secrets only in the store.
        QSettings settings = appSettings();
        settings.beginGroup("Auth");
        QCOMPARE(settings.value("email").toString(), email);
        QCOMPARE(settings.value("loginType").toString(), loginType);
        QCOMPARE(settings.contains("telephone"), !telephone.isEmpty());
        QVERIFY(!settings.contains("token"));
        QVERIFY(!settings.contains("password"));
        QVERIFY(settings.value("tokenExpiresAt").toLongLong() > QDateTime::currentSecsSinceEpoch());
        QVERIFY(secrets->values().contains(issued));
        QCOMPARE(secrets->values().contains(password), !password.isEmpty());
    }

    void signInFailures_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("text");

        const QString t = token(7, inOneDay());
        QTest::newRow("code 500") << json({{"code", 500}, {"msg", "success"}, {"data", QJsonObject{{"token", t}}}})
                                  << "Login failed.";
        QTest::newRow("capital Success") << json({{"msg", "Success"}, {"data", QJsonObject{{"token", t}}}})
                                         << "Success";
        QTest::newRow("no token") << json({{"code", 200}, {"msg", "success"}, {"data", QJsonObject{}}})
                                  << "Login failed.";
        QTest::newRow("backend message") << json({{"code", 20003}, {"msg", "Wrong password"}}) << "Wrong password";
        QTest::newRow("not JSON") << QJsonObject{{"body", "<html>"}} << "Login failed.";
        QTest::newRow("HTTP 401") << json({{"msg", "no"}}, 401) << unavailable;
        QTest::newRow("HTTP 429") << json({{"msg", "slow down"}}, 429) << "Too many requests";
        // Hostile replies: a huge body is not read, a huge message is cut before it is shown.
        QTest::newRow("30 MB error body") << QJsonObject{{"status", 400}, {"body", QString(30'000'000, 'x')}}
                                          << "Response too large";
        QTest::newRow("1 MiB message") << json({{"code", 20003}, {"msg", QString(1 << 20, 'm')}})
                                       << QString(1012, 'm') + " [truncated]";
    }

    void signInFailures()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, text);
        // An existing session survives a failed sign-in.
        const QString kept = signIn(*auth, 5);
        QVERIFY(!kept.isEmpty());
        const qulonglong before = auth->sessionGeneration();

        setRoutes(*panel, {{"POST " + loginPath, answer}});
        SignalOrder order(auth.get());
        QSignalSpy failed(auth.get(), &AuthHandler::loginFailed);
        QVERIFY(!auth->login("other@example.com", "x"));
        QCOMPARE(order.names, QStringList({"sessionGenerationChanged", "isLoadingChanged", "isLoadingChanged",
                                           "loginFailed"}));
        QCOMPARE(failed.at(0).at(0).toString(), text);
        QCOMPARE(auth->authToken(), kept);
        QCOMPARE(auth->userEmail(), "user@example.com");
        QCOMPARE(auth->sessionGeneration(), before + 1);
        QVERIFY(secrets->values().contains(kept));
    }

    // The e-mail and password never follow a redirect to another origin; one to the same
    // origin still signs in.
    void signInRedirects_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("307 to another origin") << 307 << false;
        QTest::newRow("308 to another origin") << 308 << false;
        QTest::newRow("307 to the same origin") << 307 << true;
    }
    void signInRedirects()
    {
        QFETCH(int, status);
        QFETCH(bool, sameOrigin);
        const QString issued = token(8, inOneDay());
        const QString movedPath = QStringLiteral("/v1/auth/login-moved");
        const QJsonObject answer = json(tokenReply(issued));
        const std::unique_ptr<DevPanelServer> elsewhere =
            DevPanelFixture::startInProcess({{"routes", QJsonObject{{"POST " + movedPath, answer}}}});
        QVERIFY(elsewhere);
        const QString target = (sameOrigin ? "https://" + panel->host() : "https://" + elsewhere->host()) + movedPath;
        setRoutes(*panel, {{"POST " + loginPath,
                            QJsonObject{{"status", status}, {"headers", QJsonObject{{"Location", target}}}}},
                           {"POST " + movedPath, answer}});
        QSignalSpy failed(auth.get(), &AuthHandler::loginFailed);
        QCOMPARE(auth->login("user@example.com", "pass-word-1"), sameOrigin);
        QVERIFY(requestsTo(*elsewhere, movedPath).isEmpty());
        QCOMPARE(requestsTo(*panel, movedPath).size(), sameOrigin ? 1 : 0);
        QCOMPARE(failed.size(), sameOrigin ? 0 : 1);
        QCOMPARE(auth->isLoggedIn(), sameOrigin);
    }

    void signInWithoutCodeSucceeds()
    {
        const QString issued = token(9, inOneDay());
        setRoutes(*panel, {{"POST " + loginPath, json({{"msg", "success"}, {"data", QJsonObject{{"token", issued}}}})}});
        QVERIFY(auth->login("a@b.c", "p"));
        QCOMPARE(auth->authToken(), issued);
    }

    void userIdChangedOnlyForAnotherAccount()
    {
        QVERIFY(!signIn(*auth, 5).isEmpty());
        SignalOrder same(auth.get());
        QVERIFY(!signIn(*auth, 5).isEmpty());
        QCOMPARE(same.names, successOrder(false));

        SignalOrder other(auth.get());
        QVERIFY(!signIn(*auth, 6, "six@example.com").isEmpty());
        QCOMPARE(other.names, successOrder(true));
        QCOMPARE(auth->userId(), "6");
        // The other account's secrets replace the first one's.
        QCOMPARE(secrets->size(), 2);
    }

    void supersededSignInStaysSilent_data()
    {
        QTest::addColumn<bool>("secondLogin");
        QTest::newRow("logout during the wait") << false;
        QTest::newRow("second sign-in during the wait") << true;
    }

    void supersededSignInStaysSilent()
    {
        QFETCH(bool, secondLogin);
        const QString slow = token(1, inOneDay(), "slow");
        const QString fast = token(2, inOneDay(), "fast");
        setRoutes(*panel, {{"POST " + loginPath,
                            QJsonArray{QJsonObject{{"json", tokenReply(slow)}, {"delayMs", 400}},
                                       QJsonObject{{"json", tokenReply(fast)}}}}});
        QSignalSpy succeeded(auth.get(), &AuthHandler::loginSucceeded);
        QSignalSpy failed(auth.get(), &AuthHandler::loginFailed);
        bool second = false;
        QTimer::singleShot(100, auth.get(), [&] {
            if (secondLogin)
                second = auth->login("second@example.com", "p2");
            else
                auth->logout();
        });
        QVERIFY(!auth->login("first@example.com", "p1"));
        QTRY_VERIFY(!secondLogin || second);
        QCOMPARE(succeeded.size(), secondLogin ? 1 : 0);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(auth->authToken(), secondLogin ? fast : QString());
        QCOMPARE(auth->userEmail(), secondLogin ? QString("second@example.com") : QString());
        QCOMPARE(secrets->values().contains(slow), false);
    }

    void newRunRestoresWithoutRequest()
    {
        const QString issued = signIn(*auth, 77);
        QVERIFY(!issued.isEmpty());
        const qsizetype from = mark();

        std::unique_ptr<AuthHandler> next = newRun();
        SignalOrder order(next.get());
        next->initializeSession();
        QCOMPARE(mark(), from);
        QCOMPARE(order.names, QStringList({"isInitializingChanged", "sessionGenerationChanged",
                                           "isInitializingChanged", "userIdChanged", "isLoggedInChanged",
                                           "userEmailChanged", "userBalanceChanged", "userGiftAmountChanged",
                                           "userReferCodeChanged", "sessionRestored"}));
        QCOMPARE(next->authToken(), issued);
        QCOMPARE(next->userId(), "77");
        QCOMPARE(next->userEmail(), "user@example.com");
        QVERIFY(!next->isInitializing());
    }

    void restoreWithNothingStored()
    {
        SignalOrder order(auth.get());
        const qsizetype from = mark();
        auth->initializeSession();
        QCOMPARE(mark(), from);
        QCOMPARE(order.names, QStringList({"isInitializingChanged", "sessionGenerationChanged",
                                           "isInitializingChanged", "isLoggedInChanged", "userEmailChanged",
                                           "userBalanceChanged", "userGiftAmountChanged", "userReferCodeChanged",
                                           "sessionExpired"}));
        QVERIFY(!auth->isLoggedIn());
    }

    void legacyPlainTextSecretsMoveToTheStore()
    {
        const QString old = token(12, inOneDay());
        {
            QSettings settings = appSettings();
            settings.setValue("Auth/token", old);
            settings.setValue("Auth/email", "old@example.com");
            settings.setValue("Auth/loginType", "email");
            settings.setValue("Auth/password", "old-pass");
        }
        auth->initializeSession();
        QCOMPARE(auth->authToken(), old);
        QSettings settings = appSettings();
        QVERIFY(!settings.contains("Auth/token"));
        QVERIFY(!settings.contains("Auth/password"));
        QCOMPARE(settings.value("Auth/email").toString(), "old@example.com");
        QVERIFY(secrets->values().contains(old));
        QVERIFY(secrets->values().contains("old-pass"));
    }

    // The expiry decides whether a restore signs in again: the stored one, or the token's when none.
    void storedExpiry_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<qint64>("claimed");
        QTest::addColumn<int>("signIns");
        const qint64 past = QDateTime::currentSecsSinceEpoch() - 100;
        QTest::newRow("none stored, token expired") << qint64(0) << past << 1;
        QTest::newRow("none stored, token valid") << qint64(0) << inOneDay() << 0;
        QTest::newRow("stored expired, token valid") << past << inOneDay() << 1;
        QTest::newRow("stored valid, token expired") << inOneDay() << past << 0;
    }

    void storedExpiry()
    {
        QFETCH(qint64, stored);
        QFETCH(qint64, claimed);
        QFETCH(int, signIns);
        {
            QSettings settings = appSettings();
            settings.setValue("Auth/email", "exp@example.com");
            settings.setValue("Auth/tokenExpiresAt", stored);
        }
        secrets->insert("email:exp@example.com/token", token(14, claimed));
        secrets->insert("email:exp@example.com/password", "exp-pw");
        setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(token(14, inOneDay(), "renewed")))}});
        const qsizetype from = mark();
        QSignalSpy restored(auth.get(), &AuthHandler::sessionRestored);
        auth->initializeSession();
        QCOMPARE(requestsTo(*panel, loginPath, from).size(), signIns);
        QCOMPARE(restored.size(), 1);
        QCOMPARE(auth->userId(), "14");
    }

    void legacyOrganisationFilesLoseTheirCredentials()
    {
        QSettings legacy(QSettings::IniFormat, QSettings::UserScope, "com.qumo.app", "qumo");
        legacy.setValue("Auth/password", "legacy-plain-password");
        legacy.setValue("Other/key", 1);
        legacy.sync();
        QVERIFY(QFile::exists(legacy.fileName()));
        QVERIFY(!signIn(*auth, 15).isEmpty());
        QSettings after(QSettings::IniFormat, QSettings::UserScope, "com.qumo.app", "qumo");
        QVERIFY(!after.contains("Auth/password"));
        QCOMPARE(after.value("Other/key").toInt(), 1);

        // A legacy file that does not exist is not created.
        QFile::remove(legacy.fileName());
        auth->logout();
        QVERIFY(!QFile::exists(legacy.fileName()));
    }

    void expiredTokenRecoveredByOneSignIn()
    {
        const QString expired = token(31, QDateTime::currentSecsSinceEpoch() - 60, "old");
        setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(expired))}});
        QVERIFY(auth->login("me@example.com", "pw-31"));

        const QString fresh = token(31, inOneDay(), "new");
        setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(fresh))}});
        const qsizetype from = mark();
        LogCapture capture;
        std::unique_ptr<AuthHandler> next = newRun();
        QSignalSpy restored(next.get(), &AuthHandler::sessionRestored);
        QSignalSpy finished(next.get(), &AuthHandler::authRecoveryFinished);
        next->initializeSession();

        const QList<QJsonObject> sent = requestsTo(*panel, loginPath, from);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sentBody(sent[0]),
                 QJsonObject({{"email", "me@example.com"}, {"identifier", "me@example.com"}, {"password", "pw-31"}}));
        QCOMPARE(header(sent[0], "Login-Type"), "email");
        QCOMPARE(restored.size(), 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(next->authToken(), fresh);
        QVERIFY(secrets->values().contains(fresh));
        QVERIFY(!secrets->values().contains(expired));

        const QList<QJsonObject> lines = capture.diagnostics(recoveryTag);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].value("event").toString(), "recovery_started");
        QCOMPARE(lines[0].value("tokenLocallyExpired").toBool(), true);
        QCOMPARE(lines[0].value("userId").toString(), "31");
        QVERIFY(lines[0].value("sessionGeneration").isString());
        QCOMPARE(lines[0].value("sessionGeneration").toString(), QString::number(next->sessionGeneration()));
        QCOMPARE(lines[1].value("event").toString(), "recovery_succeeded");
        for (const QString &message : capture.messages()) {
            QVERIFY2(!message.contains(fresh) && !message.contains(expired) && !message.contains("pw-31"),
                     qPrintable(message));
        }
    }

    void telephoneRecoverySendsThePreCheckBody()
    {
        setRoutes(*panel, {{"POST " + phoneLoginPath, json(tokenReply(token(8, 1000)))}});
        QVERIFY(auth->loginWithPhonePassword("13900139000", "tel-pw"));
        setRoutes(*panel, {{"POST " + phoneLoginPath, json(tokenReply(token(8, inOneDay())))}});
        const qsizetype from = mark();
        QVERIFY(auth->recoverFromAuthFailure());
        const QList<QJsonObject> sent = requestsTo(*panel, phoneLoginPath, from);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("body").toString(),
                 R"({"identifier":"13900139000","password":"tel-pw","telephone":"13900139000","telephone_area_code":"86"})");
        QCOMPARE(header(sent[0], "Login-Type"), "mobile");
    }

    void rejectedSavedCredentialsSignOut()
    {
        QVERIFY(!signIn(*auth, 40).isEmpty());
        appSettings().setValue("RegistrationMethods/phoneRegistrationEnabled", true);
        setRoutes(*panel, {{"GET " + userInfoPath, json({{"msg", "unauthorized"}}, 401)},
                           {"POST " + loginPath, json({{"code", 20003}, {"msg", "wrong password"}})}});
        LogCapture capture;
        QSignalSpy expired(auth.get(), &AuthHandler::sessionExpired);
        QSignalSpy finished(auth.get(), &AuthHandler::authRecoveryFinished);
        QVERIFY(!auth->validateToken());
        QCOMPARE(expired.size(), 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(!auth->isLoggedIn());
        QCOMPARE(auth->authRecoveryError(), expiredText);
        QVERIFY(secrets->isEmpty());
        QSettings settings = appSettings();
        QVERIFY(!settings.contains("Auth/email"));
        QCOMPARE(settings.value("RegistrationMethods/phoneRegistrationEnabled").toBool(), true);

        QStringList events;
        for (const QJsonObject &line : capture.diagnostics(recoveryTag))
            events << line.value("event").toString() + "/" + line.value("outcome").toString();
        QCOMPARE(events, QStringList({"recovery_started/", "recovery_failed/credentials_rejected",
                                      "session_expired/"}));
    }

    void inconclusiveRecoveryKeepsTheSession_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("reason");
        QTest::newRow("code 500") << json({{"code", 500}, {"msg", "busy"}}) << "login_not_successful";
        QTest::newRow("HTTP 500") << json({{"msg", "busy"}}, 500) << QString();
        QTest::newRow("not JSON") << QJsonObject{{"body", "oops"}} << "json_object_required";
        QTest::newRow("success without token") << json({{"msg", "success"}, {"data", QJsonObject{}}})
                                               << "response_token_missing";
        QTest::newRow("another account") << json(tokenReply(token(99, inOneDay()))) << "account_mismatch";
    }

    void inconclusiveRecoveryKeepsTheSession()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, reason);
        const QString kept = signIn(*auth, 41);
        setRoutes(*panel, {{"POST " + loginPath, answer}});
        LogCapture capture;
        QSignalSpy failed(auth.get(), &AuthHandler::tokenValidationFailed);
        QSignalSpy finished(auth.get(), &AuthHandler::authRecoveryFinished);
        QSignalSpy expired(auth.get(), &AuthHandler::sessionExpired);
        QVERIFY(!auth->recoverFromAuthFailure(kept));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), unavailable);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QCOMPARE(expired.size(), 0);
        QCOMPARE(auth->authToken(), kept);
        QCOMPARE(auth->authRecoveryError(), unavailable);
        const QJsonObject last = capture.diagnostics(recoveryTag).last();
        QCOMPARE(last.value("event").toString(), "recovery_failed");
        QCOMPARE(last.value("outcome").toString(), "inconclusive");
        QCOMPARE(last.value("reason").toString(), reason);
    }

    void twoRejectionsInTheWindowSendOneSignIn()
    {
        const QString first = signIn(*auth, 50);
        const QString second = token(50, inOneDay(), "second");
        setRoutes(*panel, {{"GET " + userInfoPath, json({{"msg", "unauthorized"}}, 401)},
                           {"POST " + loginPath, json(tokenReply(second))}});
        const qsizetype from = mark();
        QVERIFY(auth->validateToken());
        QCOMPARE(auth->authToken(), second);
        // A handler still holding the replaced token is told a replacement is in place.
        QVERIFY(auth->recoverFromAuthFailure(first));
        // The new token rejected again within 15 seconds: no second sign-in.
        QVERIFY(!auth->validateToken());
        QVERIFY(!auth->recoverFromAuthFailure(second));
        QCOMPARE(requestsTo(*panel, loginPath, from).size(), 1);
        QCOMPARE(requestsTo(*panel, userInfoPath, from).size(), 2);
        QCOMPARE(header(requestsTo(*panel, userInfoPath, from)[0], "Authorization"), first);
        QVERIFY(auth->isLoggedIn());

        // After a sign-out and a sign-in as someone else, the old token is no longer covered.
        auth->logout();
        QVERIFY(!signIn(*auth, 51, "other@example.com").isEmpty());
        QVERIFY(!auth->recoverFromAuthFailure(first));
    }

    void validTokenAppliesUserInfo()
    {
        QVERIFY(!signIn(*auth, 60).isEmpty());
        const QJsonObject info{{"msg", "success"},
                               {"data", QJsonObject{{"id", 0}, {"balance", 1234}, {"gift_amount", 50},
                                                    {"refer_code", "ABC"}}}};
        setRoutes(*panel, {{"GET " + userInfoPath, json(info)}});
        SignalOrder first(auth.get());
        QVERIFY(auth->validateToken());
        QCOMPARE(auth->userId(), "60");
        QCOMPARE(auth->userBalance(), 12.34);
        QCOMPARE(auth->userGiftAmount(), 0.5);
        QCOMPARE(auth->userReferCode(), "ABC");
        QCOMPARE(first.names, QStringList({"userBalanceChanged", "userGiftAmountChanged", "userReferCodeChanged"}));
        SignalOrder again(auth.get());
        QVERIFY(auth->validateToken());
        QVERIFY(again.names.isEmpty());

        // A token of another account clears the figures; the same account keeps them.
        setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(token(60, inOneDay(), "again")))}});
        QVERIFY(auth->login("user@example.com", "pass-word-1"));
        QCOMPARE(auth->userBalance(), 12.34);
        QVERIFY(!signIn(*auth, 61).isEmpty());
        QCOMPARE(auth->userBalance(), 0.0);
        QCOMPARE(auth->userReferCode(), QString());
    }

    void tokenCheckFailures_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("inconclusive reply") << json({{"code", 500}, {"msg", "unauthorized"}}) << unavailable
                                            << "inconclusive";
        QTest::newRow("server error, plain message") << json({{"msg", "maintenance"}}, 500) << "maintenance"
                                                     << QString();
    }

    void tokenCheckFailures()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, text);
        QFETCH(QString, outcome);
        QVERIFY(!signIn(*auth, 70).isEmpty());
        setRoutes(*panel, {{"GET " + userInfoPath, answer}});
        const qsizetype from = mark();
        LogCapture capture;
        QSignalSpy failed(auth.get(), &AuthHandler::tokenValidationFailed);
        QVERIFY(!auth->validateToken());
        QCOMPARE(requestsTo(*panel, loginPath, from).size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), text);
        const QList<QJsonObject> lines = capture.diagnostics(recoveryTag);
        QCOMPARE(lines.size(), outcome.isEmpty() ? 0 : 1);
        if (!outcome.isEmpty())
            QCOMPARE(lines[0].value("outcome").toString(), outcome);
        QVERIFY(auth->isLoggedIn());
    }

    void signOutDuringRecoveryDropsTheReply()
    {
        const QString kept = signIn(*auth, 80);
        setRoutes(*panel, {{"POST " + loginPath,
                            QJsonObject{{"json", tokenReply(token(80, inOneDay(), "late"))}, {"delayMs", 300}}}});
        LogCapture capture;
        QSignalSpy finished(auth.get(), &AuthHandler::authRecoveryFinished);
        QTimer::singleShot(50, auth.get(), [&] { auth->logout(); });
        QVERIFY(!auth->recoverFromAuthFailure(kept));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(!auth->isLoggedIn());
        QVERIFY(secrets->isEmpty());
        QCOMPARE(capture.diagnostics(recoveryTag).last().value("event").toString(), "recovery_discarded");
    }

    void logoutWhileSignedOut()
    {
        appSettings().setValue("RegistrationMethods/phoneRegistrationEnabled", false);
        SignalOrder order(auth.get());
        auth->logout();
        QCOMPARE(order.names, QStringList({"sessionGenerationChanged", "isLoadingChanged", "isLoggedInChanged",
                                           "userEmailChanged", "userBalanceChanged", "userGiftAmountChanged",
                                           "userReferCodeChanged", "registrationStateChanged"}));
        QVERIFY(appSettings().contains("RegistrationMethods/phoneRegistrationEnabled"));
        QCOMPARE(auth->authRecoveryError(), unavailable);
    }

    void logoutAfterTelephoneSignIn()
    {
        setRoutes(*panel, {{"POST " + phoneLoginPath, json(tokenReply(token(3, inOneDay())))}});
        QVERIFY(auth->loginWithPhonePassword("13700137000", "pw"));
        SignalOrder order(auth.get());
        auth->logout();
        QCOMPARE(order.names.mid(0, 3), QStringList({"sessionGenerationChanged", "isLoadingChanged", "userIdChanged"}));
        QCOMPARE(auth->userTelephone(), QString());
        QCOMPARE(auth->userEmail(), QString());
        QVERIFY(!auth->isLoggedIn());
        QVERIFY(secrets->isEmpty());
        QVERIFY(!appSettings().contains("Auth/loginType"));
    }

    void signInFromLogoutSignalEndsItsSequence()
    {
        QVERIFY(!signIn(*auth, 90).isEmpty());
        SignalOrder order(auth.get());
        bool once = false;
        connect(auth.get(), &AuthHandler::sessionGenerationChanged, this, [&] {
            if (!once) {
                once = true;
                auth->login("user@example.com", "pass-word-1");
            }
        });
        auth->logout();
        // The sign-in's own signals follow the first one; none of logout's later signals.
        QCOMPARE(order.names.first(), "sessionGenerationChanged");
        QCOMPARE(order.names.last(), "loginSucceeded");
        QVERIFY(!order.names.contains("registrationStateChanged"));
        QVERIFY(auth->isLoggedIn());
    }

    void phoneLoginCode_data()
    {
        QTest::addColumn<QJsonObject>("precheck");
        QTest::addColumn<QJsonObject>("code");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("codeRequests");

        const QJsonObject sent = json({{"msg", "success"}, {"data", QJsonObject{{"status", true}}}});
        const QJsonObject passed = json({{"code", 500}, {"msg", "success"}});
        QTest::newRow("code sent") << passed << sent << "phoneLoginCodeSent" << QString() << 1;
        QTest::newRow("status false") << passed << json({{"msg", "success"}, {"data", QJsonObject{{"status", false}}}})
                                      << "phoneLoginCodeFailed" << "Failed to send code" << 1;
        QTest::newRow("code refused") << passed << json({{"msg", "too often"}}) << "phoneLoginCodeFailed"
                                      << "too often" << 1;
        QTest::newRow("code request failed") << passed << json({{"msg", "backend says no"}}, 500) << "loginFailed"
                                             << "Server error, please try again later" << 1;
        QTest::newRow("phrase kept") << json({{"msg", "Telephone login is NOT ENABLED for this site"}}) << sent
                                     << "loginFailed" << "Telephone login is NOT ENABLED for this site" << 0;
        QTest::newRow("other text") << json({{"msg", "bad"}}) << sent << "loginFailed"
                                    << "Invalid phone number or password" << 0;
        QTest::newRow("precheck 403") << json({}, 403) << sent << "loginFailed" << "Invalid phone number or password"
                                      << 0;
    }

    void phoneLoginCode()
    {
        QFETCH(QJsonObject, precheck);
        QFETCH(QJsonObject, code);
        QFETCH(QString, signal);
        QFETCH(QString, text);
        QFETCH(int, codeRequests);
        setRoutes(*panel, {{"POST " + phoneLoginPath, precheck}, {"POST " + smsPath, code}});
        const qsizetype from = mark();
        SignalOrder order(auth.get());
        QSignalSpy loginFailed(auth.get(), &AuthHandler::loginFailed);
        QSignalSpy codeFailed(auth.get(), &AuthHandler::phoneLoginCodeFailed);
        auth->requestPhoneLoginCode("13600136000", "pw");

        QCOMPARE(order.names, QStringList({"isLoadingChanged", "isLoadingChanged", signal}));
        if (signal == "loginFailed")
            QCOMPARE(loginFailed.at(0).at(0).toString(), text);
        if (signal == "phoneLoginCodeFailed")
            QCOMPARE(codeFailed.at(0).at(0).toString(), text);
        const QList<QJsonObject> checks = requestsTo(*panel, phoneLoginPath, from);
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks[0].value("body").toString(),
                 R"({"identifier":"13600136000","password":"pw","telephone":"13600136000","telephone_area_code":"86"})");
        QCOMPARE(header(checks[0], "Login-Type"), "mobile");
        const QList<QJsonObject> codes = requestsTo(*panel, smsPath, from);
        QCOMPARE(codes.size(), codeRequests);
        if (codeRequests) {
            QCOMPARE(codes[0].value("body").toString(),
                     R"({"telephone":"13600136000","telephone_area_code":"86","type":2})");
            QVERIFY(header(codes[0], "Login-Type").isEmpty());
            QVERIFY(header(codes[0], "X-Original-Forwarded-For").isEmpty());
        }
        QVERIFY(!auth->isLoggedIn());
    }

    void sendPhoneLoginVerificationCode_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("text");
        QTest::newRow("sent") << json({{"msg", "success"}, {"data", QJsonObject{{"status", true}}}})
                              << "phoneLoginCodeSent" << QString();
        QTest::newRow("empty message") << json({{"data", QJsonObject{{"status", true}}}}) << "phoneLoginCodeFailed"
                                       << "Failed to send code";
        QTest::newRow("HTTP 500, plain message") << json({{"msg", "backend says no"}}, 500) << "phoneLoginCodeFailed"
                                                 << "backend says no";
    }

    void sendPhoneLoginVerificationCode()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, signal);
        QFETCH(QString, text);
        setRoutes(*panel, {{"POST " + smsPath, answer}});
        SignalOrder order(auth.get());
        QSignalSpy failed(auth.get(), &AuthHandler::phoneLoginCodeFailed);
        auth->sendPhoneLoginVerificationCode("13500135000");
        QCOMPARE(order.names, QStringList({"isLoadingChanged", "isLoadingChanged", signal}));
        if (!text.isEmpty())
            QCOMPARE(failed.at(0).at(0).toString(), text);
    }

    void flowResetsAlwaysEmit()
    {
        QSignalSpy registration(auth.get(), &AuthHandler::registrationStateChanged);
        QSignalSpy reset(auth.get(), &AuthHandler::passwordResetStateChanged);
        auth->resetRegistrationState();
        auth->resetPasswordResetState();
        QCOMPARE(registration.size(), 1);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(auth->registrationState(), AuthHandler::RegistrationState::Idle);
        QCOMPARE(auth->property("registrationState").toInt(), 0);
    }

    void cleanupTestCase()
    {
        auth.reset();
        panel.reset();
    }
};

QTEST_GUILESS_MAIN(TestAuthHandler)
#include "tst_authhandler.moc"
