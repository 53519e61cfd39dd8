#pragma once

#include "desktop/trayHandler.h"
#include "quickItemHost.h"
#include "serviceFixture.h"
#include "zezova/storeHandler.h"

#include <memory>

// The module's context objects as the client makes them, for runs of its real window against the
// development panel of ServiceFixture: a signed-out account whose credentials stay in memory, its
// subscriptions and store, the connection controller and a tray without an icon, published on a
// QuickItemHost that imports the built module as "auth", "appConfig", "service",
// "subscribeHandler", "store", "subscriptionPresentation", "trayHandler" and "appInfo". A suite publishes
// any further object on host->context() before it creates the window.
class ClientObjects
{
public:
    std::unique_ptr<AuthHandler> auth;
    std::unique_ptr<SubscribeHandler> subscriptions;
    std::unique_ptr<StoreHandler> store;
    std::unique_ptr<service> controller;
    std::unique_ptr<TrayHandler> tray;
    std::unique_ptr<QuickItemHost> host;

    // Makes the objects and the host; ServiceFixture::setUp() has run.
    void makeClient();
    // Drops the host (unless gone already), then the controller, the store, the subscriptions, the
    // account and the tray.
    void releaseClient();
};
