#include "modalCover.h"

#include <QtQuick/private/qquickitem_p.h>
#include <QQuickWindow>

namespace {
// The item of the topmost open modal pop-up of item's window, or nullptr. A pop-up's item
// lives in the window's overlay (a child of the content item) and has the pop-up as its
// QObject parent.
const QQuickItem *topModalPopupItem(const QQuickItem *item)
{
    const QQuickWindow *window = item->window();
    if (!window)
        return nullptr;
    const QList<QQuickItem *> layers = window->contentItem()->childItems();
    for (QQuickItem *layer : layers) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        const QList<QQuickItem *> popups = QQuickItemPrivate::get(layer)->paintOrderChildItems();
        for (auto it = popups.crbegin(); it != popups.crend(); ++it) {
            const QObject *popup = (*it)->parent();
            if (popup && popup->inherits("QQuickPopup") && (*it)->isVisible() && popup->property("modal").toBool())
                return *it;
        }
    }
    return nullptr;
}
} // namespace

bool coveredByModalPopup(const QQuickItem *item)
{
    const QQuickItem *top = topModalPopupItem(item);
    return top && top != item && !top->isAncestorOf(item);
}
