#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace API {

// One device registered to the account ("user_devices" of the user information).
struct UserDevice
{
    int id = 0;
    QString ip;
    QString identifier;
    QString user_agent;
    bool online = false;
    bool enabled = false;
    qint64 created_at = 0;
    qint64 updated_at = 0;

    static UserDevice fromJson(const QJsonObject &object);
    static std::vector<UserDevice> listFromJson(const QJsonArray &array);

    friend bool operator==(const UserDevice &, const UserDevice &) = default;
};

} // namespace API
