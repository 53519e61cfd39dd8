#include "dns/appDnsQmlFactory.h"

#include <QNetworkAccessManager>

AppDnsQmlFactory::AppDnsQmlFactory(Configurer configurer)
    : m_configurer(std::move(configurer))
{
}

QNetworkAccessManager *AppDnsQmlFactory::create(QObject *parent)
{
    auto *manager = new QNetworkAccessManager(parent);
    if (m_configurer)
        m_configurer(manager);
    return manager;
}
