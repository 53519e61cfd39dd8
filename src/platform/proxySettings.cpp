#include "platform/proxySettings.h"

#include <QSet>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {
// Loopback in the forms GNOME's ignore-hosts understands.
const char kLoopbackBypass[] = "localhost;127.0.0.0/8;::1";

// The previous entries in their order, then the loopback entries, each host once (host names
// compare without case and surrounding blanks) and without empty entries: GNOME's default list
// already holds the loopback entries.
QString bypassWithLoopback(const QString &previous)
{
    QStringList entries;
    QSet<QString> seen;
    for (const QString &entry : (previous + QLatin1Char(';') + QLatin1String(kLoopbackBypass)).split(QLatin1Char(';'))) {
        const QString key = entry.trimmed().toLower();
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        entries.append(entry);
    }
    return entries.join(QLatin1Char(';'));
}
} // namespace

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

ProxySettings ProxySettings::owned(const ProxySettings &previous, int port)
{
    ProxySettings o;
    o.flags = Direct | Manual;
    o.server = QStringLiteral("http=127.0.0.1:%1;https=127.0.0.1:%1;socks=127.0.0.1:%1").arg(port);
    o.bypass = bypassWithLoopback(previous.bypass);
    o.pac = previous.pac;
    return o;
}
