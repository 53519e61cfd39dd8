#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>

// Values of the identity headers of the account requests ("User-Agent",
// "X-Original-Forwarded-For"). Computed afresh on every call.

// "Qumo VPN/1.6.2 (windows)": the platform word is the one the panel has always been sent.
QString userAgent();

// The first IPv4 address of the first interface that is up, running and not loopback, in the
// order the operating system lists them; "127.0.0.1" when there is none.
QString localIpv4Address();

// One interface as the selection sees it, so the rule can be checked on any list.
struct InterfaceAddresses
{
    QNetworkInterface::InterfaceFlags flags;
    QList<QHostAddress> addresses;
};
QString selectLocalIpv4Address(const QList<InterfaceAddresses> &interfaces);
