#!/usr/bin/env python3
"""Plants each kind of break in a small tree that keeps the rules, and checks that the layering
check, and the bare-id check beside it, name it by file and line, and that the clean tree passes."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layering.py")
CHECK_IDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_ids.py")

# A tree that keeps every rule, with the shapes of code the global check must let through.
CLEAN = {
    "CMakeLists.txt": "add_subdirectory(platform)\nadd_subdirectory(tests)\n",
    "platform/CMakeLists.txt": "add_library(ce_platform STATIC kernel.cpp)\n"
                               "target_link_libraries(ce_platform PUBLIC Threads::Threads)\n",
    "platform/kernel.h": "#pragma once\n#include <cstdint>\n#include <mutex>\n",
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
    # Ids by name, and the numbers the id check lets through.
    "app/commands.cpp": textwrap.dedent('''\
        int CZuCameraApp::OnCommand(UINT id, UINT code, LPARAM lParam);
        void CZuCameraApp::Tick(UINT key) {
            OnCommand(IDC_CMD_CAPTURE, 0);
            app.OnCommand(key == VK_UP ? IDC_CMD_UP : IDC_CMD_DOWN, 0);
            OnCommand(IDC_CMD_SELECT_KIND + 2, 0, 0);
            m_pOsdMgr->SendCommand(kControlSelfTimer, 15, 0, 0);
            ce::SetTimer(m_hWnd, kTimerSuspend, 1000, nullptr);
            SetTimer(m_hWnd, static_cast<UINT_PTR>(kTimerZoomIn), 250, nullptr);
            const UINT_PTR poll = SetTimer(nullptr, 0, 100, &Poll);
            KillTimer(nullptr, poll);
            m_nMsgBoxAction = 0;
            if (m_nMsgBoxAction != 0 && m_nMsgBoxAction == kBoxClose) m_nMsgBoxAction = kBoxBack;
            ShowSystemMessageBox(m_hWnd, kCaption, kTextNoMemory, 0, nullptr, 0);
            // OnCommand(4021, 0) once the dispatcher exists.
            Log(u"SetTimer(m_hWnd, 136, 250, nullptr)");
        }
        '''),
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
    "tests/helpers.cpp": '#include "foundation/cam_a.h"\n#include "device/factory.h"\n#include <thread>\n'
                         "void Arm(HWND window) { SetTimer(window, 7, 10, nullptr); }\n",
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
    ("program code includes the host's threads and locks",
     {"foundation/cam_a.cpp": "#include <mutex>\n",
      "app/main.cpp": "#include <thread>\n#include <future>\n",
      "firstrun/firstrun.cpp": "#  include <condition_variable>\n"},
     ["app/main.cpp:3: sync: <thread>",
      "app/main.cpp:4: sync: <future>",
      "firstrun/firstrun.cpp:2: sync: <condition_variable>",
      "foundation/cam_a.cpp:35: sync: <mutex>"]),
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

# Bare ids planted in program code, each with the lines the id check must print for it.
ID_BREAKS = [
    ("bare command ids",
     {"app/keys.cpp": "void A() {\n    OnCommand(4021, 0);\n    app.OnCommand(\n        7016, 1);\n}\n"},
     ["app/keys.cpp:2: id: OnCommand: command id 4021",
      "app/keys.cpp:4: id: OnCommand: command id 7016"]),
    ("bare timer ids, 0 among them, not the elapse",
     {"display/osd_text.cpp": textwrap.dedent('''\
         void B(HWND w) {
             SetTimer(w, 136, 250, nullptr);
             ce::KillTimer(w, 0);
             SetTimer(w, (UINT)0x88, kElapse, nullptr);
         }
         ''')},
     ["display/osd_text.cpp:2: id: SetTimer: timer id 136",
      "display/osd_text.cpp:3: id: KillTimer: timer id 0",
      "display/osd_text.cpp:4: id: SetTimer: timer id 0x88"]),
    ("a bare control id",
     {"recording/rec.cpp": "void C() { m_pOsdMgr->SendCommand(6015, 15, 0, 0); }\n"},
     ["recording/rec.cpp:1: id: SendCommand: control id 6015"]),
    ("bare ids as the branches of a choice",
     {"app/keys.cpp": textwrap.dedent('''\
         void D(UINT key) {
             OnCommand(key == VK_UP ? 7029 : 7030, 0);
             OnCommand((mode & kIpc) ? static_cast<UINT>(7031) : IDC_CMD_LEAVE_REVIEW, 0);
         }
         ''')},
     ["app/keys.cpp:2: id: OnCommand: command id 7029",
      "app/keys.cpp:2: id: OnCommand: command id 7030",
      "app/keys.cpp:3: id: OnCommand: command id 7031"]),
    ("bare box ids",
     {"capture/box.cpp": textwrap.dedent('''\
         void E() {
             m_nMsgBoxAction = 2005;
             if (app.m_nMsgBoxAction == 2006) ShowSystemMessageBox(m_hWnd, 35000, kText, 30005, nullptr, 0);
         }
         '''),
      "firstrun/firstrun.cpp": "void F(HWND w) { KillTimer(w, 1); }\n"},
     ["capture/box.cpp:2: id: m_nMsgBoxAction: box action 2005",
      "capture/box.cpp:3: id: ShowSystemMessageBox: second text id 30005",
      "capture/box.cpp:3: id: ShowSystemMessageBox: title id 35000",
      "capture/box.cpp:3: id: m_nMsgBoxAction: box action 2006",
      "firstrun/firstrun.cpp:2: id: KillTimer: timer id 1"]),
]


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "a", encoding="utf-8") as f:
            f.write(text)


def run_check(root, check=CHECK):
    result = subprocess.run([sys.executable, check, root], capture_output=True, text=True, check=False)
    return result.returncode, result.stdout.splitlines(), result.stderr


class LayeringCheckTest(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes_both_checks_silently(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN)
            for check in (CHECK, CHECK_IDS):
                with self.subTest(os.path.basename(check)):
                    self.assertEqual(run_check(root, check), (0, [], ""))

    def test_each_break_is_named_by_file_and_line(self):
        for check, breaks in ((CHECK, BREAKS), (CHECK_IDS, ID_BREAKS)):
            for name, planted, expected in breaks:
                with self.subTest(name), tempfile.TemporaryDirectory() as root:
                    write_tree(root, CLEAN)
                    write_tree(root, planted)
                    code, lines, _ = run_check(root, check)
                    self.assertEqual(code, 1)
                    self.assertEqual(len(lines), len(expected), "\n".join(lines))
                    for line, start in zip(lines, expected):
                        self.assertTrue(line.startswith(start), f"{line!r} does not start with {start!r}")

    def test_a_missing_folder_is_an_error_not_a_pass(self):
        for check in (CHECK, CHECK_IDS):
            with self.subTest(os.path.basename(check)):
                code, lines, error = run_check(os.path.join(tempfile.gettempdir(), "no-such-tree-for-layering"),
                                               check)
                self.assertEqual((code, lines), (2, []))
                self.assertIn("not a folder", error)


if __name__ == "__main__":
    unittest.main()
