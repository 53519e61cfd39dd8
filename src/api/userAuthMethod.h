#pragma once

#include <QJsonArray>
#include <QString>

#include <vector>

namespace API {

// One way the account signs in ("auth_methods" of the user information).
struct UserAuthMethod
{
    QString auth_type;
    QString auth_identifier;
    bool verified = false;

    static std::vector<UserAuthMethod> listFromJson(const QJsonArray &array);

    friend bool operator==(const UserAuthMethod &, const UserAuthMethod &) = default;
};

} // namespace API
