#!/usr/bin/env python3
"""Plants each kind of break in a small tree that keeps the rules, and checks that the layering
check names it by file and line, and that the clean tree passes."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layering.py")

# A tree that keeps every rule, with the shapes of code the global check must let through.
CLEAN = {
    "CMakeLists.txt": "add_subdirectory(platform)\nadd_subdirectory(tests)\n",
    "platform/CMakeLists.txt": "add_library(ce_platform STATIC kernel.cpp)\n"
                               "target_link_libraries(ce_platform PUBLIC Threads::Threads)\n",
    "platform/kernel.h": "#pragma once\n#include <cstdint>\n",
    "platform/kernel/kernel_core.h": "#pragma once\n",
    "platform/sound/sound_core.h": "#pragma once\n",
    "platform/sound/wave.h": "#pragma once\n",
    "platform/sound/wave.cpp": '#include "platform/sound/sound_core.h"\n#include "platform/kernel.h"\n',
    "platform/kernel/kernel.cpp": '#include "platform/kernel.h"\n#include "platform/kernel/kernel_core.h"\n'
                           "namespace ce { int g_platformMayKeepState = 0; }\n",
    "device/CMakeLists.txt": "add_library(cam_device STATIC factory.cpp)\n"
                             "target_link_libraries(cam_device PUBLIC ce_platform)\n",
    "device/factory.h": "#pragma once\n",
    "device/factory.cpp": '#include "device/factory.h"\n#include "platform/kernel.h"\n'
                          '#include "platform/sound/wave.h"\n',
    "foundation/CMakeLists.txt": "add_library(cam_foundation STATIC cam_a.cpp)\n"
                                 "target_link_libraries(cam_foundation PUBLIC ce_platform)\n",
    "foundation/cam_a.h": "#pragma once\n#include \"platform/kernel.h\"\n",
    "foundation/cam_a.cpp": textwrap.dedent('''\
        #include "foundation/cam_a.h"
        #include <string>
        namespace fs = std::filesystem;
        namespace {
        const int kLimit = 10;
        constexpr char16_t kName[] = u"a{b";
        const char* const kRaw = R"x(int g_notReal = 0; { )x";
        const std::u16string kText = u"}";
        enum class Mode { One, Two };
        struct Pair { int first; int second{0}; static int Twice(int v); };
        using Callback = void (*)(int);
        int Square(int value);
        template <typename T> T Echo(T value) { return value; }
        }  // namespace
        class CamA : public Base {
        public:
            CamA() : m_a{1}, m_b(2) { static const int kOnce = 3; (void)kOnce; }
            static CamA& Instance();
            static constexpr int kSize = 4;
            int Get() const { return m_a; }
        private:
            int m_a;
            int m_b;
        };
        int Square(int value) {
            const auto twice = [&](int v) { return v * 2; };
            for (int i = 0; i < 2; ++i) { value += twice(i); }
            std::u16string text{u"{"};
            return value;
        }
        std::u16string Describe(const CamA& a, int count = 1);
        extern "C" {
        void CamEntry(void);
        }
        '''),
    # The codecs the system links directly: programs include and link them.
    "device/codecs/CMakeLists.txt": "add_library(cam_jpeg STATIC jpeg.cpp)\n",
    "device/codecs/jpeg.h": "#pragma once\n",
    "app/CMakeLists.txt": "add_executable(camera main.cpp)\n"
                          "target_link_libraries(camera PRIVATE cam_foundation cam_jpeg)\n",
    "app/main.cpp": '#include "device/codecs/jpeg.h"\n#include "foundation/cam_a.h"\n',
    "firstrun/CMakeLists.txt": "add_library(firstrun STATIC firstrun.cpp)\n"
                               "target_link_libraries(firstrun PUBLIC ce_platform)\n",
    "firstrun/firstrun.cpp": '#include "platform/kernel.h"\n',
    "host/CMakeLists.txt": "add_executable(phone-sim main.cpp)\n"
                           "target_link_libraries(phone-sim PRIVATE cam_device firstrun)\n",
    "host/main.cpp": '#include "device/factory.h"\n#include "platform/sound/wave.h"\n'
                     "int g_hostMayKeepState = 0;\n",
    "tests/CMakeLists.txt": "add_library(helpers STATIC helpers.cpp)\n"
                            "cam_add_test(foundation_tests SOURCES a_test.cpp LIBS cam_foundation helpers)\n",
    "tests/helpers.h": "#pragma once\n",
    "tests/helpers.cpp": '#include "foundation/cam_a.h"\n#include "device/factory.h"\n',
}

# Each planted break: the files it changes (appended to when the file exists), and the lines
# the check must print for it.
BREAKS = [
    ("platform includes a program",
     {"platform/kernel/kernel.cpp": '#include "foundation/cam_a.h"\n'},
     ["platform/kernel/kernel.cpp:4: include: foundation/cam_a.h"]),
    ("device includes a program",
     {"device/factory.cpp": '#include "foundation/cam_a.h"\n'},
     ["device/factory.cpp:4: include: foundation/cam_a.h"]),
    ("a program includes device",
     {"foundation/cam_a.cpp": '#include "device/factory.h"\n'},
     ["foundation/cam_a.cpp:35: include: device/factory.h"]),
    ("Firstrun includes the foundation",
     {"firstrun/firstrun.cpp": '#include "foundation/cam_a.h"\n'},
     ["firstrun/firstrun.cpp:2: include: foundation/cam_a.h"]),
    ("the host includes tests",
     {"host/main.cpp": '#include "tests/helpers.h"\n'},
     ["host/main.cpp:4: include: tests/helpers.h"]),
    ("a program includes a platform subfolder",
     {"foundation/cam_a.h": '#include "platform/sound/wave.h"\n'},
     ["foundation/cam_a.h:3: platform: platform/sound/wave.h"]),
    ("a core header outside its folder",
     {"platform/kernel/kernel.cpp": '#include "platform/sound/sound_core.h"\n',
      "foundation/cam_a.h": '#include "platform/kernel/kernel_core.h"\n'},
     ["foundation/cam_a.h:3: core: platform/kernel/kernel_core.h",
      "foundation/cam_a.h:3: platform: platform/kernel/kernel_core.h",
      "platform/kernel/kernel.cpp:4: core: platform/sound/sound_core.h"]),
    ("a global at namespace scope",
     {"foundation/cam_a.cpp": "namespace cam {\nint g_count = 0;\n}\n"},
     ["foundation/cam_a.cpp:36: global: g_count"]),
    ("globals of other shapes",
     {"firstrun/firstrun.cpp": textwrap.dedent('''\
         namespace {
         std::vector<int> g_list{1, 2};
         const char* g_pointer = "a";
         thread_local int t_depth;
         struct { int a; } g_anonymous;
         Widget g_widget(1, "a");
         }
         ''')},
     ["firstrun/firstrun.cpp:3: global: g_list",
      "firstrun/firstrun.cpp:4: global: g_pointer",
      "firstrun/firstrun.cpp:5: global: t_depth",
      "firstrun/firstrun.cpp:6: global: g_anonymous",
      "firstrun/firstrun.cpp:7: global: g_widget"]),
    ("a function-local static and a static data member",
     {"foundation/cam_a.cpp": textwrap.dedent('''\
         int Next() {
             if (true) {
                 static int counter = 0;
                 return ++counter;
             }
             static std::atomic<int> calls{0};
             return 0;
         }
         class Counter {
             inline static int s_total = 0;
             static Counter& Get();
         };
         ''')},
     ["foundation/cam_a.cpp:37: global: counter",
      "foundation/cam_a.cpp:40: global: calls",
      "foundation/cam_a.cpp:44: global: s_total"]),
    ("a production target links tests",
     {"host/CMakeLists.txt": "target_link_libraries(phone-sim PRIVATE helpers)\n"},
     ["host/CMakeLists.txt:3: link: phone-sim links helpers"]),
    ("a production target compiles tests",
     {"host/CMakeLists.txt": "add_executable(tool ../tests/helpers.cpp)\n"},
     ["host/CMakeLists.txt:3: link: tool compiles ../tests/helpers.cpp"]),
    ("Firstrun links the foundation, the platform links the device",
     {"firstrun/CMakeLists.txt": "target_link_libraries(firstrun\n    PRIVATE cam_foundation)\n",
      "platform/CMakeLists.txt": "target_link_libraries(ce_platform PRIVATE cam_device)\n"},
     ["firstrun/CMakeLists.txt:3: link: firstrun links cam_foundation",
      "platform/CMakeLists.txt:3: link: ce_platform links cam_device"]),
]


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "a", encoding="utf-8") as f:
            f.write(text)


def run_check(root):
    result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, check=False)
    return result.returncode, result.stdout.splitlines(), result.stderr


class LayeringCheckTest(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes_silently(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN)
            self.assertEqual(run_check(root), (0, [], ""))

    def test_each_break_is_named_by_file_and_line(self):
        for name, planted, expected in BREAKS:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, CLEAN)
                write_tree(root, planted)
                code, lines, _ = run_check(root)
                self.assertEqual(code, 1)
                self.assertEqual(len(lines), len(expected), "\n".join(lines))
                for line, start in zip(lines, expected):
                    self.assertTrue(line.startswith(start), f"{line!r} does not start with {start!r}")

    def test_a_missing_folder_is_an_error_not_a_pass(self):
        code, lines, error = run_check(os.path.join(tempfile.gettempdir(), "no-such-tree-for-layering"))
        self.assertEqual((code, lines), (2, []))
        self.assertIn("not a folder", error)


if __name__ == "__main__":
    unittest.main()
