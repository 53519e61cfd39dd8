// Start-up time (process start to the first painted frame of the root window) and the
// resident memory once idle, for the client (on the login page, and on the home page after
// signing in against the development panel) and for a minimal Qt Quick window measured in
// the same run on the same X display. Signing in is typed as a person would: two Tabs to the
// email field, the sample account, Return. Run it on a display, e.g.:
//   tests/e2e/withDisplay.sh build/bench/bench_startup
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "clientProcess.h"
#include "x11Windows.h"

namespace {
// A value of -1 stands for a figure that could not be taken; main tests the start-up time for it
// before using a round.
struct Sample
{
    double startupMs = -1;
    double residentMiB = -1;
};

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The kernel gives the value in kB after a run of blanks: "VmRSS:   20480 kB" is trimmed to
    // "20480 kB", and its first word divided by 1024 gives 20 MiB.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Waits for the first frame: the window is mapped and its centre has been painted.
double waitForFirstFrame(const X11Windows &x11, const QString &title, qint64 pid, const QElapsedTimer &clock)
{
    // Gives up after 30 seconds and returns -1. The 2 ms sleep between tries limits how finely the
    // start-up time is resolved.
    while (clock.elapsed() < 30000) {
        const uint32_t window = x11.findWindow(title, pid);
        if (window && x11.isViewable(window)) {
            const QRect geometry = x11.geometry(window);
            const qint64 colour = x11.pixel(window, geometry.width() / 2, geometry.height() / 2);
            // A centre pixel of 0 counts as not painted yet, so a window with a black centre would
            // run into the timeout. The minimal window avoids this with its blue background.
            if (colour > 0)
                return clock.nsecsElapsed() / 1e6;
        }
        QThread::usleep(2000);
    }
    return -1;
}

// Leaves the process running on return, because signedInResidentMiB goes on to type into it; the
// caller ends it with stop.
Sample measure(QProcess &process, const QString &program, const QProcessEnvironment &environment,
               const X11Windows &x11, const QString &title, int idleMs)
{
    Sample sample;
    process.setProcessEnvironment(environment);
    // No event loop runs during the sleeps here, so nothing would drain an output pipe, and a
    // talkative program could block once it was full.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    // Started before the launch, so creating the process and loading the program count as start-up
    // time.
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted(5000))
        return sample;
    sample.startupMs = waitForFirstFrame(x11, title, process.processId(), clock);
    // Memory is read only after this pause, when the work that follows the first frame has had
    // time to finish.
    QThread::msleep(idleMs);
    sample.residentMiB = residentMiB(process.processId());
    return sample;
}

// The development panel with the sample scenario on a throw-away CA; its port, or 0.
QString startPanel(QProcess &panel, const QString &work)
{
    // The panel's port comes back as text. An empty string means that the CA script failed, the
    // panel did not start or no port appeared in time.
    const QString source = QStringLiteral(QUMO_SOURCE_DIR);
    if (QProcess::execute(QStringLiteral("sh"), {source + QStringLiteral("/tests/fixtures/devpanel/make-test-ca.sh"),
                                                 work + QStringLiteral("/ca")})
        != 0)
        return {};
    panel.setStandardOutputFile(QProcess::nullDevice());
    panel.setStandardErrorFile(QProcess::nullDevice());
    panel.start(QStringLiteral(QUMO_DEVPANEL_PATH),
                {QStringLiteral("--scenario"), source + QStringLiteral("/tests/fixtures/devpanel/sample.json"),
                 QStringLiteral("--cert"), work + QStringLiteral("/ca/server.pem"), QStringLiteral("--key"),
                 work + QStringLiteral("/ca/server.key"), QStringLiteral("--port-file"), work + QStringLiteral("/port")});
    if (!panel.waitForStarted(5000))
        return {};
    QFile portFile(work + QStringLiteral("/port"));
    // Up to 100 tries with 100 ms between them give the panel about ten seconds to write its port.
    for (int i = 0; i < 100 && panel.state() == QProcess::Running; ++i) {
        if (portFile.open(QIODevice::ReadOnly)) {
            const QString port = QString::fromLatin1(portFile.readAll().trimmed());
            portFile.close();
            // The file can exist before the port is in it, so an empty read means another try.
            if (!port.isEmpty())
                return port;
        }
        QThread::msleep(100);
    }
    return {};
}

void xdotool(const QStringList &arguments)
{
    QProcess::execute(QStringLiteral("xdotool"), arguments);
    // Gives the window time to handle the input before the next call; the sign-in relies on focus
    // having moved by then.
    QThread::msleep(200);
}

// Signs in from the login page with the keyboard, then lets the home page settle.
double signedInResidentMiB(QProcess &process, const QString &program, const QProcessEnvironment &environment,
                           const X11Windows &x11, int idleMs)
{
    // The two-second idle time lets the login page settle before the first key arrives.
    const Sample start = measure(process, program, environment, x11, QStringLiteral("Qumo VPN"), 2000);
    if (start.startupMs < 0)
        return -1;
    // measure returns only figures, so the window is looked up again, by the process id as well as
    // the title.
    const QString window = QString::number(x11.findWindow(QStringLiteral("Qumo VPN"), process.processId()));
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    for (int tab = 0; tab < 2; ++tab)
        xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("Tab")});
    xdotool({QStringLiteral("type"), QStringLiteral("--window"), window, QStringLiteral("demo@example.com")});
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("Tab")});
    xdotool({QStringLiteral("type"), QStringLiteral("--window"), window, QStringLiteral("demo-password")});
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("Return")});
    // With main's 3000 ms this waits six seconds, enough to cover the sign-in requests as well as
    // the idle time. Nothing here checks that the home page was reached.
    QThread::msleep(idleMs + 3000);
    return residentMiB(process.processId());
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: 10, 20, 30, 40 gives 30. An empty list gives -1.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void stop(QProcess &process)
{
    // Asks the process to quit first and kills it after five seconds, so that it is gone before
    // the next measurement starts.
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int requestedRounds = qEnvironmentVariableIntValue("QUMO_BENCH_ROUNDS");
    // An unset, non-numeric, zero or negative QUMO_BENCH_ROUNDS falls back to five rounds.
    const int rounds = requestedRounds > 0 ? requestedRounds : 5;
    const int idleMs = 3000;
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString client = QStringLiteral(QUMO_CLIENT_PATH);
    const QString minimal = binDir + QStringLiteral("/bench_minimal_window");

    X11Windows x11;
    if (!x11.connected()) {
        std::fprintf(stderr, "bench_startup needs an X display (DISPLAY)\n");
        // Exit code 2 means that the display or the panel was missing; a round that failed to
        // measure ends with 1.
        return 2;
    }

    // Declared before the panel, so on an early return the panel's QProcess is destroyed, and its
    // process killed, before the directory with its certificates is removed.
    QTemporaryDir root;
    QProcess panel;
    const QString panelPort = startPanel(panel, root.path());
    if (panelPort.isEmpty()) {
        std::fprintf(stderr, "the development panel did not start\n");
        return 2;
    }
    std::vector<double> clientStart, clientRss, minimalStart, minimalRss, homeRss;
    for (int round = 0; round < rounds; ++round) {
        // Each round uses a new profile name, so a client does not start on what an earlier round
        // left behind.
        const ClientProfile profile(root.path(), QStringLiteral("round%1").arg(round));
        QProcessEnvironment environment = profile.environment();
        // The windows are found and read through X11, so Qt must not pick another platform such as
        // Wayland.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

        // Baseline and client run one after the other within each round, in the same environment,
        // so slow spells of the machine tend to affect both.
        QProcess baseline;
        const Sample b = measure(baseline, minimal, environment, x11, QStringLiteral("Minimal Qt Quick"), idleMs);
        stop(baseline);

        QProcess qumo;
        const Sample c = measure(qumo, client, environment, x11, QStringLiteral("Qumo VPN"), idleMs);
        stop(qumo);

        // The sign-in gets its own profile and leaves the login-page one alone. Only this run is
        // pointed at the local panel and its throw-away CA.
        const ClientProfile signedIn(root.path(), QStringLiteral("signedin%1").arg(round));
        QProcessEnvironment panelEnvironment = signedIn.environment();
        panelEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        panelEnvironment.insert(QStringLiteral("QUMO_CONFIG_DOMAINS"), QStringLiteral("127.0.0.1:") + panelPort);
        panelEnvironment.insert(QStringLiteral("QUMO_CA_CERTS"), root.path() + QStringLiteral("/ca/ca.pem"));
        QProcess home;
        const double h = signedInResidentMiB(home, client, panelEnvironment, x11, idleMs);
        stop(home);

        // Checked before anything is stored, so the five lists keep the same length; one failed
        // start ends the whole benchmark.
        if (b.startupMs < 0 || c.startupMs < 0 || h < 0) {
            std::fprintf(stderr, "round %d: a window never showed its first frame\n", round);
            return 1;
        }
        minimalStart.push_back(b.startupMs);
        minimalRss.push_back(b.residentMiB);
        clientStart.push_back(c.startupMs);
        clientRss.push_back(c.residentMiB);
        homeRss.push_back(h);
        std::printf("round %d: client %.1f ms %.1f MiB (home after sign-in %.1f MiB), minimal %.1f ms %.1f MiB\n",
                    round, c.startupMs, c.residentMiB, h, b.startupMs, b.residentMiB);
    }

    // The ratios divide client by minimal: 300 ms against 150 ms prints 2.00.
    const double cs = median(clientStart), ms = median(minimalStart);
    const double cr = median(clientRss), mr = median(minimalRss);
    std::printf("\n%-34s %10s %10s %8s\n", "median of rounds", "client", "minimal", "ratio");
    std::printf("%-34s %10.1f %10.1f %8.2f\n", "start-up to first frame (ms)", cs, ms, cs / ms);
    std::printf("%-34s %10.1f %10.1f %8.2f\n", "resident memory once idle (MiB)", cr, mr, cr / mr);
    const double hr = median(homeRss);
    // The home page is compared with the same minimal window median as the login page, since the
    // baseline has no signed-in state.
    std::printf("%-34s %10.1f %10.1f %8.2f\n", "  on the home page after sign-in", hr, mr, hr / mr);
    panel.terminate();
    panel.waitForFinished(5000);
    return 0;
}
