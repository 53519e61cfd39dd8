#include "api/announcementListResponse.h"

#include "api/jsonRead.h"

namespace API {

AnnouncementListResponse AnnouncementListResponse::fromJson(const QJsonObject &reply)
{
    return JsonRead::envelope<AnnouncementListResponse>(reply, [](const QJsonObject &object) {
        Data data;
        QUMO_API_READ(data, object, total, int32);
        data.announcements = Announcement::listFromJson(object.value(QLatin1String("announcements")).toArray());
        return data;
    });
}

} // namespace API
