#include "api/checkVerificationCodeResponse.h"

#include "api/jsonRead.h"

namespace API {

CheckVerificationCodeResponse CheckVerificationCodeResponse::fromJson(const QJsonObject &reply)
{
    return JsonRead::envelope<CheckVerificationCodeResponse>(reply, [](const QJsonObject &object) {
        Data data;
        QUMO_API_READ(data, object, status, flag);
        return data;
    });
}

} // namespace API
