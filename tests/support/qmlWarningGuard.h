#pragma once

// Makes every warning of the QML module's code fail the test in which it appears, so that a QML
// fault cannot hide in the output of a passing run. A warning counts when it comes from a .qml or
// .js file (its log context, or the location QML puts in front of its errors). Inside a test
// function it becomes a failure of that function that quotes the warning (through
// QTest::failOnWarning, so a warning the test expects with ignoreMessage/ignoreWarning still
// passes); outside any test function it is printed with the test's end and the process exits
// with a failure.
class QQmlEngine;

namespace QmlWarningGuard {
// Installs the guard (below) and watches `engine`'s own warnings.
void watch(QQmlEngine *engine);
// Puts the guard in front of the current message handler; calling it again is harmless and
// brings it back in front when something installed a handler since.
void install();
} // namespace QmlWarningGuard
