#include "pendingTunResume.h"

#include "service/service.h"
#include "zezova/authHandler.h"
#include "zezova/subscribeHandler.h"

#include <memory>

void armPendingTunResume(service &controller, AuthHandler &auth, SubscribeHandler &subscribe)
{
    auto done = std::make_shared<bool>(false);
    const auto handler = [done, &controller, &auth, &subscribe] {
        if (*done || auth.isInitializing())
            return;
        if (!auth.isLoggedIn()) {
            *done = true;
            controller.clearPendingConnection();
            return;
        }
        if (!subscribe.hasFetchedNodes())
            return;
        *done = true;
        controller.setTunEnabled(true);
        if (controller.isTunEnabled())
            controller.resumePendingConnection();
        else
            controller.clearPendingConnection();
    };
    QObject::connect(&auth, &AuthHandler::isInitializingChanged, &controller, handler, Qt::QueuedConnection);
    QObject::connect(&auth, &AuthHandler::isLoggedInChanged, &controller, handler, Qt::QueuedConnection);
    QObject::connect(&subscribe, &SubscribeHandler::nodesFetched, &controller, handler, Qt::QueuedConnection);
}
