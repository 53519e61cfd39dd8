#pragma once

#include <QHostAddress>
#include <QString>

// Binds a throw-away TCP server (no proxy) to address and port and returns the bound
// port (the system's choice for port 0), or 0 when binding fails. The port is free again
// when this returns.
quint16 listenOnPort(const QHostAddress &address, quint16 port);

// The first port of start .. start+99 (capped at 65535) that binds, else a port chosen by
// the system, else 0. Start 0 asks the system only.
quint16 findFreePort(const QHostAddress &address, quint16 start);

// A free port near `preferred` on the address; logs when it substitutes another port, and
// falls back to `preferred` when nothing binds at all.
int chooseListenPort(const QString &address, int preferred, const QString &label);

// The local mixed proxy's port, probed where the inbound will listen (all interfaces when
// LAN sharing is on).
int chooseMixedProxyPort();

// "127.0.0.1:<port>" for the engine's control interface.
QString chooseClashApiController();
