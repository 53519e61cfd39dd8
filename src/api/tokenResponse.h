#pragma once

#include <QJsonObject>
#include <QString>

namespace API {

// The reply of the sign-in and registration calls: the new session token.
struct TokenResponse
{
    struct Data
    {
        QString token;

        friend bool operator==(const Data &, const Data &) = default;
    };

    QString msg;
    Data data;

    static TokenResponse fromJson(const QJsonObject &reply);

    friend bool operator==(const TokenResponse &, const TokenResponse &) = default;
};

} // namespace API
