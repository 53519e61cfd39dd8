#!/usr/bin/env python3
"""The include fence's reading of the sources, on small source trees made for each case.

Three libraries: utils and api link nothing, network links api. Each case adds one file (and at
times a symbolic link) to that tree and says whether the checker must refuse it, and with which
words.

Usage: tst_includefence.py <source dir>
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None
LINKS = "qumo_utils|utils||\nqumo_api|api||\nqumo_network|network||qumo_api\n"
HEADERS = ["src/utils/utils.h", "src/api/urls.h", "src/network/networkHandler.h"]

# name, file, its text, symbolic links to make (link → target), what the refusal says (None: accepted)
CASES = [
    ("climbs to a library it does not link", "src/utils/utils.cpp", '#include "../api/urls.h"\n', {},
     'src/utils/utils.cpp:1: #include "../api/urls.h" climbs out'),
    ("climbs to a library it links", "src/network/networkHandler.cpp", '#include "../api/urls.h"\n', {},
     "climbs out"),
    ("climbs in the middle of the path", "src/utils/utils.cpp", '#include "utils/../../api/urls.h"\n', {},
     "climbs out"),
    ("climbs with angle brackets", "src/utils/utils.cpp", "#  include <../api/urls.h>\n", {}, "climbs out"),
    ("climbs from a header", "src/utils/utils.h", '#pragma once\n#include "../api/urls.h"\n', {},
     "src/utils/utils.h:2:"),
    ("names an absolute path", "src/utils/utils.cpp", '#include "/usr/include/stdio.h"\n', {}, "climbs out"),
    ("reaches a library it does not link through a link beside the file", "src/utils/utils.cpp",
     '#include "apiHeaders/urls.h"\n', {"src/utils/apiHeaders": "../api"}, "outside the folders qumo_utils may use"),
    ("reaches a library it links through a link beside the file", "src/network/networkHandler.cpp",
     '#include "apiHeaders/urls.h"\n', {"src/network/apiHeaders": "../api"}, None),
    ("includes by folder, beside itself and from the system", "src/utils/utils.cpp",
     '#include "utils/utils.h"\n#include "utils.h"\n#include <QString>\n#include "api/urls.h"\n', {}, None),
]


def check(files, links):
    with tempfile.TemporaryDirectory() as tree:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            with open(os.path.join(tree, path), "w", encoding="utf-8") as handle:
                handle.write(text)
        for link, target in links.items():
            os.symlink(target, os.path.join(tree, link))
        with open(os.path.join(tree, "libraries.txt"), "w", encoding="utf-8") as handle:
            handle.write(LINKS)
        result = subprocess.run([sys.executable, CHECKER, "--sources", tree, os.path.join(tree, "libraries.txt")],
                                capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


class IncludeFenceSources(unittest.TestCase):
    def test_cases(self):
        for name, path, text, links, refusal in CASES:
            with self.subTest(name):
                files = {header: "#pragma once\n" for header in HEADERS}
                files[path] = text
                status, output = check(files, links)
                if refusal is None:
                    self.assertEqual(status, 0, output)
                else:
                    self.assertEqual(status, 1, output)
                    self.assertIn(refusal, output)


if __name__ == "__main__":
    CHECKER = os.path.join(sys.argv.pop(1), "cmake", "checkIncludeFence.py")
    unittest.main()
