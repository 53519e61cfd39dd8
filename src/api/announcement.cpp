#include "api/announcement.h"

#include "api/jsonRead.h"

namespace API {

Announcement Announcement::fromJson(const QJsonObject &object)
{
    Announcement announcement;
    QUMO_API_READ(announcement, object, id, int32);
    QUMO_API_READ(announcement, object, title, text);
    QUMO_API_READ(announcement, object, content, text);
    QUMO_API_READ(announcement, object, show, flag);
    QUMO_API_READ(announcement, object, pinned, flag);
    QUMO_API_READ(announcement, object, popup, flag);
    QUMO_API_READ(announcement, object, created_at, int64);
    QUMO_API_READ(announcement, object, updated_at, int64);
    return announcement;
}

std::vector<Announcement> Announcement::listFromJson(const QJsonArray &array)
{
    return JsonRead::list<Announcement>(array);
}

} // namespace API
