#!/usr/bin/env python3
"""The rule of the failure texts (src/README.md): what the C++ side hands the QML as a failure
is a reported text (QUMO_REPORTED_TEXT), a code of lower-case words joined by underscores, or
the panel's own "msg" read from its reply. Qt's and the network's own texts (errorString(), a
NetworkError's message()) are for the log only.

Checks every failure signal the sources emit and every failure hook they call (a name ending in
"Failed"), argument by argument: a string literal that is neither a reported text nor a code, or
a text of Qt's or of the network layer, is reported with its file and line.

    checkFailureTexts.py <source dir>    check the sources below it; exit 1 on a finding
    checkFailureTexts.py --self-test     check that planted bypasses are found and allowed forms are not
"""

import pathlib
import re
import sys
import tempfile

# `emit name(` of a failure signal, or a call of a failure hook (`m_host.validationFailed(`).
CALL = re.compile(r"\bemit\s+(\w*(?:[Ff]ail|[Ee]rror)\w*)\s*\(|(?<![\w:~])(\w+Failed)\s*\(")
LITERAL = re.compile(r'(?:QStringLiteral|QLatin1String|QString::fromUtf8|u)?\s*\(?\s*"((?:\\.|[^"\\])*)"')
REPORTED = re.compile(r'QUMO_REPORTED_TEXT\s*\(\s*"(?:\\.|[^"\\])*"\s*\)')
CODE = re.compile(r"[a-z][a-z0-9]*(?:_[a-z0-9]+)*")
FOREIGN_TEXT = re.compile(r"(?:\.|->)\s*(?:message|errorString|what)\s*\(\s*\)")
# Failure signals whose text no QML reads: the page that hears them shows a message of its own.
SHOWN_BY_NO_QML = {("desktop/qrCodeHandler.cpp", "operationFailed")}


def without_comments(text):
    """The text with comments blanked out, string literals and line numbers kept."""
    out = []
    i = 0
    while i < len(text):
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = len(text) if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = len(text) if end < 0 else end + 2
            out.append("".join(c if c == "\n" else " " for c in text[i:end]))
            i = end
        elif text[i] == '"':
            end = i + 1
            while end < len(text) and text[end] != '"':
                end += 2 if text[end] == "\\" else 1
            out.append(text[i:end + 1])
            i = end + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def arguments(text, start):
    """The text between the parenthesis before `start` and its partner."""
    depth = 1
    i = start
    while i < len(text) and depth > 0:
        c = text[i]
        if c == '"':
            i += 1
            while i < len(text) and text[i] != '"':
                i += 2 if text[i] == "\\" else 1
        elif c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        i += 1
    return text[start:i - 1]


def findings_in(path, text):
    code = without_comments(text)
    found = []
    for call in CALL.finditer(code):
        name = call.group(1) or call.group(2)
        if (str(path), name) in SHOWN_BY_NO_QML:
            continue
        args = arguments(code, call.end())
        line = code.count("\n", 0, call.start()) + 1
        if call.group(2) and code[:call.start()].rstrip().endswith(("void", "::")):
            continue  # a declaration or definition of the hook, not a call
        foreign = FOREIGN_TEXT.search(args)
        if foreign:
            found.append(f"{path}:{line}: {name}() is handed Qt's or the network's own text ({foreign.group(0).strip('.->')})")
        for literal in LITERAL.finditer(REPORTED.sub("", args)):
            value = literal.group(1)
            if not CODE.fullmatch(value):
                found.append(f'{path}:{line}: {name}() is handed the fixed text "{value}" outside QUMO_REPORTED_TEXT')
    return found


def check(source_dir):
    found = []
    for path in sorted(pathlib.Path(source_dir).rglob("*")):
        if path.suffix in (".cpp", ".h") and path.is_file():
            found += findings_in(path.relative_to(source_dir), path.read_text(encoding="utf-8"))
    return found


PLANTED = {
    "literal.cpp": 'void A::f() { emit loginFailed(QStringLiteral("Login failed")); }\n',
    "qtText.cpp": "void A::f(QNetworkReply *r) { emit fetchFailed(r->errorString()); }\n",
    "message.cpp": "void A::f(const NetworkError &e) {\n    emit codeFailed(\n        e.message());\n}\n",
    "hook.cpp": 'void A::f() { m_host.validationFailed("Session lost"); }\n',
    "service.cpp": 'void S::f() { emit connectionFailed(QStringLiteral("Failed to stop VPN")); }\n',
    "mixed.cpp": 'void A::f(bool b) { emit operationFailed(b ? QUMO_REPORTED_TEXT("Not logged in") : QString("Oops")); }\n',
}
ALLOWED = (
    'void A::f(const NetworkError &e, const QString &msg) {\n'
    '    emit loginFailed(QUMO_REPORTED_TEXT("Login failed."));\n'
    '    emit connectionFailed(QStringLiteral("vpn_disconnect_failed"));\n'
    '    emit codeFailed(e.userMessage(QUMO_REPORTED_TEXT("Failed to send code")));\n'
    '    emit claimFailed(msg.isEmpty() ? QUMO_REPORTED_TEXT("Failed to claim free plan") : msg);\n'
    '    // emit loginFailed("a comment is no call");\n'
    '    Logger() << "fetch failed:" << e.message();\n'
    '    emit logUploadFailed(QStringLiteral("rate_limited"), 60);\n'
    '}\n'
    'void A::validationFailed(const QString &error) { emit sessionFailed(error); }\n'
)


def self_test():
    with tempfile.TemporaryDirectory() as root:
        for name, text in PLANTED.items():
            (pathlib.Path(root) / name).write_text(text, encoding="utf-8")
        (pathlib.Path(root) / "allowed.cpp").write_text(ALLOWED, encoding="utf-8")
        found = check(root)
    missed = [name for name in PLANTED if not any(f.startswith(name + ":") for f in found)]
    wrong = [f for f in found if f.startswith("allowed.cpp:")]
    for name in missed:
        print(f"not found: the bypass planted in {name}")
    for finding in wrong:
        print(f"found in an allowed form: {finding}")
    return 1 if missed or wrong else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    found = check(sys.argv[1])
    for finding in found:
        print(finding)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
