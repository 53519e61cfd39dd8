#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// One answer of the development panel: "drop" closes the connection without answering;
// "contentLength" (when not negative) is announced instead of the body's length.
struct PanelResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;
    bool drop = false;
    qint64 contentLength = -1;
};
