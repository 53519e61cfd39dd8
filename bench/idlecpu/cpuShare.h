#pragma once

#include <QtGlobal>

// Shares of a core that processes use, sampled from /proc while this thread's events run
// (nothing else wakes this thread while it samples).

// Percent of one core the process used over 10 s, after 3 s to settle.
double idlePercent(qint64 pid);

// The client and its baseline sampled over the same intervals, so both sides run through the
// same busy and quiet moments of the machine: medians over the rounds of each side's percent of
// a core and of their ratio (-1 where a side could not be read).
struct PairedShare
{
    double client = -1;
    double baseline = -1;
    double ratio = -1;
};
PairedShare pairedShare(qint64 clientPid, qint64 baselinePid);
