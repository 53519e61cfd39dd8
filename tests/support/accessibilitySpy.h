#pragma once

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

// Turns the platform's accessibility on with `spy` where its AT-SPI bridge would receive the
// events. Install it before the module loads: the module's own handler then goes in front of
// it and hands it what the bridge would be sent. False where the platform has none.
// (Tests that include it link Qt6::GuiPrivate.)
inline bool startAccessibilityWith(QAccessible::UpdateHandler spy)
{
    QAccessible::installUpdateHandler(spy);
    QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    if (!integration || !integration->accessibility())
        return false;
    integration->accessibility()->setActive(true);
    return QAccessible::isActive();
}
