#pragma once

#include <QByteArray>
#include <QString>

// A sealed record line waiting for the file of its source.
struct PendingLogRecord
{
    QString source;
    QByteArray line; // ends with its line feed
};
