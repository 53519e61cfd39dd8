#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "authTestSupport.h"
#include "devPanelFixture.h"
#include "foundation/appSettings.h"
#include "network/clientIdentity.h"
#include "testProfile.h"
#include "zezova/authHandler.h"

using namespace AuthTestSupport;

namespace {

QStringList successOrder(bool withUserId)
{
    QStringList order{"sessionGenerationChanged", "isLoadingChanged", "isLoadingChanged"};
    if (withUserId)
        order << "userIdChanged";
    return order << "isLoggedInChanged" << "userEmailChanged" << "userBalanceChanged" << "userGiftAmountChanged"
                 << "userReferCodeChanged" << "loginSucceeded";
}

} // namespace

// Signing in and out against the development panel: the bodies and headers of each way in, the
// failures and redirects, the order of the signals, and the telephone sign-in's codes. The stored
// session and its recovery are tst_authsession's.
class TestAuthHandler : public AuthTestCase
{
    Q_OBJECT

private slots:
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
        // The followed redirect comes first: after Qt 6.4 refuses a redirect to another origin, a
        // later redirect it follows to the first origin can land on a connection the refusal
        // left behind and fail as "Unable to connect to server" (its body cannot be sent again).
        QTest::newRow("307 to the same origin") << 307 << true;
        QTest::newRow("307 to another origin") << 307 << false;
        QTest::newRow("308 to another origin") << 308 << false;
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
        const qsizetype movedBefore = requestsTo(*panel, movedPath).size();
        QSignalSpy failed(auth.get(), &AuthHandler::loginFailed);
        QCOMPARE(auth->login("user@example.com", "pass-word-1"), sameOrigin);
        QVERIFY(requestsTo(*elsewhere, movedPath).isEmpty());
        QCOMPARE(requestsTo(*panel, movedPath).size() - movedBefore, sameOrigin ? 1 : 0);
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
};

QTEST_GUILESS_MAIN(TestAuthHandler)
#include "tst_authhandler.moc"
