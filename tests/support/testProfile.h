#pragma once

#include <QString>

// Gives the test process a fresh, private profile: XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME, XDG_RUNTIME_DIR and TMPDIR all point into one new temporary
// directory that is removed when the process ends. Call it before the application
// object exists (a test class's static initMain() is the place).
namespace TestProfile {
void isolate();
// The root of the isolated profile ("" before isolate()).
QString root();
// Sets the organisation and application names that start-up uses.
void useApplicationNames();
} // namespace TestProfile

// For suites that need the isolated profile and the product's names. QTest calls initMain()
// only when it is public, so the macro makes it public wherever it is placed.
#define QUMO_TEST_INIT_MAIN                                                                                   \
public:                                                                                                       \
    static void initMain()                                                                                    \
    {                                                                                                         \
        TestProfile::isolate();                                                                               \
        TestProfile::useApplicationNames();                                                                   \
    }
