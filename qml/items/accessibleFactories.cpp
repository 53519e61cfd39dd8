#include "accessibleFactories.h"

#include "controlAccessible.h"
#include "maskedTextAccessible.h"

namespace {
// The two factories answer for different items (a text input is no control), so either may be
// asked first.
void installAccessibleFactories()
{
    QAccessible::installFactory(&MaskedTextAccessible::create);
    QAccessible::installFactory(&ControlAccessible::create);
}
} // namespace

Q_CONSTRUCTOR_FUNCTION(installAccessibleFactories)
