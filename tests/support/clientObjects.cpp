#include "clientObjects.h"

#include "config/appConfig.h"
#include "foundation/appSettings.h"
#include "main/appInfo.h"
#include "subscription/subscriptionPresentation.h"

#include <QIcon>
#include <QQmlContext>

void ClientObjects::makeClient()
{
    auth = std::make_unique<AuthHandler>(std::make_unique<MemoryCredentials>());
    subscriptions = ServiceFixture::makeSubscribeHandler(*auth);
    store = std::make_unique<StoreHandler>(*auth, *subscriptions);
    controller = std::make_unique<service>(*auth, *subscriptions);
    tray = std::make_unique<TrayHandler>(QIcon());

    host = std::make_unique<QuickItemHost>(QStringLiteral(QUMO_QML_IMPORT_DIR));
    QQmlContext *context = host->context();
    context->setContextProperty(QStringLiteral("auth"), auth.get());
    context->setContextProperty(QStringLiteral("appConfig"), &AppConfig::instance());
    context->setContextProperty(QStringLiteral("service"), controller.get());
    context->setContextProperty(QStringLiteral("subscribeHandler"), subscriptions.get());
    context->setContextProperty(QStringLiteral("store"), store.get());
    context->setContextProperty(QStringLiteral("subscriptionPresentation"), &SubscriptionPresentation::instance());
    context->setContextProperty(QStringLiteral("trayHandler"), tray.get());
    context->setContextProperty(QStringLiteral("appInfo"), makeAppInfo(appSettings().fileName()));
}

void ClientObjects::releaseClient()
{
    host.reset();
    controller.reset();
    store.reset();
    subscriptions.reset();
    auth.reset();
    tray.reset();
}
