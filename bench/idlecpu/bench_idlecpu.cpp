// Idle CPU of the client's window next to a minimal Qt Quick window, sampled from /proc over
// 10 s each, on the same X display in the same run: the module's real root window with the
// real account, subscription and connection objects against the development panel, shown on
// the login page, on a section other than home, hidden to the tray, and on the home page after
// signing in. The client's side is this process; the minimal window is a process of its own.
// Run it on a display, e.g. tests/e2e/withDisplay.sh build/bench/bench_idlecpu
#include "clientObjects.h"
#include "config/appConfig.h"
#include "testProfile.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int settleMs = 3000;
constexpr int sampleMs = 10000;

// User and system time of a process so far, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold blanks; the fields after it are fixed.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

// Percent of one core the process used over the sample, with this thread's events running.
double idlePercent(qint64 pid)
{
    QTest::qWait(settleMs);
    const qint64 before = cpuTicks(pid);
    QTest::qWait(sampleMs);
    const qint64 after = cpuTicks(pid);
    if (before < 0 || after < 0)
        return -1;
    return 100.0 * double(after - before) / double(sysconf(_SC_CLK_TCK)) / (sampleMs / 1000.0);
}

double minimalWindowPercent(const QString &program)
{
    QProcess minimal;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    minimal.setProcessEnvironment(environment);
    minimal.setStandardOutputFile(QProcess::nullDevice());
    minimal.setStandardErrorFile(QProcess::nullDevice());
    minimal.start(program, {});
    if (!minimal.waitForStarted(5000))
        return -1;
    const double percent = idlePercent(minimal.processId());
    minimal.terminate();
    if (!minimal.waitForFinished(5000))
        minimal.kill();
    return percent;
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
    if (!ServiceFixture::setUp()) {
        std::fprintf(stderr, "development panel unavailable\n");
        return 1;
    }
    AppConfig::instance().setTunEnabled(false);

    ClientObjects client;
    client.makeClient();
    QuickItemHost *host = client.host.get();
    QQuickWindow *window = host->createWindow("Main {}");
    if (!window) {
        std::fprintf(stderr, "the root window did not load: %s\n", qPrintable(host->errorString()));
        return 1;
    }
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
    const double home = idlePercent(self);
    window->hide();
    const double homeHidden = idlePercent(self);
    window->show();

    const double minimal = minimalWindowPercent(QCoreApplication::applicationDirPath()
                                                + QStringLiteral("/bench_minimal_window"));

    std::printf("\n%-46s %12s\n", "idle CPU over 10 s", "% of a core");
    std::printf("%-46s %12.2f\n", "client, login page shown", login);
    std::printf("%-46s %12.2f\n", "client, settings section shown", section);
    std::printf("%-46s %12.2f\n", "client, window hidden to the tray", hidden);
    std::printf("%-46s %12.2f\n", "client, home page after sign-in (animated)", home);
    std::printf("%-46s %12.2f\n", "client, home page hidden to the tray", homeHidden);
    std::printf("%-46s %12.2f\n", "minimal Qt Quick window", minimal);

    client.releaseClient();
    ServiceFixture::resetEngineAndProxy();
    return 0;
}
