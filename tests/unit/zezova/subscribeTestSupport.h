#pragma once

#include "authTestSupport.h"
#include "devPanelServer.h"
#include "logCapture.h"
#include "memoryCredentialStore.h"
#include "subscription/subscriptionPresentation.h"
#include "zezova/authHandler.h"
#include "zezova/subscribeHandler.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

// What the subscription tests share: list replies, subscription bodies, the refresh diagnostics
// and a signed-in account on an in-process development panel.
namespace SubscribeTestSupport {

inline const QString listPath = QStringLiteral("/v1/public/user/subscribe");
inline const QString configPath = QStringLiteral("/api/subscribe");
inline const QString claimPath = QStringLiteral("/v1/public/subscribe/claim_free");
inline const QString refreshTag = QStringLiteral("[Subscribe][RefreshDiagnostic]: ");

// One subscription of a list reply.
struct Sub
{
    qint64 id = 1;
    QString token;
    QString plan = QStringLiteral("VIP Monthly");
    qint64 expire = 0;
    qint64 traffic = 0;
    qint64 download = 0;
    qint64 upload = 0;
    int status = 1;
    qint64 replacement = 0;

    QJsonObject json() const;
};

QJsonObject listReply(const QList<Sub> &subs);
// A subscription body: Base64 of one Shadowsocks share link per tag.
QByteArray configBody(const QStringList &tags);
QJsonObject bodyAnswer(const QByteArray &body, int status = 200);
// The config URL of a token, as the handler names subscriptions.
QString configUrl(const QString &token);
QStringList events(const LogCapture &capture);
QJsonObject lastEvent(const LogCapture &capture, const QString &event);
QString queryToken(const QJsonObject &request);

// A panel that serves the account and the subscriptions, an account handler with an in-memory
// credential store and the subscription handler bound to it.
class Fixture : public AuthTestSupport::AuthFixture
{
public:
    std::unique_ptr<SubscriptionPresentation> presentation;
    std::unique_ptr<SubscribeHandler> handler;
    QJsonObject routes;
    QString sessionToken;

    // Fresh settings, secrets, routes and handlers.
    void reset();
    void release();
    // A handler of a new run, bound to the current account and presentation.
    void newHandler();
    void route(const QString &key, const QJsonValue &answer);
    // Signs in as userId with that e-mail; the panel keeps answering the sign-in with that token.
    bool signIn(qint64 userId = 42, const QString &email = QStringLiteral("user@example.com"));
    // One subscription with a body of these tags, fetched in the foreground.
    bool fetch(const QList<Sub> &subs, const QStringList &tags);
    bool fetchAndWait();
};

// The frame of a subscription suite: the isolated profile, one panel for the run, fresh settings,
// secrets and handlers for each test function.
class SubscribeTestCase : public QObject, public Fixture
{
    Q_OBJECT
    QUMO_TEST_INIT_MAIN

private slots:
    void initTestCase() { QVERIFY(startPanel()); }
    void init() { reset(); }
    void cleanup() { release(); }
};

} // namespace SubscribeTestSupport
