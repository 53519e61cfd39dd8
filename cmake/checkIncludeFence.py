#!/usr/bin/env python3
"""Checks the include fence of the client's libraries against the real compile flags.

Each library of src/ is compiled with the include roots of its own folder, of the libraries it
links and of the libraries their headers expose (PUBLIC_LIBS), and no other. For every library
this takes its compile command from compile_commands.json, asks the preprocessor which folders'
headers that command can reach (__has_include) and compares them with what the links recorded
at configure time allow. It also compiles a real #include of a header the library may not use,
which must fail, and checks that no compile command of the whole build names src/ itself as an
include directory.

A quoted #include is looked up beside the including file before the include directories, so the
compile flags cannot hold back `#include "../api/urls.h"`. The sources of every library are read
too: an include that climbs (a ".." in its path, or an absolute path) is refused, and so is one
that, found beside the including file, resolves outside the folders the library may use.

Usage: checkIncludeFence.py <build dir> <source dir>
       checkIncludeFence.py --sources <source dir> <library links file>   (the source reading only)
"""

import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

# Includes that compiled while every link was public, kept as rows of their own: a library and a
# header of a library it does not link.
FORBIDDEN = [
    ("qumo_utils", "api/order.h"),
    ("qumo_version", "zezova/storeHandler.h"),
]

# Arguments of a compile command that name the output or its dependency file.
WITH_VALUE = {"-o", "-MT", "-MF", "-MQ"}
DROPPED = {"-c", "-MD", "-MMD"}


def read_links(path):
    links = {}
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            line = line.strip()
            if not line:
                continue
            name, folder, public, private = line.split("|")
            links[name] = (folder, [p for p in public.split(",") if p], [p for p in private.split(",") if p])
    return links


def exposed(links, name, seen=None):
    """The folders a library shows to what links it: its own and those its public links show."""
    seen = set() if seen is None else seen
    if name in seen or name not in links:
        return set()
    seen.add(name)
    folder, public, _ = links[name]
    result = {folder}
    for dep in public:
        result |= exposed(links, dep, seen)
    return result


def allowed(links, name):
    folder, public, private = links[name]
    result = {folder}
    for dep in public + private:
        result |= exposed(links, dep)
    return result


def base_command(entry, source):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    kept = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in WITH_VALUE:
            skip = True
            continue
        if arg in DROPPED or arg == source or arg == entry["file"]:
            continue
        kept.append(arg)
    return kept


def include_dirs(args, directory):
    dirs = []
    i = 0
    while i < len(args):
        for flag in ("-isystem", "-iquote", "-I"):
            if args[i] == flag and i + 1 < len(args):
                i += 1
                dirs.append(args[i])
                break
            if args[i].startswith(flag):
                dirs.append(args[i][len(flag):])
                break
        i += 1
    return [os.path.realpath(os.path.join(directory, d)) for d in dirs]


def run(args, directory):
    return subprocess.run(args, cwd=directory, capture_output=True, text=True)


INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]*)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")


def climbing_includes(links, src_dir):
    """The includes of the libraries' own sources that leave the folders the library may use."""
    failures = []
    for name in sorted(links):
        folder = links[name][0]
        roots = [os.path.realpath(os.path.join(src_dir, f)) for f in sorted(allowed(links, name))]
        for here, _, files in os.walk(os.path.join(src_dir, folder)):
            for file_name in sorted(f for f in files if f.endswith(SOURCE_SUFFIXES)):
                path = os.path.join(here, file_name)
                shown = os.path.relpath(path, os.path.dirname(src_dir))
                with open(path, encoding="utf-8", errors="replace") as handle:
                    for number, line in enumerate(handle, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        quote, header = match.groups()
                        where = f'{shown}:{number}: #include {quote}{header}{">" if quote == "<" else quote}'
                        if os.path.isabs(header) or ".." in re.split(r"[/\\]", header):
                            failures.append(f"{where} climbs out of the include roots ({name})")
                            continue
                        beside = os.path.realpath(os.path.join(here, header))
                        if quote == '"' and os.path.exists(beside) and not any(
                                beside == root or beside.startswith(root + os.sep) for root in roots):
                            failures.append(f"{where} resolves beside the file to {beside}, outside the "
                                            f"folders {name} may use")
    return failures


def report(failures, checked):
    for failure in failures:
        print("FAIL:", failure)
    print(f"{checked} libraries checked, {len(failures)} problems")
    return 1 if failures else 0


def main():
    if sys.argv[1] == "--sources":
        src_dir = os.path.join(os.path.realpath(sys.argv[2]), "src")
        links = read_links(sys.argv[3])
        return report(climbing_includes(links, src_dir), len(links))

    build_dir, source_dir = (os.path.realpath(a) for a in sys.argv[1:3])
    src_dir = os.path.join(source_dir, "src")
    links = read_links(os.path.join(build_dir, "includeFence", "libraries.txt"))
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as handle:
        entries = json.load(handle)

    failures = climbing_includes(links, src_dir)

    # src/ itself is nobody's include directory: the folders are reached through the roots only.
    for entry in entries:
        args = base_command(entry, entry["file"])
        if src_dir in include_dirs(args, entry["directory"]):
            failures.append(f"{entry['file']} is compiled with {src_dir} as an include directory")

    # One header of every library folder, to ask the preprocessor about.
    probes = {}
    for folder, _, _ in links.values():
        headers = sorted(f for f in os.listdir(os.path.join(src_dir, folder)) if f.endswith(".h"))
        if headers:
            probes[folder] = f"{folder}/{headers[0]}"

    with tempfile.TemporaryDirectory() as scratch:
        probe = os.path.join(scratch, "probe.cpp")
        with open(probe, "w", encoding="utf-8") as handle:
            for folder, header in sorted(probes.items()):
                handle.write(f'#if __has_include("{header}")\nQUMO_SEES {folder}\n#endif\n')

        commands = {}
        for name in sorted(links):
            marker = f"/{name}.dir/"
            entry = next((e for e in entries
                          if marker in e.get("output", e.get("command", "")) and e["file"].endswith(".cpp")), None)
            if entry is None:
                failures.append(f"{name}: no compile command in compile_commands.json")
                continue
            commands[name] = (base_command(entry, entry["file"]), entry["directory"])

        for name, (args, directory) in commands.items():
            result = run(args + ["-E", "-P", probe], directory)
            if result.returncode != 0:
                failures.append(f"{name}: the probe did not preprocess:\n{result.stderr}")
                continue
            seen = {line.split()[1] for line in result.stdout.splitlines() if line.startswith("QUMO_SEES ")}
            expected = allowed(links, name)
            for folder in sorted(seen - expected):
                failures.append(f"{name} can include {probes[folder]} but neither links qumo_{folder} nor links "
                                f"a library whose headers expose it")
            for folder in sorted((expected & set(probes)) - seen):
                failures.append(f"{name} links what shows {folder}/ but cannot include {probes[folder]}")

        # The rows above, through a real #include: the compile must fail on it.
        for name, header in FORBIDDEN:
            folder = header.split("/")[0]
            if name not in commands:
                continue
            if folder in allowed(links, name):
                failures.append(f"{name} is linked so that it may include {header}")
            args, directory = commands[name]
            included = os.path.join(scratch, "forbidden.cpp")
            with open(included, "w", encoding="utf-8") as handle:
                handle.write(f'#include "{header}"\n')
            result = run(args + ["-fsyntax-only", included], directory)
            if result.returncode == 0:
                failures.append(f'{name} compiles #include "{header}"')
            else:
                error = next((l for l in result.stderr.splitlines() if "error" in l), result.stderr.strip())
                print(f'{name}: #include "{header}" fails as it should: {error.replace(scratch + "/", "")}')

    return report(failures, len(links))


if __name__ == "__main__":
    sys.exit(main())
