/*
 * Keeps one in-process panel, one signed-in account and one fetched subscription holder for the
 * whole test process, and builds controllers on them. setUp() has to succeed first: it sets the
 * environment variables, starts the panel and fills the holder that panel() and setPanelRoute()
 * dereference. The account and its subscriptions are then made on first use, the second from the
 * first. The engine is steered through environment variables and observed through a JSON report
 * file.
 */
#include "serviceFixture.h"

#include "config/appConfig.h"
#include "devPanelFixture.h"
#include "platform/systemProxy.h"
#include "service/desktopNativeApi.h"
#include "subscription/subscription.h"
#include "testProfile.h"

#include "subscription/subscriptionPresentation.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <type_traits>

namespace {

int captureReady()
{
    return 2;
}

std::unique_ptr<DevPanelServer> &panelHolder()
{
    // Null until a panel has started, which is what setUp() tests. A failed start leaves it null,
    // so the next setUp() tries again.
    static std::unique_ptr<DevPanelServer> holder;
    return holder;
}

QJsonObject &panelDocument()
{
    // The document last given to the panel, kept so that one route can be replaced without losing
    // the others.
    static QJsonObject document;
    return document;
}

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    // An unopened file and malformed JSON both end as an empty object, so callers can't tell them
    // apart.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

namespace ServiceFixture {

bool setUp(const QJsonObject &scenarioOverrides)
{
    // A repeated call ignores its scenarioOverrides; a running panel is changed through
    // setPanelRoute().
    if (panelHolder())
        return true;
    setNativeLogCaptureStateSource(&captureReady);
    // Both paths hang off TestProfile::root(), so TestProfile::isolate() must have run, or they
    // would land directly under "/".
    qputenv("QUMO_SYSTEM_PROXY_FILE", QFile::encodeName(systemProxyFile()));
    qputenv("QUMO_ENGINE_REPORT", QFile::encodeName(TestProfile::root() + QStringLiteral("/engine-report.json")));
    qunsetenv("QUMO_ENGINE_FAULTS");
    if (DevPanelFixture::certificateDir().isEmpty())
        return false;
    QJsonObject document =
        readJson(qEnvironmentVariable("QUMO_SOURCE_DIR") + QStringLiteral("/tests/fixtures/devpanel/sample.json"));
    QJsonObject routes = document.value(QStringLiteral("routes")).toObject();
    // An override replaces its route's whole answer, with no merging inside it; the other routes
    // keep the sample's answer.
    for (auto it = scenarioOverrides.begin(); it != scenarioOverrides.end(); ++it)
        routes.insert(it.key(), it.value());
    document.insert(QStringLiteral("routes"), routes);
    panelDocument() = document;
    panelHolder() = DevPanelFixture::startInProcess(document);
    if (!panelHolder())
        return false;
    qputenv("QUMO_CONFIG_DOMAINS", panelHolder()->host().toUtf8());
    return true;
}

DevPanelServer &panel()
{
    return *panelHolder();
}

QJsonValue panelRoute(const QString &route)
{
    return panelDocument().value(QStringLiteral("routes")).toObject().value(route);
}

void setPanelRoute(const QString &route, const QJsonValue &answer)
{
    // toObject() returns a copy, so the changed routes must go back into the document before the
    // document goes to the panel.
    QJsonObject routes = panelDocument().value(QStringLiteral("routes")).toObject();
    routes.insert(route, answer);
    panelDocument().insert(QStringLiteral("routes"), routes);
    panelHolder()->scenario().setDocument(panelDocument());
}

// The holder takes the presentation ordering where its constructor asks for it.
template<typename Handler>
std::unique_ptr<Handler> makeHandler(AuthHandler &auth)
{
    // The branch not taken is dropped only because this is a template; in a plain function both
    // calls would have to compile.
    if constexpr (std::is_constructible_v<Handler, AuthHandler &>)
        return std::make_unique<Handler>(auth);
    else
        return std::make_unique<Handler>(auth, SubscriptionPresentation::instance());
}

std::unique_ptr<SubscribeHandler> makeSubscribeHandler(AuthHandler &auth)
{
    return makeHandler<SubscribeHandler>(auth);
}

AuthHandler &signedInAuth()
{
    // Never deleted, so references to the account stay valid until the process ends. The login
    // result is not examined here; setUpSignedInProxyMode() asks isLoggedIn().
    static AuthHandler *auth = [] {
        auto *handler = new AuthHandler(std::make_unique<MemoryCredentials>());
        handler->login(QStringLiteral("demo@example.com"), QStringLiteral("demo-password"));
        return handler;
    }();
    return *auth;
}

SubscribeHandler &fetchedSubscriptions()
{
    static SubscribeHandler *subscribe = [] {
        SubscribeHandler *handler = makeSubscribeHandler(signedInAuth()).release();
        handler->fetchNodes();
        // Events keep being processed during the wait. A timeout records a test failure but still
        // returns the handler, and the fetch is not started again on later calls.
        if (!QTest::qWaitFor([handler] { return handler->hasFetchedNodes() && !handler->isLoading(); }, 20000))
            QTest::qFail("the subscriptions were not fetched within 20 s", __FILE__, __LINE__);
        return handler;
    }();
    return *subscribe;
}

QString subscriptionUrl()
{
    return fetchedSubscriptions().subscriptionUrlAt(0);
}

ServiceTimings fastTimings()
{
    ServiceTimings timings;
    timings.readinessBudgetMs = 1500;
    timings.selectorTimeoutCapMs = 400;
    // These delays add up to 900 ms, which fits within the 1500 ms budget above.
    timings.readinessDelaysMs = {30, 70, 150, 250, 400};
    timings.stopRetryDelaysMs = {25, 75, 150, 300, 500};
    timings.engineWatchIntervalMs = 200;
    timings.exitNoticeMs = 50;
    return timings;
}

std::unique_ptr<service> makeService()
{
    auto svc = std::make_unique<service>(signedInAuth(), fetchedSubscriptions());
    svc->setTimings(fastTimings());
    return svc;
}

bool setUpSignedInProxyMode()
{
    // The order counts: the account logs in on first use, so the panel has to be up before
    // signedInAuth() is evaluated.
    if (!setUp() || !signedInAuth().isLoggedIn() || !fetchedSubscriptions().hasFetchedNodes())
        return false;
    AppConfig::instance().setTunEnabled(false);
    return !subscriptionUrl().isEmpty() && SubscriptionHandler::instance().hasSubscription(subscriptionUrl());
}

bool idle(const service &svc)
{
    return !svc.isConnectedState() && !svc.connectionTransitionActive();
}

QJsonObject engineReport()
{
    return readJson(qEnvironmentVariable("QUMO_ENGINE_REPORT"));
}

void setEngineFaults(const QJsonObject &faults)
{
    // No faults means no variable at all, rather than one holding "{}".
    if (faults.isEmpty())
        qunsetenv("QUMO_ENGINE_FAULTS");
    else
        qputenv("QUMO_ENGINE_FAULTS", QJsonDocument(faults).toJson(QJsonDocument::Compact));
}

void resetEngineAndProxy()
{
    setEngineFaults({});
    // Up to 50 attempts with 20 ms between them. Only a stop that returned an empty text together
    // with a lifecycle state of 0 ends the loop early; the proxy is restored either way.
    for (int i = 0; i < 50; ++i) {
        const std::optional<QString> stopped = desktopNativeApi().callStop();
        QString error;
        if (stopped && stopped->isEmpty() && nativeLifecycleState(error) == 0)
            break;
        QTest::qWait(20);
    }
    QString error;
    SystemProxy::restore(error);
}

QString systemProxyFile()
{
    return TestProfile::root() + QStringLiteral("/system-proxy.json");
}

QByteArray fetchThroughProxy(int proxyPort, const QUrl &target)
{
    // Event-driven: the destination server runs on this thread's event loop.
    QTcpSocket socket;
    // Keeps an application-wide proxy from applying to this socket, which must reach the port
    // directly.
    socket.setProxy(QNetworkProxy::NoProxy);
    QByteArray reply;
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] {
        socket.write("GET " + target.toEncoded() + " HTTP/1.1\r\nHost: " + target.authority().toUtf8()
                     + "\r\nConnection: close\r\n\r\n");
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { reply += socket.readAll(); });
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(proxyPort));
    // "Connection: close" asks the far end to hang up, so a disconnected socket marks the end of
    // the reply. A refused connection ends here too, with an empty result, while a timeout returns
    // an explanatory text.
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000))
        return "no complete reply: " + reply + socket.readAll();
    reply += socket.readAll();
    // Headers end at the first blank line. In "HTTP/1.1 200 OK\r\n\r\nhi" it is found at 15, so
    // the body starts at 19; without one the result is empty.
    const qsizetype bodyStart = reply.indexOf("\r\n\r\n");
    return bodyStart < 0 ? QByteArray() : reply.mid(bodyStart + 4);
}

} // namespace ServiceFixture
