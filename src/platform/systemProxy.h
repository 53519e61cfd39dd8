#pragma once

#include <QString>

// Points the system proxy at the local mixed inbound and puts the user's settings back.
// Before anything is changed, a recovery record "SystemProxy/Recovery" with the previous and
// the owned settings is written and synced to the settings file, so a run that ends without
// restoring (a crash, a kill) is repaired by the next start's restore.
namespace SystemProxy {

// True when the system proxy now points at 127.0.0.1:port and the recovery record is saved.
// When the user's settings hold a value the record cannot give back exactly, nothing is changed
// and `refused` (when given) is set.
bool enable(QString &error, int port, bool *refused = nullptr);
// True when there was no record, or the record was dealt with and removed. Safe to call any
// number of times.
bool restore(QString &error);
// The settings file holds a recovery record (presence only).
bool hasRecoveryRecord();

} // namespace SystemProxy
