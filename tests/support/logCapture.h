#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Reads back what this process logged after the capture was made, by opening the sealed
// records of the application log with a key pair generated for the test run (linking this
// file installs it as QUMO_LOG_PUBLIC_KEY before main runs).
class LogCapture
{
public:
    LogCapture();

    // Every message logged since construction, in order.
    QStringList messages() const;
    // The JSON objects that follow the tag in those messages.
    QList<QJsonObject> diagnostics(const QString &tag) const;

private:
    qint64 m_offset = 0;
};
