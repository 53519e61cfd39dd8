#pragma once

#include "network/networkError.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <optional>

// What came back for one request. body holds the response only when error is absent.
class NetworkResult
{
public:
    bool ok() const { return !error.has_value(); }
    // Parses body; an unparsable body is logged and gives the null document.
    QJsonDocument json() const;

    QString requestId;
    int httpStatus = 0;
    QByteArray body;
    std::optional<NetworkError> error;
    // True when the request may have reached the server, so repeating it could duplicate it.
    bool requestSent = false;
};
