#!/bin/sh
# Runs the Quick test runner on tests/fixtures/qmlwarnings/warningCases.qml and checks that the
# QML warning guard failed exactly the functions that warned, quoting the warning, and let the
# clean function and the one that expects its warning pass.
# Usage: expectQmlWarningFailures.sh <tst_qml binary> <source dir>
runner=$1
cases=$2/tests/fixtures/qmlwarnings/warningCases.qml
out=$("$runner" -input "$cases" 2>&1)
status=$?
printf '%s\n' "$out"
fail() { echo "CHECK FAILED: $1"; exit 1; }
[ "$status" -eq 2 ] || fail "expected 2 failed functions, the runner exited with $status"
printf '%s\n' "$out" | grep -q '^FAIL!  : qml::QmlWarningGuard::test_bindingError()' || fail "the binding error did not fail its function"
printf '%s\n' "$out" | grep -q 'ReferenceError: missingObject is not defined' || fail "the binding error is not quoted"
printf '%s\n' "$out" | grep -q '^FAIL!  : qml::QmlWarningGuard::test_consoleWarning()' || fail "console.warn did not fail its function"
printf '%s\n' "$out" | grep -q 'a deliberate QML warning' || fail "the console warning is not quoted"
printf '%s\n' "$out" | grep -q '^PASS   : qml::QmlWarningGuard::test_clean()' || fail "the clean function did not pass"
printf '%s\n' "$out" | grep -q '^PASS   : qml::QmlWarningGuard::test_expectedWarning()' || fail "an ignored warning failed its function"
echo "The QML warning guard failed exactly the functions that warned."
