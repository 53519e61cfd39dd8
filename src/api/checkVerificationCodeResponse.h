#pragma once

#include <QJsonObject>
#include <QString>

namespace API {

// The reply of a verification-code check.
struct CheckVerificationCodeResponse
{
    struct Data
    {
        bool status = false;

        friend bool operator==(const Data &, const Data &) = default;
    };

    QString msg;
    Data data;

    static CheckVerificationCodeResponse fromJson(const QJsonObject &reply);

    friend bool operator==(const CheckVerificationCodeResponse &, const CheckVerificationCodeResponse &) = default;
};

} // namespace API
