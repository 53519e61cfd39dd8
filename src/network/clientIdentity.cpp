#include "network/clientIdentity.h"

#include "buildInfo.h"

QString userAgent()
{
    return QStringLiteral("%1/%2 (windows)")
        .arg(QLatin1String(BuildInfo::displayName), QLatin1String(BuildInfo::version));
}

QString selectLocalIpv4Address(const QList<InterfaceAddresses> &interfaces)
{
    for (const InterfaceAddresses &iface : interfaces) {
        if (!iface.flags.testFlag(QNetworkInterface::IsUp) || !iface.flags.testFlag(QNetworkInterface::IsRunning)
            || iface.flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QHostAddress &address : iface.addresses) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol)
                return address.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

QString localIpv4Address()
{
    QList<InterfaceAddresses> interfaces;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : all) {
        InterfaceAddresses entry{iface.flags(), {}};
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry &address : entries)
            entry.addresses.append(address.ip());
        interfaces.append(entry);
    }
    return selectLocalIpv4Address(interfaces);
}
