#pragma once

#include "api/announcement.h"

#include <QJsonObject>
#include <QString>

#include <vector>

namespace API {

// The reply of the announcement list.
struct AnnouncementListResponse
{
    struct Data
    {
        int total = 0;
        std::vector<Announcement> announcements;

        friend bool operator==(const Data &, const Data &) = default;
    };

    QString msg;
    Data data;

    static AnnouncementListResponse fromJson(const QJsonObject &reply);

    friend bool operator==(const AnnouncementListResponse &, const AnnouncementListResponse &) = default;
};

} // namespace API
