#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace API {

// One node (route) of a user subscription, as the backend describes it.
struct SubscribeNode
{
    int id = 0;
    QString name;
    QString uuid;
    QString protocol;
    int port = 0;
    QString address;
    QStringList tags;
    QString country;
    QString city;
    qint64 created_at = 0;

    static SubscribeNode fromJson(const QJsonObject &object);
    static std::vector<SubscribeNode> listFromJson(const QJsonArray &array);

    friend bool operator==(const SubscribeNode &, const SubscribeNode &) = default;
};

} // namespace API
