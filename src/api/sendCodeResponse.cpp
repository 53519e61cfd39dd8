#include "api/sendCodeResponse.h"

#include "api/jsonRead.h"

namespace API {

SendCodeResponse SendCodeResponse::fromJson(const QJsonObject &reply)
{
    return JsonRead::envelope<SendCodeResponse>(reply, [](const QJsonObject &object) {
        Data data;
        QUMO_API_READ(data, object, status, flag);
        QUMO_API_READ_OPTIONAL(data, object, code, text);
        return data;
    });
}

} // namespace API
