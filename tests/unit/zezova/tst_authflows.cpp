#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "authTestSupport.h"
#include "logCapture.h"
#include "foundation/appSettings.h"
#include "memoryCredentialStore.h"
#include "network/clientIdentity.h"
#include "testProfile.h"
#include "zezova/authHandler.h"

using namespace AuthTestSupport;

namespace {

const QString sendCodePath = QStringLiteral("/v1/common/send_code");
const QString checkPath = QStringLiteral("/v1/common/check_verification_code");
const QString registerPath = QStringLiteral("/v1/auth/register");
const QString registerPhonePath = QStringLiteral("/v1/auth/register/telephone");
const QString resetPath = QStringLiteral("/v1/auth/reset");
const QString resetPhonePath = QStringLiteral("/v1/auth/reset/telephone");

QJsonObject statusReply(bool status)
{
    return {{"code", 200}, {"msg", "success"}, {"data", QJsonObject{{"status", status}}}};
}

// Calls a slot of the handler by name, as the QML does.
void call(QObject *target, const QByteArray &slot, const QStringList &args)
{
    bool ok = false;
    switch (args.size()) {
    case 1:
        ok = QMetaObject::invokeMethod(target, slot.constData(), Q_ARG(QString, args[0]));
        break;
    case 2:
        ok = QMetaObject::invokeMethod(target, slot.constData(), Q_ARG(QString, args[0]), Q_ARG(QString, args[1]));
        break;
    case 3:
        ok = QMetaObject::invokeMethod(target, slot.constData(), Q_ARG(QString, args[0]), Q_ARG(QString, args[1]),
                                       Q_ARG(QString, args[2]));
        break;
    }
    QVERIFY2(ok, slot.constData());
}

void verifyNoIdentityHeaders(const QJsonObject &request)
{
    for (const char *name : {"Login-Type", "X-Original-Forwarded-For", "Authorization"})
        QVERIFY2(header(request, name).isEmpty(), name);
}

void verifyIdentityHeaders(const QJsonObject &request, const QString &loginType)
{
    QCOMPARE(header(request, "Login-Type"), loginType);
    QCOMPARE(header(request, "User-Agent"), userAgent());
    QCOMPARE(header(request, "X-Original-Forwarded-For"), localIpv4Address());
    QVERIFY(header(request, "Authorization").isEmpty());
}

} // namespace

// The values each flow's state takes, in order, read when its change signal fires.
class StateTrail : public QObject
{
public:
    explicit StateTrail(AuthHandler *auth)
    {
        connect(auth, &AuthHandler::registrationStateChanged, this,
                [this, auth] { registration << auth->property("registrationState").toInt(); });
        connect(auth, &AuthHandler::passwordResetStateChanged, this,
                [this, auth] { reset << auth->property("passwordResetState").toInt(); });
    }
    QList<int> registration;
    QList<int> reset;
};

class TestAuthFlows : public QObject, public AuthFixture
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    QList<QJsonObject> sentTo(const QString &path, qsizetype from)
    {
        return requestsTo(*panel, path, from);
    }

    // Signs in by e-mail or telephone with a token valid for a day; returns the token.
    QString signIn(bool byTelephone, const QString &account, const QString &password, qint64 id = 5)
    {
        const QString issued = token(id, inOneDay(), account);
        setRoutes(*panel, {{"POST " + (byTelephone ? phoneLoginPath : loginPath), json(tokenReply(issued))}});
        const bool ok = byTelephone ? auth->loginWithPhonePassword(account, password) : auth->login(account, password);
        return ok ? issued : QString();
    }

private slots:
    void initTestCase() { QVERIFY(startPanel()); }
    void init() { reset(); }

    // The QML and the other handlers rely on the meta-object's order of signals and slots.
    void metaObjectOrder()
    {
        const QStringList expected{
            "isLoggedInChanged()", "isLoadingChanged()", "isInitializingChanged()", "userIdChanged()",
            "userEmailChanged()", "registrationStateChanged()", "loginFailed(QString)", "loginSucceeded()",
            "phoneLoginCodeSent()", "phoneLoginCodeFailed(QString)", "verificationCodeSent()",
            "verificationCodeFailed(QString)", "codeVerified()", "codeVerificationFailed(QString)",
            "registrationSucceeded()", "registrationFailed(QString)", "sessionRestored()", "sessionExpired()",
            "sessionGenerationChanged()", "authRecoveryFinished(bool)", "tokenValidationFailed(QString)",
            "userBalanceChanged()", "userGiftAmountChanged()", "userReferCodeChanged()",
            "passwordResetStateChanged()", "passwordResetCodeSent()", "passwordResetCodeFailed(QString)",
            "passwordResetCodeVerified()", "passwordResetCodeVerificationFailed(QString)",
            "passwordResetSucceeded()", "passwordResetFailed(QString)", "registrationMethodsChanged()",
            "login(QString,QString)", "loginWithPhonePassword(QString,QString)",
            "requestPhoneLoginCode(QString,QString)", "sendPhoneLoginVerificationCode(QString)",
            "loginWithPhoneCode(QString,QString,QString)", "logout()", "sendVerificationCode(QString)",
            "sendPhoneVerificationCode(QString)", "verifyCode(QString,QString)", "verifyPhoneCode(QString,QString)",
            "registerAccount(QString,QString,QString)", "registerAccount(QString,QString)",
            "registerPhoneAccount(QString,QString,QString)", "registerPhoneAccount(QString,QString)",
            "resetRegistrationState()", "sendPasswordResetCode(QString)", "sendPhonePasswordResetCode(QString)",
            "verifyPasswordResetCode(QString,QString)", "verifyPhonePasswordResetCode(QString,QString)",
            "resetPassword(QString,QString)", "resetPhonePassword(QString,QString)", "resetPasswordResetState()",
            "initializeSession()", "validateToken()", "refreshUserInfo()", "ensureRegistrationMethodsLoaded()",
            "recoverFromAuthFailure(QString)", "recoverFromAuthFailure()", "isRecoveringSession()",
            "authRecoveryError()", "sessionGeneration()"};
        const QMetaObject *meta = auth->metaObject();
        QStringList actual;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            actual << QString::fromLatin1(meta->method(i).methodSignature());
        QCOMPARE(actual, expected);
    }

    void codeSteps_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("registration");
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("text");

        const QString tel = "13800138000";
        QTest::newRow("registration e-mail code sent")
            << QByteArray("sendVerificationCode") << QStringList{"New@Example.com"} << sendCodePath
            << R"({"email":"New@Example.com","type":1})" << json(statusReply(true)) << true << QList<int>{1, 2}
            << "verificationCodeSent" << QString();
        QTest::newRow("registration SMS code, status false")
            << QByteArray("sendPhoneVerificationCode") << QStringList{tel} << smsPath
            << R"({"telephone":"13800138000","telephone_area_code":"86","type":1})" << json(statusReply(false))
            << true << QList<int>{1, 0} << "verificationCodeFailed" << "Failed to send code";
        QTest::newRow("reset e-mail code refused")
            << QByteArray("sendPasswordResetCode") << QStringList{"a@b.c"} << sendCodePath
            << R"({"email":"a@b.c","type":2})" << json({{"msg", "too often"}}) << false << QList<int>{1, 0}
            << "passwordResetCodeFailed" << "too often";
        QTest::newRow("reset SMS code, HTTP 500 keeps the plain message")
            << QByteArray("sendPhonePasswordResetCode") << QStringList{tel} << smsPath
            << R"({"telephone":"13800138000","telephone_area_code":"86","type":2})"
            << json({{"msg", "sms gateway down"}}, 500) << false << QList<int>{1, 0} << "passwordResetCodeFailed"
            << "sms gateway down";
        QTest::newRow("registration e-mail check confirmed")
            << QByteArray("verifyCode") << QStringList{"a@b.c", "123456"} << checkPath
            << R"({"account":"a@b.c","code":"123456","method":"email","type":1})" << json(statusReply(true)) << true
            << QList<int>{3, 4} << "codeVerified" << QString();
        QTest::newRow("registration telephone check, status false")
            << QByteArray("verifyPhoneCode") << QStringList{tel, "654321"} << checkPath
            << R"({"account":"8613800138000","code":"654321","method":"mobile","type":1})"
            << json(statusReply(false)) << true << QList<int>{3, 2} << "codeVerificationFailed" << "Invalid code";
        QTest::newRow("reset e-mail check, empty message")
            << QByteArray("verifyPasswordResetCode") << QStringList{"a@b.c", "1"} << checkPath
            << R"({"account":"a@b.c","code":"1","method":"email","type":2})"
            << json({{"data", QJsonObject{{"status", true}}}}) << false << QList<int>{3, 2}
            << "passwordResetCodeVerificationFailed" << "Invalid code";
        QTest::newRow("reset telephone check confirmed")
            << QByteArray("verifyPhonePasswordResetCode") << QStringList{tel, "777"} << checkPath
            << R"({"account":"8613800138000","code":"777","method":"mobile","type":2})" << json(statusReply(true))
            << false << QList<int>{3, 4} << "passwordResetCodeVerified" << QString();
        QTest::newRow("registration check, HTTP 400 keeps the plain message")
            << QByteArray("verifyCode") << QStringList{"a@b.c", "2"} << checkPath
            << R"({"account":"a@b.c","code":"2","method":"email","type":1})" << json({{"msg", "code expired"}}, 400)
            << true << QList<int>{3, 2} << "codeVerificationFailed" << "code expired";
    }

    void codeSteps()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QStringList, args);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QJsonObject, answer);
        QFETCH(bool, registration);
        QFETCH(QList<int>, states);
        QFETCH(QString, outcome);
        QFETCH(QString, text);

        setRoutes(*panel, {{"POST " + path, answer}});
        const qsizetype from = mark();
        SignalOrder order(auth.get());
        StateTrail trail(auth.get());
        const QByteArray outcomeSignal = "2" + outcome.toLatin1() + (text.isEmpty() ? "()" : "(QString)");
        QSignalSpy outcomeSpy(auth.get(), outcomeSignal.constData());
        call(auth.get(), slot, args);

        const QList<QJsonObject> sent = sentTo(path, from);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("method").toString(), "POST");
        QCOMPARE(sent[0].value("body").toString(), body);
        QCOMPARE(header(sent[0], "Content-Type"), "application/json");
        verifyNoIdentityHeaders(sent[0]);

        const QString stateSignal = registration ? "registrationStateChanged" : "passwordResetStateChanged";
        QCOMPARE(order.names, QStringList({"isLoadingChanged", stateSignal, "isLoadingChanged", stateSignal, outcome}));
        QCOMPARE(registration ? trail.registration : trail.reset, states);
        QVERIFY((registration ? trail.reset : trail.registration).isEmpty());
        QCOMPARE(outcomeSpy.size(), 1);
        if (!text.isEmpty())
            QCOMPARE(outcomeSpy.at(0).at(0).toString(), text);
        QVERIFY(!auth->isLoading());
        QVERIFY(!auth->isLoggedIn());
    }

    void registrationSignsIn_data()
    {
        QTest::addColumn<bool>("byTelephone");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("invite");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("telephone");

        QTest::newRow("e-mail with invitation")
            << false << "Reg@Example.com" << "INV42" << registerPath
            << R"({"code":"246810","domain":"Qumo VPN","email":"Reg@Example.com","identifier":"Reg@Example.com","invite":"INV42","password":"Reg-Pass-9"})"
            << "Reg@Example.com" << QString();
        QTest::newRow("telephone without invitation")
            << true << "13900139000" << QString() << registerPhonePath
            << R"({"code":"246810","domain":"Qumo VPN","identifier":"13900139000","password":"Reg-Pass-9","telephone":"13900139000","telephone_area_code":"86"})"
            << "+86 13900139000" << "13900139000";
    }

    void registrationSignsIn()
    {
        QFETCH(bool, byTelephone);
        QFETCH(QString, account);
        QFETCH(QString, invite);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, email);
        QFETCH(QString, telephone);

        const QString issued = token(321, inOneDay(), "registered");
        setRoutes(*panel, {{"POST " + (byTelephone ? smsPath : sendCodePath), json(statusReply(true))},
                           {"POST " + checkPath, json(statusReply(true))},
                           {"POST " + path, json(tokenReply(issued))}});
        LogCapture capture;
        StateTrail trail(auth.get());
        QSignalSpy loginSucceeded(auth.get(), &AuthHandler::loginSucceeded);
        const qsizetype from = mark();

        if (byTelephone) {
            auth->sendPhoneVerificationCode(account);
            auth->verifyPhoneCode(account, "246810");
        } else {
            auth->sendVerificationCode(account);
            auth->verifyCode(account, "246810");
        }
        const qulonglong before = auth->sessionGeneration();
        SignalOrder order(auth.get());
        // The two-argument slot is the QML's form without an invitation code.
        if (invite.isEmpty())
            call(auth.get(), byTelephone ? "registerPhoneAccount" : "registerAccount", {account, "Reg-Pass-9"});
        else
            call(auth.get(), byTelephone ? "registerPhoneAccount" : "registerAccount", {account, "Reg-Pass-9", invite});

        QCOMPARE(trail.registration, QList<int>({1, 2, 3, 4, 5, 6}));
        QCOMPARE(order.names, QStringList({"sessionGenerationChanged", "isLoadingChanged", "registrationStateChanged",
                                           "isLoadingChanged", "userIdChanged", "isLoggedInChanged", "userEmailChanged",
                                           "userBalanceChanged", "userGiftAmountChanged", "userReferCodeChanged",
                                           "registrationStateChanged", "registrationSucceeded"}));
        QCOMPARE(loginSucceeded.size(), 0);
        QCOMPARE(auth->sessionGeneration(), before + 1);

        const QList<QJsonObject> sent = sentTo(path, from);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("body").toString(), body);
        verifyIdentityHeaders(sent[0], byTelephone ? "mobile" : "email");

        QVERIFY(auth->isLoggedIn());
        QCOMPARE(auth->authToken(), issued);
        QCOMPARE(auth->userId(), "321");
        QCOMPARE(auth->userEmail(), email);
        QCOMPARE(auth->userTelephone(), telephone);
        QSettings settings = appSettings();
        QCOMPARE(settings.value("Auth/loginType").toString(), byTelephone ? "mobile" : "email");
        QCOMPARE(settings.value("Auth/email").toString(), email);
        const QString stored = (byTelephone ? "mobile:" : "email:") + (byTelephone ? telephone : account);
        QCOMPARE(secrets->value(stored + "/token"), issued);
        QCOMPARE(secrets->value(stored + "/password"), "Reg-Pass-9");
        for (const QString &message : capture.messages())
            QVERIFY2(!message.contains(issued) && !message.contains("Reg-Pass-9"), qPrintable(message));

        // A new run restores the registered session from what was stored.
        AuthHandler next(std::make_unique<MemoryCredentialStore>(secrets));
        QSignalSpy restored(&next, &AuthHandler::sessionRestored);
        next.initializeSession();
        QCOMPARE(restored.size(), 1);
        QCOMPARE(next.authToken(), issued);
    }

    void registrationFailures_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("text");
        const QString t = token(9, inOneDay());
        QTest::newRow("success without token") << json({{"code", 200}, {"msg", "success"}, {"data", QJsonObject{}}})
                                               << "Registration failed";
        QTest::newRow("success with code 500")
            << json({{"code", 500}, {"msg", "success"}, {"data", QJsonObject{{"token", t}}}}) << "Registration failed";
        QTest::newRow("backend message") << json({{"code", 400}, {"msg", "Email already registered"}})
                                         << "Email already registered";
        QTest::newRow("HTTP 400 with a message") << json({{"msg", "invite code invalid"}}, 400) << "invite code invalid";
        QTest::newRow("not JSON") << QJsonObject{{"body", "<html>"}} << "Registration failed";
    }

    void registrationFailures()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, text);
        // An existing session survives a refused registration.
        const QString kept = signIn(false, "kept@example.com", "kept-pw");
        QVERIFY(!kept.isEmpty());
        setRoutes(*panel, {{"POST " + registerPath, answer}});
        SignalOrder order(auth.get());
        StateTrail trail(auth.get());
        QSignalSpy failed(auth.get(), &AuthHandler::registrationFailed);
        auth->registerAccount("new@example.com", "pw");
        QCOMPARE(order.names, QStringList({"sessionGenerationChanged", "isLoadingChanged", "registrationStateChanged",
                                           "isLoadingChanged", "registrationStateChanged", "registrationFailed"}));
        QCOMPARE(trail.registration, QList<int>({5, 4}));
        QCOMPARE(failed.at(0).at(0).toString(), text);
        QVERIFY(!auth->isLoading());
        QCOMPARE(auth->authToken(), kept);
        QCOMPARE(auth->userEmail(), "kept@example.com");
        QCOMPARE(secrets->value("email:kept@example.com/password"), "kept-pw");
    }

    // The code that the backend confirmed last is what registration sends, as often as it is retried.
    void registrationSendsTheConfirmedCode()
    {
        setRoutes(*panel, {{"POST " + checkPath, QJsonArray{json(statusReply(true)), json({{"msg", "wrong code"}})}},
                           {"POST " + registerPath, json({{"msg", "busy"}})}});
        const qsizetype from = mark();
        auth->registerAccount("c@d.e", "pw");
        auth->verifyCode("c@d.e", "555");
        QCOMPARE(auth->registrationState(), AuthHandler::RegistrationState::CodeVerified);
        auth->verifyCode("c@d.e", "999");
        QCOMPARE(auth->registrationState(), AuthHandler::RegistrationState::CodeSent);
        auth->registerAccount("c@d.e", "pw");
        auth->registerAccount("c@d.e", "pw", "");

        QStringList codes;
        for (const QJsonObject &request : sentTo(registerPath, from)) {
            const QJsonObject body = sentBody(request);
            QVERIFY(!body.contains("invite"));
            QVERIFY(body.value("code").isString());
            codes << body.value("code").toString();
        }
        QCOMPARE(codes, QStringList({"", "555", "555"}));

        // Leaving the flow forgets the code.
        auth->resetRegistrationState();
        auth->registerAccount("c@d.e", "pw");
        const QJsonObject last = sentBody(sentTo(registerPath, from).last());
        QCOMPARE(last.value("code").toString(), QString());
    }

    void supersededRegistrationStaysSilent_data()
    {
        QTest::addColumn<bool>("signInMeanwhile");
        QTest::newRow("logout during the wait") << false;
        QTest::newRow("sign-in during the wait") << true;
    }

    void supersededRegistrationStaysSilent()
    {
        QFETCH(bool, signInMeanwhile);
        const QString late = token(11, inOneDay(), "late");
        const QString other = token(12, inOneDay(), "other");
        setRoutes(*panel, {{"POST " + registerPath, QJsonObject{{"json", tokenReply(late)}, {"delayMs", 400}}},
                           {"POST " + loginPath, json(tokenReply(other))}});
        QSignalSpy succeeded(auth.get(), &AuthHandler::registrationSucceeded);
        QSignalSpy failed(auth.get(), &AuthHandler::registrationFailed);
        StateTrail trail(auth.get());
        bool signedIn = false;
        QTimer::singleShot(100, auth.get(), [&] {
            if (signInMeanwhile)
                signedIn = auth->login("other@example.com", "other-pw");
            else
                auth->logout();
        });
        auth->registerAccount("late@example.com", "late-pw");
        QTRY_VERIFY(!signInMeanwhile || signedIn);
        QCOMPARE(succeeded.size(), 0);
        QCOMPARE(failed.size(), 0);
        // Only the interrupting operation moved the state: logout back to Idle, a sign-in not at all.
        QCOMPARE(trail.registration, signInMeanwhile ? QList<int>({5}) : QList<int>({5, 0}));
        QCOMPARE(auth->authToken(), signInMeanwhile ? other : QString());
        QVERIFY(!secrets->values().contains(late));
        QVERIFY(!secrets->values().contains("late-pw"));
        QVERIFY(!auth->isLoading());
    }

    void passwordResetFlow()
    {
        setRoutes(*panel, {{"POST " + sendCodePath, json(statusReply(true))},
                           {"POST " + checkPath, json(statusReply(true))},
                           // The reset looks at "msg" only.
                           {"POST " + resetPath, json({{"code", 500}, {"msg", "success"},
                                                       {"data", QJsonObject{{"token", token(1, inOneDay())}}}})}});
        StateTrail trail(auth.get());
        const qsizetype from = mark();
        auth->sendPasswordResetCode("forgot@example.com");
        auth->verifyPasswordResetCode("forgot@example.com", "8888");
        const qulonglong generation = auth->sessionGeneration();
        SignalOrder order(auth.get());
        auth->resetPassword("forgot@example.com", "New-Pass-1");

        QCOMPARE(trail.reset, QList<int>({1, 2, 3, 4, 5, 6}));
        QVERIFY(trail.registration.isEmpty());
        QCOMPARE(order.names, QStringList({"isLoadingChanged", "passwordResetStateChanged", "isLoadingChanged",
                                           "passwordResetStateChanged", "passwordResetSucceeded"}));
        QCOMPARE(auth->sessionGeneration(), generation);
        QVERIFY(!auth->isLoggedIn());
        QVERIFY(secrets->isEmpty());
        const QList<QJsonObject> sent = sentTo(resetPath, from);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("body").toString(),
                 R"({"code":"8888","email":"forgot@example.com","identifier":"forgot@example.com","password":"New-Pass-1"})");
        verifyNoIdentityHeaders(sent[0]);

        // Completed stays until the flow is left; a logout leaves the reset flow alone.
        auth->logout();
        QCOMPARE(auth->passwordResetState(), AuthHandler::PasswordResetState::Completed);
        auth->resetPasswordResetState();
        QCOMPARE(auth->property("passwordResetState").toInt(), 0);
    }

    void resetUpdatesOnlyTheSignedInAccount_data()
    {
        QTest::addColumn<QString>("signedIn"); // "email", "mobile" or empty
        QTest::addColumn<bool>("resetByTelephone");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("updated");

        QTest::newRow("e-mail, same address in other letter case") << "email" << false << "OWNER@example.COM" << true;
        QTest::newRow("e-mail, another address") << "email" << false << "someone@example.com" << false;
        QTest::newRow("telephone while signed in by e-mail") << "email" << true << "13800138000" << false;
        QTest::newRow("telephone, same number") << "mobile" << true << "13800138000" << true;
        QTest::newRow("telephone, another number") << "mobile" << true << "13800138001" << false;
        QTest::newRow("signed out") << QString() << false << "owner@example.com" << false;
    }

    void resetUpdatesOnlyTheSignedInAccount()
    {
        QFETCH(QString, signedIn);
        QFETCH(bool, resetByTelephone);
        QFETCH(QString, account);
        QFETCH(bool, updated);

        QString session;
        QString stored;
        if (signedIn == "email") {
            session = signIn(false, "Owner@Example.com", "old-pw");
            stored = "email:Owner@Example.com/password";
        } else if (signedIn == "mobile") {
            session = signIn(true, "13800138000", "old-pw");
            stored = "mobile:13800138000/password";
        }
        QCOMPARE(session.isEmpty(), signedIn.isEmpty());
        const QString path = resetByTelephone ? resetPhonePath : resetPath;
        setRoutes(*panel, {{"POST " + path, json({{"msg", "success"}})}});
        const qsizetype from = mark();
        SignalOrder order(auth.get());
        if (resetByTelephone)
            auth->resetPhonePassword(account, "new-pw");
        else
            auth->resetPassword(account, "new-pw");

        QCOMPARE(auth->passwordResetState(), AuthHandler::PasswordResetState::Completed);
        QCOMPARE(order.names.last(), "passwordResetSucceeded");
        QVERIFY(!order.names.contains("isLoggedInChanged"));
        QCOMPARE(auth->authToken(), session);
        if (signedIn.isEmpty())
            QVERIFY(secrets->isEmpty());
        else
            QCOMPARE(secrets->value(stored), updated ? "new-pw" : "old-pw");

        const QList<QJsonObject> sent = sentTo(path, from);
        QCOMPARE(sent.size(), 1);
        if (resetByTelephone) {
            QCOMPARE(sent[0].value("body").toString(),
                     QString(R"({"code":"","identifier":"%1","password":"new-pw","telephone":"%1","telephone_area_code":"86"})")
                         .arg(account));
            verifyIdentityHeaders(sent[0], "mobile");
        } else {
            verifyNoIdentityHeaders(sent[0]);
        }
    }

    void resetFailures_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("backend message") << json({{"msg", "code expired"}}) << "code expired";
        QTest::newRow("empty message") << json({{"code", 200}}) << "Failed to reset password";
        QTest::newRow("not JSON") << QJsonObject{{"body", "nope"}} << "Failed to reset password";
        QTest::newRow("HTTP 500 keeps the plain message") << json({{"msg", "db down"}}, 500) << "db down";
    }

    void resetFailures()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, text);
        QVERIFY(!signIn(false, "owner@example.com", "old-pw").isEmpty());
        setRoutes(*panel, {{"POST " + resetPath, answer}});
        SignalOrder order(auth.get());
        StateTrail trail(auth.get());
        QSignalSpy failed(auth.get(), &AuthHandler::passwordResetFailed);
        auth->resetPassword("owner@example.com", "new-pw");
        QCOMPARE(order.names, QStringList({"isLoadingChanged", "passwordResetStateChanged", "isLoadingChanged",
                                           "passwordResetStateChanged", "passwordResetFailed"}));
        QCOMPARE(trail.reset, QList<int>({5, 4}));
        QCOMPARE(failed.at(0).at(0).toString(), text);
        QCOMPARE(secrets->value("email:owner@example.com/password"), "old-pw");
    }

    // Logout returns the registration flow to Idle and leaves the reset flow where it was.
    void logoutAndTheFlows()
    {
        setRoutes(*panel, {{"POST " + checkPath, json(statusReply(true))}});
        auth->verifyCode("a@b.c", "1");
        auth->verifyPasswordResetCode("a@b.c", "2");
        auth->logout();
        QCOMPARE(auth->registrationState(), AuthHandler::RegistrationState::Idle);
        QCOMPARE(auth->passwordResetState(), AuthHandler::PasswordResetState::CodeVerified);
    }

    // The code steps are not guarded: a reply that comes after the view left the flow still moves it.
    void codeReplyAfterLeavingTheFlow()
    {
        setRoutes(*panel, {{"POST " + sendCodePath, QJsonObject{{"json", statusReply(true)}, {"delayMs", 300}}}});
        StateTrail trail(auth.get());
        QTimer::singleShot(50, auth.get(), [&] { auth->resetRegistrationState(); });
        auth->sendVerificationCode("a@b.c");
        QCOMPARE(trail.registration, QList<int>({1, 0, 2}));
        QCOMPARE(auth->registrationState(), AuthHandler::RegistrationState::CodeSent);
    }

    void cleanupTestCase()
    {
        auth.reset();
        panel.reset();
    }
};

QTEST_GUILESS_MAIN(TestAuthFlows)
#include "tst_authflows.moc"
