#pragma once

#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <memory>

#include "desktop/linkLauncher.h"
#include "quickItemHost.h"
#include "storeTestSupport.h"
#include "testProfile.h"

// A page of the store's module hosted with the real account, subscriptions, presentation and
// store of the store fixture, against its in-process development panel.
class StorePageHost : public StoreTestSupport::StoreFixture
{
public:
    std::unique_ptr<QuickItemHost> host;
    QQuickItem *page = nullptr;

    // Starts the panel, signs in with the sample account's subscriptions and creates `declaration`.
    bool hostPage(const QByteArray &declaration)
    {
        if (!startPanel())
            return false;
        resetStore();
        if (!signInWithSnapshot())
            return false;
        host = std::make_unique<QuickItemHost>(QStringLiteral(QUMO_QML_IMPORT_DIR));
        host->publishSettingsFile(TestProfile::root() + QStringLiteral("/config/qumo/qumo.ini"));
        QQmlContext *context = host->context();
        context->setContextProperty(QStringLiteral("auth"), auth.get());
        context->setContextProperty(QStringLiteral("subscribeHandler"), handler.get());
        context->setContextProperty(QStringLiteral("subscriptionPresentation"), presentation.get());
        context->setContextProperty(QStringLiteral("store"), store.get());
        context->setContextProperty(QStringLiteral("linkLauncher"), &LinkLauncher::instance());
        page = host->create(declaration, QSize(460, 860));
        return page != nullptr;
    }

    void releasePage()
    {
        page = nullptr;
        host.reset();
        releaseStore();
    }

    QQuickItem *item(const char *name, QQuickItem *scope = nullptr) const
    {
        return host->find(QLatin1String(name), scope);
    }
    // What lies on the window's content item, above the shell (the payment overlay).
    QQuickItem *windowItem(const char *name) const { return item(name, host->window()->contentItem()); }
    // A popup of the page (dialog, drawer): popups draw in the window's overlay, outside the
    // page's item tree.
    QObject *popup(const char *name) const { return page->findChild<QObject *>(QLatin1String(name)); }
    QQuickItem *popupItem(const char *popupName, const char *name) const
    {
        QObject *owner = popup(popupName);
        return owner ? item(name, owner->property("contentItem").value<QQuickItem *>()) : nullptr;
    }
    bool popupOpened(const char *name) const
    {
        QObject *owner = popup(name);
        return owner && owner->property("opened").toBool();
    }
};
