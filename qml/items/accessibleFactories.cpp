#include "accessibleFactories.h"

#include "controlAccessible.h"
#include "labelAccessible.h"
#include "maskedTextAccessible.h"
#include "maskedTextEvents.h"

namespace {
// The factories answer for different items (a text input or a text is no control), so any may
// be asked first. The rewrite of masked inputs' events goes in front of the platform's
// accessibility before any item sends one.
void installAccessibleFactories()
{
    QAccessible::installFactory(&MaskedTextAccessible::create);
    QAccessible::installFactory(&LabelAccessible::create);
    QAccessible::installFactory(&ControlAccessible::create);
    MaskedTextEvents::install();
}
} // namespace

Q_CONSTRUCTOR_FUNCTION(installAccessibleFactories)
