#include "api/userAuthMethod.h"

#include "api/jsonRead.h"

namespace API {

std::vector<UserAuthMethod> UserAuthMethod::listFromJson(const QJsonArray &array)
{
    return JsonRead::list<UserAuthMethod>(array, [](const QJsonObject &object) {
        UserAuthMethod method;
        QUMO_API_READ(method, object, auth_type, text);
        QUMO_API_READ(method, object, auth_identifier, text);
        QUMO_API_READ(method, object, verified, flag);
        return method;
    });
}

} // namespace API
