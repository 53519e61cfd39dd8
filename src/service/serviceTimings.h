#pragma once

#include <QList>
#include <QtGlobal>

// Waits and budgets of the connection state machine. The client uses the defaults; tests
// shorten them so that the retry schedules can be watched without waiting for minutes.
struct ServiceTimings
{
    int readinessBudgetMs = 60000;
    int selectorTimeoutCapMs = 5000;
    QList<int> readinessDelaysMs{600, 1400, 3000, 5000, 8000};
    QList<int> stopRetryDelaysMs{250, 750, 1500, 3000, 5000};
    int routeRecoveryMs = 75000;
    // How often the engine's state is read while connected (never while idle).
    int engineWatchIntervalMs = 2000;
    // How long an exit whose teardown stayed unconfirmed keeps its notice on screen.
    int exitNoticeMs = 4000;

    // The wait at index of a schedule: the last entry repeats, an empty schedule waits 0.
    static int delayAt(const QList<int> &delays, int index)
    {
        return delays.isEmpty() ? 0 : delays.at(qBound(0, index, int(delays.size()) - 1));
    }
};
