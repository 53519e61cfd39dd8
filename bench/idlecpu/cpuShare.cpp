#include "cpuShare.h"

#include <QFile>
#include <QList>
#include <QTest>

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

} // namespace

double idlePercent(qint64 pid)
{
    QTest::qWait(settleMs);
    const qint64 before = cpuTicks(pid);
    QTest::qWait(sampleMs);
    const qint64 after = cpuTicks(pid);
    if (before < 0 || after < 0)
        return -1;
    return percentOf(after - before, sampleMs);
}

PairedShare pairedShare(qint64 clientPid, qint64 baselinePid)
{
    QTest::qWait(settleMs);
    QList<double> client;
    QList<double> baseline;
    QList<double> ratios;
    for (int round = 0; round < pairedRounds; ++round) {
        const qint64 clientBefore = cpuTicks(clientPid);
        const qint64 baselineBefore = cpuTicks(baselinePid);
        QTest::qWait(pairedRoundMs);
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
