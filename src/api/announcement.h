#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace API {

// One entry of the panel's announcement list.
struct Announcement
{
    int id = 0;
    QString title;
    QString content;
    bool show = false;
    bool pinned = false;
    bool popup = false;
    qint64 created_at = 0;
    qint64 updated_at = 0;

    static Announcement fromJson(const QJsonObject &object);
    static std::vector<Announcement> listFromJson(const QJsonArray &array);

    friend bool operator==(const Announcement &, const Announcement &) = default;
};

} // namespace API
