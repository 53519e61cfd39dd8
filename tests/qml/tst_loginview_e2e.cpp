// The real sign-in, registration and reset views of the module with the real account object,
// against an in-process development panel: typing and clicking as a user would, then reading
// what the panel received.
#include <QAccessible>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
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
#include "fakes/fakeStore.h"
#include "fakes/fakeSubscribeHandler.h"
#include "fakes/fakeSubscriptionPresentation.h"
#include "fakes/fakeTrayHandler.h"
#include "fakes/fakeVersionChecker.h"
#include "quickItemHost.h"
#include "testProfile.h"
#include "zezova/authHandler.h"

// The support namespace stays qualified but for the names taken in below.
namespace support = AuthTestSupport;

using support::loginPath;
using support::phoneLoginPath;
using support::sentBody;

namespace {
// Every text the text events of the accessibility bus carried (what the platform's
// accessibility, the AT-SPI bridge, would send on), recorded by a handler put in place before
// the module loads, so the module's own rewrite of events stands in front of it.
QStringList busTexts;

void recordBusTexts(QAccessibleEvent *event)
{
    switch (event->type()) {
    case QAccessible::TextInserted:
        busTexts << static_cast<QAccessibleTextInsertEvent *>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        busTexts << static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved();
        break;
    case QAccessible::TextUpdated:
        busTexts << static_cast<QAccessibleTextUpdateEvent *>(event)->textRemoved()
                 << static_cast<QAccessibleTextUpdateEvent *>(event)->textInserted();
        break;
    case QAccessible::ValueChanged:
        busTexts << static_cast<QAccessibleValueChangeEvent *>(event)->value().toString();
        break;
    default:
        break;
    }
}
} // namespace

class TestLoginViewE2E : public QObject, public support::AuthFixture
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    std::unique_ptr<QuickItemHost> host;
    QQuickItem *view = nullptr;

    // The item named `name` inside `scope` (the loaded view unless given).
    QQuickItem *item(const char *name, QQuickItem *scope = nullptr) const
    {
        return (scope ? scope : view)->findChild<QQuickItem *>(QLatin1String(name));
    }

    void click(const char *name, QQuickItem *scope = nullptr) { host->click(item(name, scope), name); }
    void typeInto(const char *name, const QString &text, QQuickItem *scope = nullptr)
    {
        host->typeInto(item(name, scope), text, name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startPanel());
        QAccessible::installUpdateHandler(&recordBusTexts);
        QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
        QVERIFY2(integration && integration->accessibility(), "the platform has no accessibility");
        integration->accessibility()->setActive(true);
        QVERIFY(QAccessible::isActive());
    }

    void init()
    {
        reset();

        host = std::make_unique<QuickItemHost>(QStringLiteral(QUMO_QML_IMPORT_DIR));
        const QString settingsPath = TestProfile::root() + QStringLiteral("/config/qumo/qumo.ini");
        host->context()->setContextProperty(
            QStringLiteral("appInfo"),
            QVariantMap{{QStringLiteral("name"), QString::fromLatin1(BuildInfo::displayName)},
                        {QStringLiteral("version"), QString::fromLatin1(BuildInfo::version)},
                        {QStringLiteral("versionCode"), BuildInfo::versionCode},
                        {QStringLiteral("organization"), QString::fromLatin1(BuildInfo::organizationName)},
                        {QStringLiteral("package"), QString::fromLatin1(BuildInfo::packageIdentifier)},
                        {QStringLiteral("settingsFilePath"), settingsPath},
                        {QStringLiteral("settingsFileUrl"), QUrl::fromLocalFile(settingsPath)}});
        host->context()->setContextProperty(QStringLiteral("auth"), auth.get());
        load("LoginView {}");
    }

    // Shows one view of the module (its QML text) in the window, in place of the last one.
    void load(const QByteArray &declaration)
    {
        view = host->create(declaration, QSize(440, 900));
        QVERIFY2(view, qPrintable(host->errorString()));
    }

    static QJsonObject statusReply() { return QJsonObject{{"msg", "success"}, {"data", QJsonObject{{"status", true}}}}; }

    void cleanup()
    {
        view = nullptr;
        host.reset();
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
        QTest::keyClick(host->window(), Qt::Key_Return);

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
        busTexts.clear();
        QTest::keyClick(host->window(), Qt::Key_Return);
        QTRY_VERIFY(item("passwordStep")->isVisible());
        QCOMPARE(item("codeField")->property("text").toString(), QString());
        QVERIFY2(!busTexts.join('\n').contains(QStringLiteral("123456")), "emptying the field put the code on the bus");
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
        busTexts.clear();
        click("verifyButton");
        QTRY_VERIFY(item("passwordStep")->isVisible());
        QCOMPARE(item("codeField")->property("text").toString(), QString());
        typeInto("passwordField", QStringLiteral("newpass12"));
        typeInto("confirmPasswordField", QStringLiteral("newpass12"));
        QTest::keyClick(host->window(), Qt::Key_Return);

        QTRY_VERIFY(item("successBanner")->isVisible());
        QVERIFY(!auth->isLoggedIn());
        // The code is sent with the new password, yet neither the field nor the bus kept it.
        QCOMPARE(item("codeField")->property("text").toString(), QString());
        QVERIFY2(!busTexts.join('\n').contains(QStringLiteral("6543")), "the code reached the bus after its step");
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
        QQmlContext *context = host->context();
        context->setContextProperty(QStringLiteral("appConfig"), new FakeAppConfig(&host->engine()));
        context->setContextProperty(QStringLiteral("service"), new FakeService(&host->engine()));
        context->setContextProperty(QStringLiteral("subscribeHandler"), new FakeSubscribeHandler(&host->engine()));
        context->setContextProperty(QStringLiteral("announcement"), new FakeAnnouncement(&host->engine()));
        context->setContextProperty(QStringLiteral("subscriptionPresentation"),
                                    new FakeSubscriptionPresentation(&host->engine()));
        context->setContextProperty(QStringLiteral("versionChecker"), new FakeVersionChecker(&host->engine()));
        context->setContextProperty(QStringLiteral("appUpdater"), new FakeAppUpdater(&host->engine()));
        context->setContextProperty(QStringLiteral("trayHandler"), new FakeTrayHandler(&host->engine()));
        context->setContextProperty(QStringLiteral("store"), new FakeStore(&host->engine()));
        load("MainView {}");
        host->window()->resize(900, 900);
        view->setSize(QSizeF(900, 900));
        view->setProperty("currentSection", 2);
        QMetaObject::invokeMethod(view, "showLoginPage");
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
