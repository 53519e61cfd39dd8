// The real sign-in, registration and reset views of the module with the real account object,
// against an in-process development panel: typing and clicking as a user would, then reading
// what the panel received.
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

#include "authTestSupport.h"
#include "buildInfo.h"
#include "fakes/fakeAnnouncement.h"
#include "fakes/fakeAppConfig.h"
#include "fakes/fakeAppUpdater.h"
#include "fakes/fakeService.h"
#include "fakes/fakeSubscribeHandler.h"
#include "fakes/fakeSubscriptionPresentation.h"
#include "fakes/fakeTrayHandler.h"
#include "fakes/fakeVersionChecker.h"
#include "testProfile.h"
#include "zezova/authHandler.h"

// The support namespace stays qualified but for the names taken in below.
namespace support = AuthTestSupport;

using support::loginPath;
using support::phoneLoginPath;
using support::sentBody;

class TestLoginViewE2E : public QObject, public support::AuthFixture
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> view;

    // The item named `name` inside `scope` (the loaded view unless given).
    QQuickItem *item(const char *name, QQuickItem *scope = nullptr) const
    {
        return (scope ? scope : view.get())->findChild<QQuickItem *>(QLatin1String(name));
    }

    void click(const char *name, QQuickItem *scope = nullptr)
    {
        QQuickItem *target = item(name, scope);
        QVERIFY2(target, name);
        QTRY_VERIFY(target->isVisible() && target->width() > 0);
        QTest::qWait(20);
        const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre);
    }

    void typeInto(const char *name, const QString &text, QQuickItem *scope = nullptr)
    {
        click(name, scope);
        QVERIFY2(item(name, scope)->hasActiveFocus(), name);
        for (const QChar character : text)
            QTest::keyClick(window.get(), character.toLatin1());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startPanel());
    }

    void init()
    {
        reset();

        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral(QUMO_QML_IMPORT_DIR));
        const QString settingsPath = TestProfile::root() + QStringLiteral("/config/qumo/qumo.ini");
        engine->rootContext()->setContextProperty(
            QStringLiteral("appInfo"),
            QVariantMap{{QStringLiteral("name"), QString::fromLatin1(BuildInfo::displayName)},
                        {QStringLiteral("version"), QString::fromLatin1(BuildInfo::version)},
                        {QStringLiteral("versionCode"), BuildInfo::versionCode},
                        {QStringLiteral("organization"), QString::fromLatin1(BuildInfo::organizationName)},
                        {QStringLiteral("package"), QString::fromLatin1(BuildInfo::packageIdentifier)},
                        {QStringLiteral("settingsFilePath"), settingsPath},
                        {QStringLiteral("settingsFileUrl"), QUrl::fromLocalFile(settingsPath)}});
        engine->rootContext()->setContextProperty(QStringLiteral("auth"), auth.get());
        window = std::make_unique<QQuickWindow>();
        window->resize(440, 900);
        load("LoginView {}");
    }

    // Shows one view of the module (its QML text) in the window, in place of the last one.
    void load(const QByteArray &declaration)
    {
        view.reset();
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport appclient\n" + declaration + "\n",
                          QUrl(QStringLiteral("qrc:/e2e/AuthHost.qml")));
        view.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(view, qPrintable(component.errorString()));
        view->setSize(QSizeF(440, 900));
        view->setParentItem(window->contentItem());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    static QJsonObject statusReply() { return QJsonObject{{"msg", "success"}, {"data", QJsonObject{{"status", true}}}}; }

    void cleanup()
    {
        view.reset();
        window.reset();
        engine.reset();
        auth.reset();
    }

    void signsInByEmailAndClearsAllButTheAddress()
    {
        const QString issued = support::token(7, support::inOneDay());
        support::setRoutes(*panel, {{"POST " + loginPath, support::json(support::tokenReply(issued))}});
        QSignalSpy succeeded(auth.get(), &AuthHandler::loginSucceeded);
        const qsizetype from = panel->requestLog().size();

        typeInto("emailField", QStringLiteral("  Ann@Example.com "));
        typeInto("passwordField", QStringLiteral("pass-word-1"));
        click("loginButton");

        QTRY_COMPARE(succeeded.count(), 1);
        QVERIFY(auth->isLoggedIn());
        const QList<QJsonObject> sent = support::requestsTo(*panel, loginPath, from);
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sentBody(sent.first());
        QCOMPARE(body.value("email").toString(), QStringLiteral("Ann@Example.com"));
        QCOMPARE(body.value("password").toString(), QStringLiteral("pass-word-1"));
        QCOMPARE(support::header(sent.first(), QStringLiteral("Login-Type")), QStringLiteral("email"));
        QCOMPARE(item("emailField")->property("text").toString(), QStringLiteral("  Ann@Example.com "));
        QCOMPARE(item("passwordField")->property("text").toString(), QString());
        QVERIFY(!auth->isLoading());
        QVERIFY2(!item("loginButton")->isEnabled(), "the password was cleared");
    }

    void showsTheTranslatedFailureAndKeepsTheForm()
    {
        support::setRoutes(*panel, {{"POST " + loginPath, support::json(QJsonObject{{"code", 400}, {"msg", "user password error"}})}});
        typeInto("emailField", QStringLiteral("ann@example.com"));
        typeInto("passwordField", QStringLiteral("wrong"));
        click("loginButton");

        QTRY_VERIFY(!item("errorText")->property("text").toString().isEmpty());
        QCOMPARE(item("errorText")->property("text").toString(), QStringLiteral("Invalid email or password"));
        QVERIFY(!auth->isLoggedIn());
        QCOMPARE(item("passwordField")->property("text").toString(), QStringLiteral("wrong"));
        QVERIFY(item("loginButton")->isEnabled());
    }

    void signsInByMobileNumber()
    {
        const QString issued = support::token(8, support::inOneDay());
        support::setRoutes(*panel, {{"POST " + phoneLoginPath, support::json(support::tokenReply(issued))}});
        const qsizetype from = panel->requestLog().size();
        click("switchLoginMethodButton");
        typeInto("phoneField", QStringLiteral("13800138000"));
        typeInto("passwordField", QStringLiteral("secret-1"));
        QTest::keyClick(window.get(), Qt::Key_Return);

        QTRY_VERIFY(auth->isLoggedIn());
        const QList<QJsonObject> sent = support::requestsTo(*panel, phoneLoginPath, from);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sentBody(sent.first()).value("telephone").toString(), QStringLiteral("13800138000"));
        QCOMPARE(support::header(sent.first(), QStringLiteral("Login-Type")), QStringLiteral("mobile"));
        QCOMPARE(auth->userEmail(), QStringLiteral("+86 13800138000"));
    }

    void registersThroughTheThreeSteps()
    {
        const QString issued = support::token(9, support::inOneDay());
        support::setRoutes(*panel, {{"POST /v1/common/send_code", support::json(statusReply())},
                           {"POST /v1/common/check_verification_code", support::json(statusReply())},
                           {"POST /v1/auth/register", support::json(support::tokenReply(issued))}});
        load("RegisterView { active: true }");
        const qsizetype from = panel->requestLog().size();

        typeInto("emailField", QStringLiteral(" new@example.com"));
        click("sendCodeButton");
        QTRY_VERIFY(item("codeStep")->isVisible());
        QCOMPARE(view->property("resendCooldown").toInt(), 60);
        typeInto("codeField", QStringLiteral("123456"));
        QTest::keyClick(window.get(), Qt::Key_Return);
        QTRY_VERIFY(item("passwordStep")->isVisible());
        typeInto("passwordField", QStringLiteral("abcdefg1"));
        typeInto("confirmPasswordField", QStringLiteral("abcdefg1"));
        typeInto("inviteCodeField", QStringLiteral("FRIEND"));
        click("createButton");

        QTRY_VERIFY(auth->isLoggedIn());
        const QList<QJsonObject> sent = support::requestsTo(*panel, QStringLiteral("/v1/auth/register"), from);
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sentBody(sent.first());
        QCOMPARE(body.value("email").toString(), QStringLiteral("new@example.com"));
        QCOMPARE(body.value("code").toString(), QStringLiteral("123456"));
        QCOMPARE(body.value("invite").toString(), QStringLiteral("FRIEND"));
        const QList<QJsonObject> checks = support::requestsTo(*panel, QStringLiteral("/v1/common/check_verification_code"), from);
        QCOMPARE(checks.size(), 1);
        QCOMPARE(sentBody(checks.first()).value("account").toString(), QStringLiteral("new@example.com"));
    }

    void resetsAPasswordByMobileNumber()
    {
        support::setRoutes(*panel, {{"POST /v1/common/send_sms_code", support::json(statusReply())},
                           {"POST /v1/common/check_verification_code", support::json(statusReply())},
                           {"POST /v1/auth/reset/telephone", support::json(QJsonObject{{"msg", "success"}})}});
        load("ResetPasswordView { active: true; resetMode: \"phone\" }");
        const qsizetype from = panel->requestLog().size();

        typeInto("phoneField", QStringLiteral("13900139000"));
        click("sendCodeButton");
        QTRY_VERIFY(item("codeStep")->isVisible());
        QCOMPARE(item("codePrompt")->property("text").toString(), QStringLiteral("Code sent to +86 13900139000"));
        typeInto("codeField", QStringLiteral("6543"));
        click("verifyButton");
        QTRY_VERIFY(item("passwordStep")->isVisible());
        typeInto("passwordField", QStringLiteral("newpass12"));
        typeInto("confirmPasswordField", QStringLiteral("newpass12"));
        QTest::keyClick(window.get(), Qt::Key_Return);

        QTRY_VERIFY(item("successBanner")->isVisible());
        QVERIFY(!auth->isLoggedIn());
        const QList<QJsonObject> sent = support::requestsTo(*panel, QStringLiteral("/v1/auth/reset/telephone"), from);
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sentBody(sent.first());
        QCOMPARE(body.value("telephone").toString(), QStringLiteral("13900139000"));
        QCOMPARE(body.value("code").toString(), QStringLiteral("6543"));
        QCOMPARE(body.value("password").toString(), QStringLiteral("newpass12"));
    }

    // The main view hosts the login page; a sign-in there leaves the authentication pages
    // for the first section. The other backend objects are the QML tests' fakes.
    void signsInFromTheMainViewAndLandsOnTheHomeSection()
    {
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("appConfig"), new FakeAppConfig(engine.get()));
        context->setContextProperty(QStringLiteral("service"), new FakeService(engine.get()));
        context->setContextProperty(QStringLiteral("subscribeHandler"), new FakeSubscribeHandler(engine.get()));
        context->setContextProperty(QStringLiteral("announcement"), new FakeAnnouncement(engine.get()));
        context->setContextProperty(QStringLiteral("subscriptionPresentation"),
                                    new FakeSubscriptionPresentation(engine.get()));
        context->setContextProperty(QStringLiteral("versionChecker"), new FakeVersionChecker(engine.get()));
        context->setContextProperty(QStringLiteral("appUpdater"), new FakeAppUpdater(engine.get()));
        context->setContextProperty(QStringLiteral("trayHandler"), new FakeTrayHandler(engine.get()));
        load("MainView {}");
        window->resize(900, 900);
        view->setSize(QSizeF(900, 900));
        view->setProperty("currentSection", 2);
        QMetaObject::invokeMethod(view.get(), "showLoginPage");
        QCOMPARE(view->property("authPage").toString(), QStringLiteral("login"));
        auto *login = view->property("loginView").value<QQuickItem *>();
        QVERIFY(login);
        QTRY_VERIFY(login->isVisible());

        const QString issued = support::token(10, support::inOneDay());
        support::setRoutes(*panel, {{"POST " + loginPath, support::json(support::tokenReply(issued))}});
        typeInto("emailField", QStringLiteral("home@example.com"), login);
        typeInto("passwordField", QStringLiteral("pass-word-1"), login);
        click("loginButton", login);

        QTRY_VERIFY(auth->isLoggedIn());
        QTRY_COMPARE(view->property("authPage").toString(), QString());
        QCOMPARE(view->property("currentSection").toInt(), 0);
        QCOMPARE(item("pageStack")->property("currentIndex").toInt(), 0);
        QVERIFY(!login->isVisible());
    }
};

QTEST_MAIN(TestLoginViewE2E)
#include "tst_loginview_e2e.moc"
