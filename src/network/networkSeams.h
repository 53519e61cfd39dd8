#pragma once

#include <QtGlobal>

#include <functional>

class QNetworkAccessManager;

// The dispatcher's links to the rest of the client and to the platform, replaceable so that
// start-up can wire in the DNS front and tests can drive time and observe the DNS hooks.
namespace NetworkSeams {

// Points a manager at the DNS front. Until one is installed managers get no proxy, which is
// what the front does itself when it is not running.
void setManagerConfigurer(std::function<void(QNetworkAccessManager *)> configurer);
void configureManager(QNetworkAccessManager *manager);

// Empties the client resolver's answer cache. Nothing to do until one is installed.
void setApplicationDnsCacheClearer(std::function<void()> clearer);
void clearApplicationDnsCache();

// Flushes the operating system's resolver cache. Linux keeps no client-side cache to flush, so
// the default does nothing; whatever is installed must never block.
void setSystemDnsFlusher(std::function<void()> flusher);
void flushSystemDnsCache();

// Wall clock in milliseconds since the Unix epoch (the route-recovery deadline).
void setClock(std::function<qint64()> clock);
qint64 currentMSecsSinceEpoch();

} // namespace NetworkSeams
