// Start-up time (process start to the first painted frame of the root window) and the
// resident memory once idle, for the client and for a minimal Qt Quick window measured in
// the same run on the same X display. Run it on a display, e.g.:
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
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Waits for the first frame: the window is mapped and its centre has been painted.
double waitForFirstFrame(const X11Windows &x11, const QString &title, qint64 pid, const QElapsedTimer &clock)
{
    while (clock.elapsed() < 30000) {
        const uint32_t window = x11.findWindow(title, pid);
        if (window && x11.isViewable(window)) {
            const QRect geometry = x11.geometry(window);
            const qint64 colour = x11.pixel(window, geometry.width() / 2, geometry.height() / 2);
            if (colour > 0)
                return clock.nsecsElapsed() / 1e6;
        }
        QThread::usleep(2000);
    }
    return -1;
}

Sample measure(QProcess &process, const QString &program, const QProcessEnvironment &environment,
               const X11Windows &x11, const QString &title, int idleMs)
{
    Sample sample;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted(5000))
        return sample;
    sample.startupMs = waitForFirstFrame(x11, title, process.processId(), clock);
    QThread::msleep(idleMs);
    sample.residentMiB = residentMiB(process.processId());
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void stop(QProcess &process)
{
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
    const int rounds = requestedRounds > 0 ? requestedRounds : 5;
    const int idleMs = 3000;
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString client = QStringLiteral(QUMO_CLIENT_PATH);
    const QString minimal = binDir + QStringLiteral("/bench_minimal_window");

    X11Windows x11;
    if (!x11.connected()) {
        std::fprintf(stderr, "bench_startup needs an X display (DISPLAY)\n");
        return 2;
    }

    QTemporaryDir root;
    std::vector<double> clientStart, clientRss, minimalStart, minimalRss;
    for (int round = 0; round < rounds; ++round) {
        const ClientProfile profile(root.path(), QStringLiteral("round%1").arg(round));
        QProcessEnvironment environment = profile.environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

        QProcess baseline;
        const Sample b = measure(baseline, minimal, environment, x11, QStringLiteral("Minimal Qt Quick"), idleMs);
        stop(baseline);

        QProcess qumo;
        const Sample c = measure(qumo, client, environment, x11, QStringLiteral("Qumo VPN"), idleMs);
        stop(qumo);

        if (b.startupMs < 0 || c.startupMs < 0) {
            std::fprintf(stderr, "round %d: a window never showed its first frame\n", round);
            return 1;
        }
        minimalStart.push_back(b.startupMs);
        minimalRss.push_back(b.residentMiB);
        clientStart.push_back(c.startupMs);
        clientRss.push_back(c.residentMiB);
        std::printf("round %d: client %.1f ms %.1f MiB, minimal %.1f ms %.1f MiB\n", round, c.startupMs,
                    c.residentMiB, b.startupMs, b.residentMiB);
    }

    const double cs = median(clientStart), ms = median(minimalStart);
    const double cr = median(clientRss), mr = median(minimalRss);
    std::printf("\n%-34s %10s %10s %8s\n", "median of rounds", "client", "minimal", "ratio");
    std::printf("%-34s %10.1f %10.1f %8.2f\n", "start-up to first frame (ms)", cs, ms, cs / ms);
    std::printf("%-34s %10.1f %10.1f %8.2f\n", "resident memory once idle (MiB)", cr, mr, cr / mr);
    return 0;
}
