#include "config/networkAdapters.h"

namespace {
NetworkAdapterSource &adapterSource()
{
    static NetworkAdapterSource source;
    return source;
}

QList<NetworkAdapter> systemAdapters()
{
    QList<NetworkAdapter> adapters;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        NetworkAdapter adapter;
        adapter.up = iface.flags().testFlag(QNetworkInterface::IsUp);
        adapter.type = iface.type();
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries)
            adapter.addresses.append(entry.ip());
        adapters.append(adapter);
    }
    return adapters;
}
} // namespace

QList<NetworkAdapter> networkAdapters()
{
    return adapterSource() ? adapterSource()() : systemAdapters();
}

void setNetworkAdapterSource(NetworkAdapterSource source)
{
    adapterSource() = std::move(source);
}

bool hasIpv6Adapter(const QList<NetworkAdapter> &adapters)
{
    for (const NetworkAdapter &adapter : adapters) {
        const bool physical = adapter.type == QNetworkInterface::Ethernet || adapter.type == QNetworkInterface::Ppp
                              || adapter.type == QNetworkInterface::Wifi;
        if (!adapter.up || !physical)
            continue;
        for (const QHostAddress &address : adapter.addresses) {
            if (address.protocol() == QAbstractSocket::IPv6Protocol)
                return true;
        }
    }
    return false;
}
