#!/usr/bin/env python3
"""Checks that every compile command of the build asks for the project's warnings.

Each command in compile_commands.json (the client's libraries, the program, the QML module and
the code Qt generates for them, the tools, the tests and the benchmarks) must carry -Wall and
-Wextra, and -Werror when the build was configured with QUMO_WARNINGS_AS_ERRORS; none may turn
warnings off again (-w) or make them mere warnings (-Wno-error).

Usage: checkWarningFlags.py <build dir>
"""

import json
import os
import re
import shlex
import sys


def warnings_as_errors(build_dir):
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as handle:
        for line in handle:
            match = re.match(r"QUMO_WARNINGS_AS_ERRORS:BOOL=(.*)", line.strip())
            if match:
                return match.group(1).upper() in {"ON", "TRUE", "YES", "1"}
    return False


def main():
    build_dir = os.path.realpath(sys.argv[1])
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as handle:
        entries = json.load(handle)
    required = ["-Wall", "-Wextra"] + (["-Werror"] if warnings_as_errors(build_dir) else [])
    failures = []
    for entry in entries:
        args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
        shown = os.path.relpath(entry["file"], build_dir) if entry["file"].startswith(build_dir) else entry["file"]
        missing = [flag for flag in required if flag not in args]
        if missing:
            failures.append(f"{shown} is compiled without {' '.join(missing)}")
        undone = [arg for arg in args if arg == "-w" or arg.startswith("-Wno-error")]
        if undone:
            failures.append(f"{shown} is compiled with {' '.join(undone)}")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(entries)} compile commands checked for {' '.join(required)}, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
