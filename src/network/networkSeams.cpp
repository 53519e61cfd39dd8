#include "network/networkSeams.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

namespace {

struct Seams
{
    std::function<void(QNetworkAccessManager *)> configurer;
    std::function<void()> dnsCacheClearer;
    std::function<void()> systemDnsFlusher;
    std::function<qint64()> clock;
};

Seams &seams()
{
    static Seams instance;
    return instance;
}

} // namespace

namespace NetworkSeams {

void setManagerConfigurer(std::function<void(QNetworkAccessManager *)> configurer)
{
    seams().configurer = std::move(configurer);
}

void configureManager(QNetworkAccessManager *manager)
{
    if (seams().configurer)
        seams().configurer(manager);
    else
        manager->setProxy(QNetworkProxy::NoProxy);
}

void setApplicationDnsCacheClearer(std::function<void()> clearer)
{
    seams().dnsCacheClearer = std::move(clearer);
}

void clearApplicationDnsCache()
{
    if (seams().dnsCacheClearer)
        seams().dnsCacheClearer();
}

void setSystemDnsFlusher(std::function<void()> flusher)
{
    seams().systemDnsFlusher = std::move(flusher);
}

void flushSystemDnsCache()
{
    if (seams().systemDnsFlusher)
        seams().systemDnsFlusher();
}

void setClock(std::function<qint64()> clock)
{
    seams().clock = std::move(clock);
}

qint64 currentMSecsSinceEpoch()
{
    return seams().clock ? seams().clock() : QDateTime::currentMSecsSinceEpoch();
}

} // namespace NetworkSeams
