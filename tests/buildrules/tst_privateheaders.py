#!/usr/bin/env python3
"""The configure-time check for Qt's private Quick headers, on a small project per case.

Debian defines Qt6::QuickPrivate with Quick whether or not qt6-declarative-private-dev is
installed; the check must stop with the project's own message (naming the package) unless the
target's include directories hold the headers.

Usage: tst_privateheaders.py <source dir>
"""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = None

# name, target defined, include folders (relative to a scratch folder; "+" marks one holding
# private/qquickitem_p.h), configures
CASES = [
    ("headers installed", True, ["QtQuick/6.4.2", "+QtQuick/6.4.2/QtQuick"], True),
    ("target defined without its headers", True, ["QtQuick/6.4.2", "QtQuick/6.4.2/QtQuick"], False),
    ("target defined with folders that do not exist", True, ["missing/6.4.2"], False),
    ("no target", False, [], False),
]


class PrivateHeaders(unittest.TestCase):
    def test_cases(self):
        for name, defined, folders, configures in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as scratch:
                dirs = []
                for folder in folders:
                    path = os.path.join(scratch, "include", folder.lstrip("+"))
                    if folder.startswith("+"):
                        os.makedirs(os.path.join(path, "private"))
                        open(os.path.join(path, "private", "qquickitem_p.h"), "w").close()
                    elif not folder.startswith("missing"):
                        os.makedirs(path, exist_ok=True)
                    dirs.append(path)
                result = subprocess.run(
                    ["cmake", "-S", os.path.join(SOURCE, "tests", "buildrules", "privateHeaders"),
                     "-B", os.path.join(scratch, "build"), f"-DQUMO_SOURCE_DIR={SOURCE}",
                     f"-DFAKE_TARGET={'ON' if defined else 'OFF'}", f"-DFAKE_INCLUDE_DIRS={';'.join(dirs)}"],
                    capture_output=True, text=True)
                output = result.stdout + result.stderr
                if configures:
                    self.assertEqual(result.returncode, 0, output)
                else:
                    self.assertNotEqual(result.returncode, 0, output)
                    self.assertIn("Fake::QuickPrivate: private/qquickitem_p.h is not installed", output)
                    self.assertIn("qt6-declarative-private-dev", output)


if __name__ == "__main__":
    SOURCE = os.path.realpath(sys.argv.pop(1))
    unittest.main()
