#!/usr/bin/env python3
"""Plants writes across areas in a small app/ and checks that the area-write check names each by
file and line, lets reads, an area's own writes and writes through its functions pass, and that
the tree it sits in passes."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_area_writes.py")
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

CAMERA_APP = textwrap.dedent("""\
    class CZuCameraApp {
    public:
        CamModes& Modes() const { return *m_pModes; }  // app/camera_modes.h
        CamKeys& Keys() const { return *m_pKeys; }  // app/keys.h
    };
    """)

CLEAN_KEYS = textwrap.dedent("""\
    #include "app/keys.h"
    // Modes().m_dwCurrentMode = 1; in a comment is no write
    void CamKeys::OnKeyDown() {
        if (Modes().m_dwCurrentMode == 2) Modes().AddMode(4);
        m_dwLastArrowTick = 5;
        Log(u"Modes().m_dwCurrentMode = %d", Modes().m_dwCurrentMode);
        const bool same = Modes().m_dwStateFlags != 0;
    }
    """)


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout


class AreaWriteCheckTest(unittest.TestCase):
    def test_reads_own_writes_and_functions_pass(self):
        code, out = run_check({"app/camera_app.h": CAMERA_APP, "app/keys.cpp": CLEAN_KEYS})
        self.assertEqual((code, out), (0, ""))

    def test_each_planted_write_is_named(self):
        cases = [
            ("assignment", "    Modes().m_dwCurrentMode = 8;\n", "Modes().m_dwCurrentMode"),
            ("compound", "    Modes().m_dwStateFlags |= 8;\n", "Modes().m_dwStateFlags"),
            ("record field", "    Modes().m_exifInfo.dwWidth = 8;\n", "Modes().m_exifInfo"),
            ("element", "    Modes().m_profiles[2] = 8;\n", "Modes().m_profiles"),
            ("increment", "    ++Modes().m_nSnapCount;\n", "Modes().m_nSnapCount"),
            ("decrement after", "    Modes().m_nSnapCount--;\n", "Modes().m_nSnapCount"),
            ("through the object", "    app.Modes().m_bMirror = 1;\n", "Modes().m_bMirror"),
        ]
        for name, line, member in cases:
            with self.subTest(name):
                source = CLEAN_KEYS.replace("    m_dwLastArrowTick = 5;\n", "    m_dwLastArrowTick = 5;\n" + line)
                code, out = run_check({"app/camera_app.h": CAMERA_APP, "app/keys.cpp": source})
                self.assertEqual(code, 1, out)
                self.assertIn(f"app/keys.cpp:6: area-write: {member} ", out)

    def test_a_file_of_no_area_writes_nothing(self):
        source = "void Helper(CZuCameraApp& app) { app.Keys().m_dwLastArrowTick = 1; }\n"
        code, out = run_check({"app/camera_app.h": CAMERA_APP, "app/helper.cpp": source})
        self.assertEqual(code, 1)
        self.assertIn("app/helper.cpp:1: area-write: Keys().m_dwLastArrowTick", out)

    def test_the_tree_keeps_the_rule(self):
        done = subprocess.run([sys.executable, CHECK, ROOT], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)


if __name__ == "__main__":
    unittest.main()
