#pragma once

#include "devPanelServer.h"
#include "memoryCredentialStore.h"
#include "testProfile.h"
#include "zezova/authHandler.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

// What the account tests share: tokens with chosen claims, a development panel that serves the
// remote configuration and the account endpoints, and the order in which a handler emits.
namespace AuthTestSupport {

inline const QString loginPath = QStringLiteral("/v1/auth/login");
inline const QString phoneLoginPath = QStringLiteral("/v1/auth/login/telephone");
inline const QString smsPath = QStringLiteral("/v1/common/send_sms_code");
inline const QString userInfoPath = QStringLiteral("/v1/public/user/info");
inline const QString unavailable =
    QStringLiteral("Session verification temporarily unavailable. Please try again.");
inline const QString recoveryTag = QStringLiteral("[AuthHandler][RecoveryDiagnostic]: ");

qint64 inOneDay();

// A token whose payload carries "UserId" and "exp".
QString token(qint64 userId, qint64 exp, const QString &session = QStringLiteral("s"));
// {"code": 200, "msg": "success", "data": {"token": token}}
QJsonObject tokenReply(const QString &token);
QJsonObject json(const QJsonObject &body, int status = 200);
// The same answer, given after ms milliseconds.
QJsonObject delayed(QJsonObject answer, int ms);

// A panel that is also the configuration host (QUMO_CONFIG_DOMAINS names it); nullptr on failure.
std::unique_ptr<DevPanelServer> startPanel();
// Fresh answers (and counters) for the panel's routes.
void setRoutes(DevPanelServer &panel, const QJsonObject &routes);
// The requests the panel received for path since the log had `from` entries.
QList<QJsonObject> requestsTo(const DevPanelServer &panel, const QString &path, qsizetype from = 0);
QString header(const QJsonObject &request, const QString &name);
// The JSON body a logged request carried.
QJsonObject sentBody(const QJsonObject &request);

// A panel and an account handler with an in-memory credential store that outlives the handler.
class AuthFixture
{
public:
    std::unique_ptr<DevPanelServer> panel;
    std::shared_ptr<MemoryCredentialStore::Entries> secrets = std::make_shared<MemoryCredentialStore::Entries>();
    std::unique_ptr<AuthHandler> auth;

    bool startPanel();
    // Empty settings and secrets, these routes and a handler of a new run.
    void reset(const QJsonObject &routes = {});
    // A handler of a new run: nothing in memory but what the settings and the store hold.
    std::unique_ptr<AuthHandler> newRun() const;
    qsizetype mark() const { return panel->requestLog().size(); }
};

// The frame of an account suite: the isolated profile, one panel for the run, and empty settings,
// secrets and routes with a handler of a new run before each test function.
class AuthTestCase : public QObject, public AuthFixture
{
    Q_OBJECT
    QUMO_TEST_INIT_MAIN

protected:
    // Signs handler in by e-mail as user `id` with a token valid for a day; returns the token
    // (empty when the sign-in failed).
    QString signIn(AuthHandler &handler, qint64 id, const QString &email = QStringLiteral("user@example.com"),
                   const QString &password = QStringLiteral("pass-word-1"));

private slots:
    void initTestCase() { QVERIFY(AuthFixture::startPanel()); }
    void init() { reset(); }
    void cleanupTestCase()
    {
        auth.reset();
        panel.reset();
    }
};

} // namespace AuthTestSupport

// Names of the signals that an object emits, in order.
class SignalOrder : public QObject
{
    Q_OBJECT
public:
    explicit SignalOrder(QObject *source);
    QStringList names;

private slots:
    void record();
};
