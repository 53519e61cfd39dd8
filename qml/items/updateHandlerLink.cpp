#include "updateHandlerLink.h"

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

void UpdateHandlerLink::install(QAccessible::UpdateHandler handler)
{
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(handler);
    if (before != handler)
        m_next = before;
}

void UpdateHandlerLink::forward(QAccessibleEvent *event) const
{
    if (m_next) {
        m_next(event);
        return;
    }
    // What QAccessible::updateAccessibility does when no handler is installed.
    if (QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration()) {
        if (QPlatformAccessibility *accessibility = integration->accessibility())
            accessibility->notifyAccessibilityUpdate(event);
    }
}
