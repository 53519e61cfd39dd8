// The real sign-in view of the module with the real account object, against an in-process
// development panel: typing and clicking as a user would, then reading what the panel received.
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

#include "authTestSupport.h"
#include "main/appSettings.h"
#include "memoryCredentialStore.h"
#include "testProfile.h"
#include "zezova/authHandler.h"

using namespace AuthTestSupport;

namespace {

const QString loginPath = QStringLiteral("/v1/auth/login");
const QString phoneLoginPath = QStringLiteral("/v1/auth/login/telephone");

QJsonObject sentBody(const QJsonObject &request)
{
    return QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object();
}

} // namespace

class TestLoginViewE2E : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    std::unique_ptr<DevPanelServer> panel;
    std::shared_ptr<MemoryCredentialStore::Entries> secrets = std::make_shared<MemoryCredentialStore::Entries>();
    std::unique_ptr<AuthHandler> auth;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> view;

    QQuickItem *item(const char *name) const { return view->findChild<QQuickItem *>(QLatin1String(name)); }

    void click(const char *name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, name);
        QTRY_VERIFY(target->isVisible() && target->width() > 0);
        QTest::qWait(20);
        const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre);
    }

    void typeInto(const char *name, const QString &text)
    {
        click(name);
        QVERIFY2(item(name)->hasActiveFocus(), name);
        for (const QChar character : text)
            QTest::keyClick(window.get(), character.toLatin1());
    }

private slots:
    void initTestCase()
    {
        panel = startPanel();
        QVERIFY(panel);
    }

    void init()
    {
        appSettings().clear();
        secrets->clear();
        setRoutes(*panel, {});
        auth = std::make_unique<AuthHandler>(std::make_unique<MemoryCredentialStore>(secrets));

        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral(QUMO_QML_IMPORT_DIR));
        const QString settingsPath = TestProfile::root() + QStringLiteral("/config/qumo/qumo.ini");
        engine->rootContext()->setContextProperty(
            QStringLiteral("appInfo"),
            QVariantMap{{QStringLiteral("settingsFilePath"), settingsPath},
                        {QStringLiteral("settingsFileUrl"), QUrl::fromLocalFile(settingsPath)}});
        engine->rootContext()->setContextProperty(QStringLiteral("auth"), auth.get());

        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport appclient\nLoginView { width: 440; height: 820 }\n",
                          QUrl(QStringLiteral("qrc:/e2e/LoginHost.qml")));
        view.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(view, qPrintable(component.errorString()));
        window = std::make_unique<QQuickWindow>();
        window->resize(440, 820);
        view->setParentItem(window->contentItem());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        view.reset();
        window.reset();
        engine.reset();
        auth.reset();
    }

    void signsInByEmailAndClearsAllButTheAddress()
    {
        const QString issued = token(7, QDateTime::currentSecsSinceEpoch() + 86400);
        setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(issued))}});
        QSignalSpy succeeded(auth.get(), &AuthHandler::loginSucceeded);
        const qsizetype from = panel->requestLog().size();

        typeInto("emailField", QStringLiteral("  Ann@Example.com "));
        typeInto("passwordField", QStringLiteral("pass-word-1"));
        click("loginButton");

        QTRY_COMPARE(succeeded.count(), 1);
        QVERIFY(auth->isLoggedIn());
        const QList<QJsonObject> sent = requestsTo(*panel, loginPath, from);
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sentBody(sent.first());
        QCOMPARE(body.value("email").toString(), QStringLiteral("Ann@Example.com"));
        QCOMPARE(body.value("password").toString(), QStringLiteral("pass-word-1"));
        QCOMPARE(header(sent.first(), QStringLiteral("Login-Type")), QStringLiteral("email"));
        QCOMPARE(item("emailField")->property("text").toString(), QStringLiteral("  Ann@Example.com "));
        QCOMPARE(item("passwordField")->property("text").toString(), QString());
        QVERIFY(!auth->isLoading());
        QVERIFY2(!item("loginButton")->isEnabled(), "the password was cleared");
    }

    void showsTheTranslatedFailureAndKeepsTheForm()
    {
        setRoutes(*panel, {{"POST " + loginPath, json(QJsonObject{{"code", 400}, {"msg", "user password error"}})}});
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
        const QString issued = token(8, QDateTime::currentSecsSinceEpoch() + 86400);
        setRoutes(*panel, {{"POST " + phoneLoginPath, json(tokenReply(issued))}});
        const qsizetype from = panel->requestLog().size();
        click("switchLoginMethodButton");
        typeInto("phoneField", QStringLiteral("13800138000"));
        typeInto("passwordField", QStringLiteral("secret-1"));
        QTest::keyClick(window.get(), Qt::Key_Return);

        QTRY_VERIFY(auth->isLoggedIn());
        const QList<QJsonObject> sent = requestsTo(*panel, phoneLoginPath, from);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sentBody(sent.first()).value("telephone").toString(), QStringLiteral("13800138000"));
        QCOMPARE(header(sent.first(), QStringLiteral("Login-Type")), QStringLiteral("mobile"));
        QCOMPARE(auth->userEmail(), QStringLiteral("+86 13800138000"));
    }
};

QTEST_MAIN(TestLoginViewE2E)
#include "tst_loginview_e2e.moc"
