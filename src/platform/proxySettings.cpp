#include "platform/proxySettings.h"

#include <cmath>
#include <limits>

QJsonObject ProxySettings::toJson() const
{
    return QJsonObject{{QStringLiteral("flags"), flags},
                       {QStringLiteral("server"), server},
                       {QStringLiteral("bypass"), bypass},
                       {QStringLiteral("pac"), pac}};
}

bool ProxySettings::fromJson(const QJsonObject &object, ProxySettings &out)
{
    const QJsonValue flagsValue = object.value(QStringLiteral("flags"));
    if (!flagsValue.isDouble())
        return false;
    const double flagsNumber = flagsValue.toDouble();
    if (flagsNumber < 0 || flagsNumber > std::numeric_limits<qint32>::max() || std::floor(flagsNumber) != flagsNumber)
        return false;
    const QJsonValue serverValue = object.value(QStringLiteral("server"));
    const QJsonValue bypassValue = object.value(QStringLiteral("bypass"));
    const QJsonValue pacValue = object.value(QStringLiteral("pac"));
    if (!serverValue.isString() || !bypassValue.isString() || !pacValue.isString())
        return false;
    out.flags = int(flagsNumber);
    out.server = serverValue.toString();
    out.bypass = bypassValue.toString();
    out.pac = pacValue.toString();
    return true;
}
