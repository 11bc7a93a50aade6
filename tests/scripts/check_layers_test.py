#!/usr/bin/env python3
"""scripts/check-layers on small trees made here, and on the checkout it is given."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                         os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(SOURCE, "scripts", "check-layers")

CMAKE = """# Lowest first.
set(ZEVRIN_FOLDERS
    platform {middle}obs
    mainwindow)
"""


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class CheckLayers(unittest.TestCase):
    def tree(self, files, middle=""):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        files = dict(files)
        files["CMakeLists.txt"] = CMAKE.format(middle=middle)
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        return root

    def test_the_checkout_keeps_its_layers(self):
        result = run_check(SOURCE)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")

    def test_includes_down_or_within_a_layer_pass(self):
        root = self.tree({
            "platform/Timer.h": "#pragma once\n",
            "obs/Link.h": '#include "platform/Timer.h"\n#include "Link.h"\n#include <QWidget>\n',
            "mainwindow/Window.cpp": '#include "obs/Link.h"\n#include "mainwindow/Window.h"\n',
            # Tests, benchmarks and fuzz targets may reach anywhere.
            "tests/platform/T.cpp": '#include "mainwindow/Window.h"\n',
            "bench/b.cpp": '#include "mainwindow/Window.h"\n',
            "fuzz/f.cpp": '#include "mainwindow/Window.h"\n',
            "main.cpp": '#include "mainwindow/Window.h"\n',
        })
        result = run_check(root)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_an_include_that_reaches_up_fails_with_one_line(self):
        cases = [
            ("platform/Timer.cpp", '#include "obs/Link.h"\n', "obs/Link.h"),
            ("obs/Link.h", '#pragma once\n  #  include "mainwindow/Window.h"  // up\n',
             "mainwindow/Window.h"),
            ("obs/sub/Deep.cpp", '#include <mainwindow/Window.h>\n', "mainwindow/Window.h"),
        ]
        for path, text, header in cases:
            with self.subTest(path):
                result = run_check(self.tree({path: text}))
                self.assertNotEqual(result.returncode, 0)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(path, lines[0])
                self.assertIn(header, lines[0])

    def test_a_commented_include_is_not_read(self):
        root = self.tree({"platform/Timer.cpp": '// #include "obs/Link.h"\n'})
        self.assertEqual(run_check(root).returncode, 0)

    def test_the_order_comes_from_the_cmake_list(self):
        files = {"websocket/Frame.cpp": '#include "obs/Link.h"\n',
                 "obs/Link.cpp": '#include "websocket/Frame.h"\n'}
        # A folder that joins the list just above platform sits below obs.
        result = run_check(self.tree(files, middle="websocket "))
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertIn("websocket/Frame.cpp", result.stderr)
        # Not in the list, it is no layer at all.
        self.assertEqual(run_check(self.tree(files)).returncode, 0)

    def test_links_reach_no_layer_above_and_cover_every_include(self):
        link = "target_link_libraries(zevrin_{0} PUBLIC {1}\n    Qt6::Core)\n"
        includes = {"obs/Link.cpp": '#include "platform/Timer.h"\n',
                    "mainwindow/Window.cpp": '#include "obs/Link.h"\n#include "platform/Timer.h"\n'}
        cases = [
            # Linked through obs, which links platform: passes.
            ("linked", {"obs": "zevrin_platform", "mainwindow": "zevrin_obs"}, []),
            ("an include whose folder is not linked",
             {"obs": "", "mainwindow": "zevrin_obs"},
             ['obs/Link.cpp: includes "platform/Timer.h" but zevrin_obs does not link',
              'mainwindow/Window.cpp: includes "platform/Timer.h" but zevrin_mainwindow']),
            ("a link up a layer", {"obs": "zevrin_platform zevrin_mainwindow",
                                   "mainwindow": "zevrin_obs"},
             ["obs/CMakeLists.txt: links zevrin_mainwindow from a layer above"]),
        ]
        for name, linked, expected in cases:
            with self.subTest(name):
                files = dict(includes)
                for folder, libraries in linked.items():
                    files[folder + "/CMakeLists.txt"] = link.format(folder, libraries)
                result = run_check(self.tree(files))
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), len(expected), result.stderr)
                for line, start in zip(lines, expected):
                    self.assertTrue(line.startswith(start), line)
                self.assertEqual(result.returncode, 1 if expected else 0)


if __name__ == "__main__":
    unittest.main()
