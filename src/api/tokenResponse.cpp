#include "api/tokenResponse.h"

#include "api/jsonRead.h"

namespace API {

TokenResponse TokenResponse::fromJson(const QJsonObject &reply)
{
    return JsonRead::envelope<TokenResponse>(reply, [](const QJsonObject &object) {
        Data data;
        QUMO_API_READ(data, object, token, text);
        return data;
    });
}

} // namespace API
