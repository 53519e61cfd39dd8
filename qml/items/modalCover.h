#pragma once

class QQuickItem;

// Whether an open modal pop-up of item's window covers item: the topmost open modal pop-up
// (in the window's overlay) is neither item nor one of its ancestors. What such a pop-up
// covers cannot be reached while it is open, so the accessible faces report it as not shown.
bool coveredByModalPopup(const QQuickItem *item);
