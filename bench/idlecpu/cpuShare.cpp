#include "cpuShare.h"

#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QTimer>

#include <algorithm>
#include <unistd.h>

namespace {

constexpr int settleMs = 3000;
constexpr int sampleMs = 10000;
constexpr int pairedRounds = 5;
constexpr int pairedRoundMs = 4000;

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

double percentOf(qint64 ticks, int milliseconds)
{
    return 100.0 * double(ticks) / double(sysconf(_SC_CLK_TCK)) / (milliseconds / 1000.0);
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

// Runs this thread's events for the time without waking up in between: the client measured
// in this process must not pay for the measuring (QTest::qWait looks for events every 10 ms).
void waitQuietly(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

double idlePercent(qint64 pid)
{
    waitQuietly(settleMs);
    const qint64 before = cpuTicks(pid);
    waitQuietly(sampleMs);
    const qint64 after = cpuTicks(pid);
    if (before < 0 || after < 0)
        return -1;
    return percentOf(after - before, sampleMs);
}

PairedShare pairedShare(qint64 clientPid, qint64 baselinePid)
{
    waitQuietly(settleMs);
    QList<double> client;
    QList<double> baseline;
    QList<double> ratios;
    for (int round = 0; round < pairedRounds; ++round) {
        const qint64 clientBefore = cpuTicks(clientPid);
        const qint64 baselineBefore = cpuTicks(baselinePid);
        waitQuietly(pairedRoundMs);
        const qint64 clientAfter = cpuTicks(clientPid);
        const qint64 baselineAfter = cpuTicks(baselinePid);
        if (clientBefore < 0 || baselineBefore < 0 || clientAfter < 0 || baselineAfter < 0)
            return {};
        client << percentOf(clientAfter - clientBefore, pairedRoundMs);
        baseline << percentOf(baselineAfter - baselineBefore, pairedRoundMs);
        if (baseline.last() > 0)
            ratios << client.last() / baseline.last();
    }
    return {median(client), median(baseline), median(ratios)};
}
