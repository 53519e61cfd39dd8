// Idle CPU of the client's window next to a minimal Qt Quick window, sampled from /proc over
// 10 s each, on the same X display in the same run: the module's real root window with the
// real account, subscription and connection objects against the development panel, shown on
// the login page (as it opens, while its cursor blinks, and after), on a section other than
// home and hidden to the tray. Its animated screens (the home page after signing in, idle and
// connected, the loading overlay over it and the update dialog while its download waits for
// the first byte) are sampled over the same intervals as an animated baseline beside it: a
// window of the same size animating one 252 px disc's opacity and scale. The client's side is
// this process; the minimal and the baseline windows are processes of their own. The whole
// client (build/bin/qumo in a fresh profile, with its log capture threads and everything its
// start-up sets going) is sampled on its login page as well.
// Run it on a display, e.g. tests/e2e/withDisplay.sh build/bench/bench_idlecpu
#include "clientObjects.h"
#include "clientProcess.h"
#include "config/appConfig.h"
#include "cpuShare.h"
#include "main/framePacing.h"
#include "testProfile.h"
#include "waitingDownload.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>

namespace {

// A window of another process beside the client's on the same display; gone with the object.
class WindowProcess
{
public:
    bool start(const QString &program, const QStringList &arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(program, arguments);
        return m_process.waitForStarted(5000);
    }
    qint64 pid() const { return m_process.processId(); }
    ~WindowProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

private:
    QProcess m_process;
};

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

QString benchProgram(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// build/bin/qumo on its own profile, sampled once its login page's cursor has stopped blinking.
double wholeClientPercent()
{
    QTemporaryDir root;
    const ClientProfile profile(root.path(), QStringLiteral("idle"));
    ClientProcess client(profile);
    client.start();
    if (!client.waitUntilServing())
        return -1;
    QTest::qWait(12000);
    return idlePercent(client.pid());
}

double minimalWindowPercent()
{
    WindowProcess minimal;
    return minimal.start(benchProgram("bench_minimal_window")) ? idlePercent(minimal.pid()) : -1;
}

// The client's window sampled next to the animated baseline: a window of the same size beside it.
PairedShare besideBaseline(const QQuickWindow *window)
{
    const QRect frame = window->frameGeometry();
    WindowProcess baseline;
    const QStringList geometry = {QString::number(window->width()), QString::number(window->height()),
                                  QString::number(frame.right() + 24), QString::number(frame.top())};
    if (!baseline.start(benchProgram("bench_animated_window"), geometry))
        return {};
    return pairedShare(QCoreApplication::applicationPid(), baseline.pid());
}

void printPaired(const char *what, const PairedShare &share)
{
    std::printf("%-46s %12.2f %12.2f %8.2fx\n", what, share.client, share.baseline, share.ratio);
}

} // namespace

int main(int argc, char **argv)
{
    TestProfile::isolate();
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QApplication app(argc, argv);
    TestProfile::useApplicationNames();
    if (qEnvironmentVariableIsEmpty("QUMO_SOURCE_DIR"))
        qputenv("QUMO_SOURCE_DIR", QUMO_BENCH_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("QUMO_BUILD_DIR"))
        qputenv("QUMO_BUILD_DIR", QUMO_BENCH_BUILD_DIR);
    if (!ServiceFixture::setUp()) {
        std::fprintf(stderr, "development panel unavailable\n");
        return 1;
    }
    AppConfig::instance().setTunEnabled(false);

    ClientObjects client;
    client.makeClient();
    QuickItemHost *host = client.host.get();
    WaitingDownload download;
    host->context()->setContextProperty(QStringLiteral("appUpdater"), &download);
    QQuickWindow *window = host->createWindow("Main {}");
    if (!window) {
        std::fprintf(stderr, "the root window did not load: %s\n", qPrintable(host->errorString()));
        return 1;
    }
    installFramePacing(window); // as the client does with its window
    // The shell is loaded once the window's first frame is on screen.
    QQuickItem *shell = nullptr;
    const auto loginShown = [&] {
        shell = shell ? shell : host->find(QStringLiteral("mainContent"));
        return shell && shell->property("authPage").toString() == QLatin1String("login");
    };
    const qint64 self = QCoreApplication::applicationPid();
    const auto failed = [](const char *what) {
        std::fprintf(stderr, "%s\n", what);
        return 1;
    };

    if (!QTest::qWaitFor(loginShown, 15000))
        return failed("the login page did not show");
    // The page opens with the focus in its first field, whose cursor blinks for some seconds
    // and then holds still until the next input.
    const double loginBlinking = idlePercent(self);
    const double login = idlePercent(self);

    // Settings: a section a signed-out user reaches from the menu.
    QMetaObject::invokeMethod(shell, "clearAuthPage");
    shell->setProperty("currentSection", 4);
    const double section = idlePercent(self);

    window->hide(); // what closing to the tray does
    const double hidden = idlePercent(self);
    window->show();

    QMetaObject::invokeMethod(shell, "showLoginPage");
    QQuickItem *loginView = host->find(QStringLiteral("loginViewSlot"));
    host->typeInto(host->find(QStringLiteral("emailField"), loginView), QStringLiteral("demo@example.com"), "email");
    host->typeInto(host->find(QStringLiteral("passwordField"), loginView), QStringLiteral("demo-password"), "password");
    host->click(host->find(QStringLiteral("loginButton"), loginView), "loginButton");
    const SubscribeHandler &subscriptions = *client.subscriptions;
    const auto signedIn = [&] {
        return client.auth->isLoggedIn() && subscriptions.hasFetchedNodes() && !subscriptions.isLoading();
    };
    if (!QTest::qWaitFor(signedIn, 15000))
        return failed("signing in did not finish");
    const PairedShare home = besideBaseline(window);
    window->hide();
    const double homeHidden = idlePercent(self);
    window->show();

    QQuickItem *page = host->find(QStringLiteral("subscriptionsPage"));
    if (!page)
        return failed("the home page is not there");
    // A first list that is long on its way.
    page->setProperty("pendingInitialSubscriptionLoad", true);
    const PairedShare loading = besideBaseline(window);
    page->setProperty("pendingInitialSubscriptionLoad", false);

    QObject *updateDialog = window->findChild<QObject *>(QStringLiteral("appUpdateDialog"));
    if (!updateDialog)
        return failed("the update dialog is not there");
    QMetaObject::invokeMethod(updateDialog, "showUpdate");
    const PairedShare updating = besideBaseline(window);
    QMetaObject::invokeMethod(updateDialog, "close");

    const auto connected = [&] {
        return client.controller->isConnectedState() && !client.controller->connectionTransitionActive();
    };
    host->click(host->find(QStringLiteral("powerMouseArea")), "powerMouseArea");
    if (!QTest::qWaitFor(connected, 20000))
        return failed("connecting did not finish");
    const PairedShare homeConnected = besideBaseline(window);
    host->click(host->find(QStringLiteral("powerMouseArea")), "powerMouseArea");
    if (!QTest::qWaitFor([&] { return !client.controller->isConnectedState() && !client.controller->connectionTransitionActive(); },
                         20000))
        return failed("disconnecting did not finish");

    const double wholeClient = wholeClientPercent();
    const double minimal = minimalWindowPercent();

    std::printf("\n%-46s %12s\n", "idle CPU over 10 s", "% of a core");
    std::printf("%-46s %12.2f\n", "client, login page opened, cursor blinking", loginBlinking);
    std::printf("%-46s %12.2f\n", "client, login page shown", login);
    std::printf("%-46s %12.2f\n", "client, settings section shown", section);
    std::printf("%-46s %12.2f\n", "client, window hidden to the tray", hidden);
    std::printf("%-46s %12.2f\n", "client, home page hidden to the tray", homeHidden);
    std::printf("%-46s %12.2f\n", "whole client (bin/qumo), login page shown", wholeClient);
    std::printf("%-46s %12.2f\n", "minimal Qt Quick window", minimal);
    std::printf("\n%-46s %12s %12s %9s\n", "animated, medians of 4 s rounds", "client %", "baseline %", "ratio");
    printPaired("client, home page after sign-in (idle)", home);
    printPaired("client, home page connected", homeConnected);
    printPaired("client, loading overlay over the home page", loading);
    printPaired("client, update dialog, download waiting", updating);
    std::printf("(baseline: a window of the client's size animating one 252 px disc; load average %s)\n",
                qPrintable(loadAverage()));

    client.releaseClient();
    ServiceFixture::resetEngineAndProxy();
    return 0;
}
