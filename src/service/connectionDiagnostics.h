#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// How much of the controller's selection context a connection diagnostic carries: Compact
// only when something failed, Full always.
enum class ConnectionDiagnosticDetail { Compact = 0, Full = 1 };

// The prefix of every connection diagnostic line.
inline constexpr char kConnectionDiagnosticPrefix[] = "[Service][ConnectionDiagnostic]: ";

// A counter in a diagnostic's details, as decimal text: a JSON number would lose its low digits.
inline QString decimal(quint64 value)
{
    return QString::number(value);
}

// Current UTC time, ISO 8601 with milliseconds.
QString utcNowIso();

// The engine's lifecycle state for a diagnostic: {"state", "reporting", "error" when non-empty}.
QJsonObject nativeStateSnapshot();

// One "nativeLogReferences" element: what one engine log file looked like at the end of an
// attempt; the engine's lines are matched to the attempt only by the time window.
QJsonObject nativeLogReference(const QString &path, const QString &fromUtc, const QString &toUtc);
