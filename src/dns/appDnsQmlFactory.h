#pragma once

#include <QQmlNetworkAccessManagerFactory>

#include <functional>

// Gives the QML engine managers that go through the DNS front.
class AppDnsQmlFactory : public QQmlNetworkAccessManagerFactory
{
public:
    using Configurer = std::function<void(QNetworkAccessManager *)>;

    explicit AppDnsQmlFactory(Configurer configurer);

    // Called by the engine, possibly from its worker threads.
    QNetworkAccessManager *create(QObject *parent) override;

private:
    Configurer m_configurer;
};
