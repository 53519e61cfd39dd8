#include "api/userDevice.h"

#include "api/jsonRead.h"

namespace API {

UserDevice UserDevice::fromJson(const QJsonObject &object)
{
    UserDevice device;
    QUMO_API_READ(device, object, id, int32);
    QUMO_API_READ(device, object, ip, text);
    QUMO_API_READ(device, object, identifier, text);
    QUMO_API_READ(device, object, user_agent, text);
    QUMO_API_READ(device, object, online, flag);
    QUMO_API_READ(device, object, enabled, flag);
    QUMO_API_READ(device, object, created_at, int64);
    QUMO_API_READ(device, object, updated_at, int64);
    return device;
}

std::vector<UserDevice> UserDevice::listFromJson(const QJsonArray &array)
{
    return JsonRead::list<UserDevice>(array);
}

} // namespace API
