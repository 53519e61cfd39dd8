#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The network environment at the moment a connection attempt failed: which local addresses
// overlap the TUN range, which default routes exist and which process listens on the
// engine's control-interface port. Read from the kernel's tables (getifaddrs, /proc/net and
// /proc/<pid>) on one global-thread-pool task at a time; logged as two lines
// "[Service][WindowsEnvironment]: " + compact JSON, the request and the collected data.

inline constexpr char kEnvironmentSnapshotPrefix[] = "[Service][WindowsEnvironment]: ";

// Called on the GUI thread for a failed attempt; a request while one runs is logged and dropped.
void scheduleEnvironmentSnapshot(const QString &attemptGeneration, quint16 controllerPort,
                                 const QStringList &expectedTunAddresses);

// Where the collection reads from and how long it may take; tests point it at prepared tables.
struct EnvironmentSources
{
    QString procRoot = QStringLiteral("/proc");
    QString sysClassNet = QStringLiteral("/sys/class/net");
    int budgetMs = 1500;
};

// The worker body: the request object plus what was collected (without writing it).
QJsonObject collectEnvironmentSnapshot(QJsonObject request, quint16 controllerPort,
                                       const QStringList &expectedTunAddresses,
                                       const EnvironmentSources &sources = EnvironmentSources());

// {"scope": "unavailable"} for a null address, else "local" or "nonlocal" and "address".
QJsonObject addressScope(QHostAddress address);
// {"pid", "isCurrentProcess"} plus "process" (the executable's name) or "queryError".
QJsonObject describeProcess(qint64 pid, const QString &procRoot = QStringLiteral("/proc"));
void writeSnapshot(const QJsonObject &snapshot);
// True while a snapshot is queued or being collected.
bool environmentSnapshotInFlight();
