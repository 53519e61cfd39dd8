#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>

#include <functional>

// What the configuration builder needs to know of one network adapter.
struct NetworkAdapter
{
    bool up = false;
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    QList<QHostAddress> addresses;
};

using NetworkAdapterSource = std::function<QList<NetworkAdapter>()>;

// The adapters of this machine, or those of the source set below.
QList<NetworkAdapter> networkAdapters();

// Replaces the machine's adapter list (tests); an empty function restores it.
void setNetworkAdapterSource(NetworkAdapterSource source);

// True when an adapter that is up and of the Ethernet, PPP or Wi-Fi kind carries an IPv6
// address of any scope (a link-local one counts).
bool hasIpv6Adapter(const QList<NetworkAdapter> &adapters);
