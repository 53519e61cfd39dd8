#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace API {

// The reply of the e-mail and SMS verification-code requests.
struct SendCodeResponse
{
    struct Data
    {
        bool status = false;
        // Present only when the reply carries a non-null "code".
        std::optional<QString> code;

        friend bool operator==(const Data &, const Data &) = default;
    };

    QString msg;
    Data data;

    static SendCodeResponse fromJson(const QJsonObject &reply);

    friend bool operator==(const SendCodeResponse &, const SendCodeResponse &) = default;
};

} // namespace API
