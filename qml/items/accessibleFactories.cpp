#include "accessibleFactories.h"

#include "controlAccessible.h"
#include "labelAccessible.h"
#include "maskedTextAccessible.h"
#include "eventThinning.h"
#include "maskedTextEvents.h"

namespace {
// The factories answer for different items (a text input or a text is no control), so any may
// be asked first. The rewrite of masked inputs' events goes in front of the platform's
// accessibility before any item sends one, and the thinning of needless events in front of it.
void installAccessibleFactories()
{
    QAccessible::installFactory(&MaskedTextAccessible::create);
    QAccessible::installFactory(&LabelAccessible::create);
    QAccessible::installFactory(&ControlAccessible::create);
    MaskedTextEvents::install();
    EventThinning::install();
}
} // namespace

Q_CONSTRUCTOR_FUNCTION(installAccessibleFactories)
