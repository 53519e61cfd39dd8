#include "accessibleFactories.h"

#include "controlAccessible.h"
#include "coveredItemAccessible.h"
#include "maskedTextAccessible.h"

namespace {
// The first two factories answer for different items (a text input is no control), so either
// may be asked first; the last answers for the items neither takes.
void installAccessibleFactories()
{
    QAccessible::installFactory(&MaskedTextAccessible::create);
    QAccessible::installFactory(&ControlAccessible::create);
    // Last: it answers for every other item.
    QAccessible::installFactory(&CoveredItemAccessible::create);
}
} // namespace

Q_CONSTRUCTOR_FUNCTION(installAccessibleFactories)
