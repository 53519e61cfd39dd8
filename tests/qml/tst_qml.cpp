#include <QtQuickTest>

#include "qmlTestSetup.h"

QUICK_TEST_MAIN_WITH_SETUP(qml, QmlTestSetup)
