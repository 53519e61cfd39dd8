#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QIcon>
#include <QLocalServer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cstring>
#include <memory>
#include <optional>

#include "buildInfo.h"
#include "config/appConfig.h"
#include "desktop/linkLauncher.h"
#include "desktop/qrCodeHandler.h"
#include "dns/appDnsProxy.h"
#include "dns/appDnsQmlFactory.h"
#include "dns/systemDns.h"
#include "desktop/trayHandler.h"
#include "logger/fatalDiagnostics.h"
#include "logger/logMessageHandler.h"
#include "logger/logger.h"
#include "logger/nativeLogCapture.h"
#include "main/appInfo.h"
#include "foundation/appSettings.h"
#include "main/bundledFonts.h"
#include "main/elevatedStart.h"
#include "main/framePacing.h"
#include "main/idleHeapTrim.h"
#include "main/singleInstance.h"
#include "main/startupGate.h"
#include "main/terminationSignals.h"
#include "main/windowFitting.h"
#include "network/networkSeams.h"
#include "network/remoteConfig.h"
#include "platform/privilege.h"
#include "platform/systemProxy.h"
#include "service/desktopNativeApi.h"
#include "service/pendingTunResume.h"
#include "service/service.h"
#include "subscription/subscription.h"
#include "subscription/subscriptionPresentation.h"
#include "utils/utils.h"
#include "version/appUpdater.h"
#include "version/versionChecker.h"
#include "zezova/announcementHandler.h"
#include "zezova/authHandler.h"
#include "zezova/storeHandler.h"
#include "zezova/subscribeHandler.h"

// Defined by the QML module library; referencing it keeps the library (and with it the
// module's compiled resources) linked into the client.
void qml_register_types_appclient();

namespace {
constexpr char kSystemDnsHelperArgument[] = "--configure-system-dns";
// Past the longest teardown (the stop retries take about 10.5 s): a stop signal ends the process
// by then whatever is still pending.
constexpr int kSignalExitBoundMs = 20000;

bool isSystemDnsHelperInvocation(int argc, char **argv)
{
    return argc == 2 && QByteArray(argv[1]) == kSystemDnsHelperArgument;
}

int runSystemDnsHelper(int argc, char **argv)
{
    QCoreApplication core(argc, argv);
    return SystemDns::runElevatedHelper();
}

void logSession()
{
    Logger() << "[Main][Session]: app=" << BuildInfo::displayName << " version=" << BuildInfo::version
             << " versionCode=" << BuildInfo::versionCode << " revision=" << BuildInfo::sourceRevision
             << " platform=" << QSysInfo::prettyProductName()
             << " architecture=" << QSysInfo::currentCpuArchitecture() << " Qt=" << qVersion();
}
} // namespace

int qMain(int argc, char **argv)
{
    if (isSystemDnsHelperInvocation(argc, argv))
        return runSystemDnsHelper(argc, argv);

    QCoreApplication::setOrganizationName(QString::fromLatin1(BuildInfo::organizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(BuildInfo::applicationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(BuildInfo::version));
    installLogMessageHandler();
    installFatalDiagnostics();
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");

    volatile auto keepModuleLinked = &qml_register_types_appclient;
    (void)keepModuleLinked;

    // Declared before the application object: the owner lock is the last thing released,
    // so an elevated copy waiting for it starts only once this process has let go.
    StartupGate gate;

    AppDebugStream() << "[Main] Starting application";
    QApplication app(argc, argv);
    installLogMessageHandler();
    AppDebugStream() << "[Main] QApplication created";
    logSession();

    const QStringList arguments = QCoreApplication::arguments();
    const QString serverName = SingleInstance::serverNameFor(QString::fromLatin1(BuildInfo::packageIdentifier));
    QString handoffName;
    // The handoff server is named after the single-instance server's path, in the same private folder.
    switch (ElevatedStart::checkArguments(arguments, SingleInstance::serverPathFor(serverName), handoffName)) {
    case ElevatedStart::ArgumentCheck::InvalidArguments:
        AppDebugStream() << "[Main] Invalid elevated instance handoff arguments";
        return 1;
    case ElevatedStart::ArgumentCheck::InvalidEndpoint:
        AppDebugStream() << "[Main] Invalid elevated instance handoff endpoint";
        return 1;
    case ElevatedStart::ArgumentCheck::NoHandoff:
    case ElevatedStart::ArgumentCheck::Handoff:
        break;
    }

    if (const std::optional<int> exitCode = gate.pass(serverName, handoffName))
        return *exitCode;
    const std::unique_ptr<QLocalServer> server = gate.takeServer();
    app.setProperty(Privilege::serverNameProperty, server->serverName());
    gate.releaseStartupLock();

    redirectStdioToLogFile();
    // The engine library is loaded only once the capture can take its output.
    setNativeLogCaptureStateSource(&nativeLogCaptureState);
    flushEncryptedLogs();

    QString proxyError;
    if (!SystemProxy::restore(proxyError))
        Logger() << "[SystemProxy]: Startup recovery pending: " << proxyError;

    AppDnsProxy::initializeApplicationProxy();
    NetworkSeams::setManagerConfigurer(&AppDnsProxy::configureApplicationManager);
    NetworkSeams::setApplicationDnsCacheClearer(&AppDnsProxy::clearApplicationDnsCache);
    SystemDns::configureOnStartup(&app);

    registerBundledFonts();
    // The tray's menus are drawn by the widgets: they keep the platform's hinting.
    QFont menuFont = QGuiApplication::font();
    menuFont.setHintingPreference(QFont::PreferDefaultHinting);
    QApplication::setFont(menuFont, "QMenu");

    const QIcon icon(QStringLiteral(":/branding/logo.svg"));
    QGuiApplication::setWindowIcon(icon);

    TrayHandler trayHandler(icon, &app);
    if (trayHandler.available())
        QGuiApplication::setQuitOnLastWindowClosed(false);

    AppDebugStream() << "[Main] Creating QML engine";
    AppDnsQmlFactory networkFactory(AppDnsProxy::applicationManagerConfigurer());
    QQmlApplicationEngine engine;
    engine.setNetworkAccessManagerFactory(&networkFactory);

    AppDebugStream() << "[Main] Creating service";
    auto *vpnService = new service(&app);
    AppDebugStream() << "[Main] Service created";
    QObject::connect(vpnService, &service::applicationExitCleanupPending, &trayHandler,
                     &TrayHandler::noticeExitCleanupPending);

    // SIGTERM, SIGINT and SIGHUP take the road of the tray's quit: the connection is torn down
    // and the system proxy put back, then the process ends, also when the teardown is not over
    // within the bound.
    TerminationSignals terminationSignals;
    bool signalExit = false;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &app, [&signalExit](int number) {
        Logger() << "[Main] Received signal " << number << "; quitting";
        if (signalExit)
            return;
        signalExit = true;
        QTimer::singleShot(kSignalExitBoundMs, qApp, [] {
            Logger() << "[Main] Teardown after a signal did not finish in time; exiting";
            QCoreApplication::exit(0);
        });
        QCoreApplication::quit();
    });

    AppDebugStream() << "[Main] Setting context properties";
    QQmlContext *context = engine.rootContext();
    context->setContextProperty(QStringLiteral("auth"), &AuthHandler::instance());
    context->setContextProperty(QStringLiteral("appConfig"), &AppConfig::instance());
    context->setContextProperty(QStringLiteral("service"), vpnService);
    context->setContextProperty(QStringLiteral("subscription"), &SubscriptionHandler::instance());
    context->setContextProperty(QStringLiteral("subscribeHandler"), &SubscribeHandler::instance());
    context->setContextProperty(QStringLiteral("store"), &StoreHandler::instance());
    context->setContextProperty(QStringLiteral("announcement"), &AnnouncementHandler::instance());
    context->setContextProperty(QStringLiteral("versionChecker"), &VersionChecker::instance());
    context->setContextProperty(QStringLiteral("subscriptionPresentation"), &SubscriptionPresentation::instance());
    context->setContextProperty(QStringLiteral("appUpdater"), new AppUpdater(vpnService, &app));
    context->setContextProperty(QStringLiteral("qrCode"), &QrCodeHandler::instance());
    context->setContextProperty(QStringLiteral("linkLauncher"), &LinkLauncher::instance());
    context->setContextProperty(QStringLiteral("trayHandler"), &trayHandler);
    const QSettings settings = appSettings();
    const QVariantMap appInfo = makeAppInfo(settings.fileName());
    context->setContextProperty(QStringLiteral("appInfo"), appInfo);
    AppDebugStream() << "[Main] Context properties set";
    // The store's checkout returns the user to the update page that the version check names.
    StoreHandler::instance().setUpdateUrlSource([] { return VersionChecker::instance().updateUrlValue(); });
    // Log uploads are sent for the signed-in account.
    setLogUploadIdentitySource([] {
        return LogUploadIdentity{AuthHandler::instance().userTelephone(), AuthHandler::instance().userEmail()};
    });

    RemoteConfig::instance().refresh();
    SubscriptionPresentation::instance().ensureLoaded();
    AuthHandler::instance().ensureRegistrationMethodsLoaded();
    if (arguments.contains(QStringLiteral("--tun-enabled")))
        armPendingTunResume(*vpnService, AuthHandler::instance(), SubscribeHandler::instance());

    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] {
            AppDebugStream() << "[Main] QML object creation failed!";
            QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);

    AppDebugStream() << "[Main] Loading QML module 'appclient'";
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral(QUMO_QML_ROOT_URL)));
    AppDebugStream() << "[Main] QML module loaded, root objects:" << engine.rootObjects().size();

    if (engine.rootObjects().isEmpty()) {
        AppDebugStream() << "[Main] No root objects created - QML failed to load";
        return -1;
    }

    QObject *root = engine.rootObjects().constFirst();
    if (root->isWindowType())
        installWindowFitting(qobject_cast<QWindow *>(root));
    installIdleHeapTrim(qobject_cast<QQuickWindow *>(root));
    installFramePacing(qobject_cast<QQuickWindow *>(root));
    QLocalServer *singleInstanceServer = server.get();
    QTimer::singleShot(0, &trayHandler, [singleInstanceServer, &trayHandler] {
        SingleInstance::wireServer(singleInstanceServer, &trayHandler, [&trayHandler] { trayHandler.requestShowWindow(); });
    });

    AppDebugStream() << "[Main] Entering event loop";
    return QApplication::exec();
}

int main(int argc, char **argv)
{
    return qMain(argc, argv);
}
