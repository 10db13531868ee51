// phone-sim's runs, in process: boot from the factory image, the StartUp folder, the script's
// commands and the exit status, with small programs of the test's own.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "host/folder_lock.h"
#include "host/run.h"
#include "platform/debug.h"
#include "platform/format.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/process/processes.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window/message_box_host.h"
#include "tests/support/png_picture.h"
#include "tests/support/temp_folder.h"

namespace phone::host {
namespace {

namespace fs = std::filesystem;
using Picture = ce::test::PngPicture;
using ce::test::ReadPng;
using namespace ce;

void Log(const std::u16string& text) { OutputDebugString(text.c_str()); }

int StartUpProgram(HINSTANCE, HINSTANCE, LPWSTR, int) {
    Log(u"startup ran");
    return 0;
}

// Sleeps as many ms as its command line says, then returns 42.
int SleeperProgram(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
    const std::string text = WideToUtf8(commandLine ? commandLine : u"");
    Sleep(static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10)));
    Log(u"sleeper woke");
    return 42;
}

// Takes its messages until WM_QUIT: no window, and it ends when asked to.
int WaiterProgram(HINSTANCE, HINSTANCE, LPWSTR, int) {
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    }
    return static_cast<int>(msg.wParam);
}

int AskProgram(HINSTANCE, HINSTANCE, LPWSTR, int) { return MessageBox(nullptr, u"Go on?", u"Ask", MB_YESNO); }

int StorageProgram(HINSTANCE, HINSTANCE, LPWSTR, int) {
    return MessageBox(nullptr,
                      u"The storage card was removed while the picture was being saved. Put the card back in "
                      u"and retry, or save the picture in the phone's memory.",
                      u"Storage Card", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2);
}

// An exit code a Linux status cannot hold.
int Exit256Program(HINSTANCE, HINSTANCE, LPWSTR, int) { return 256; }

// A change of the registry, for the run to save.
int WriterProgram(HINSTANCE, HINSTANCE, LPWSTR, int) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Writer", 0, nullptr, 0, 0, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return 1;
    }
    const DWORD value = 77;
    const LONG set = RegSetValueEx(key, u"Runs", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    return set == ERROR_SUCCESS ? 0 : 1;
}

DWORD FocusEvents(void*) {
    HANDLE events[] = {CreateEvent(nullptr, FALSE, FALSE, u"EVT_AF_PRESSED"),
                       CreateEvent(nullptr, FALSE, FALSE, u"EVT_AF_RELEASE")};
    for (int seen = 0; seen < 2; ++seen) {
        const DWORD which = WaitForMultipleObjects(2, events, FALSE, 60000);
        Log(which == WAIT_OBJECT_0 ? u"af pressed" : which == WAIT_OBJECT_0 + 1 ? u"af released" : u"af timeout");
    }
    for (HANDLE event : events) CloseHandle(event);
    return 0;
}

// Logs the input it takes; the key Q ends it with 9.
LRESULT InputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
            Log(Format(u"key %s %02x", message == WM_KEYDOWN ? u"down" : u"up", static_cast<unsigned>(wParam)));
            if (message == WM_KEYUP && wParam == 'Q') DestroyWindow(window);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            Log(Format(u"%s %d,%d", message == WM_LBUTTONDOWN ? u"stylus down" : message == WM_LBUTTONUP ? u"stylus up" : u"stylus move",
                       GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            return 0;
        case WM_DEVICECHANGE: {
            const auto* port = reinterpret_cast<const DEV_BROADCAST_PORT*>(lParam);
            Log(Format(u"card %s %s", wParam == DBT_DEVICEARRIVAL ? u"arrived" : u"removed",
                       port && port->dbcp_devicetype == DBT_DEVTYP_PORT ? port->dbcp_name : u"?"));
            return 0;
        }
        case WM_CLOSE:
            Log(u"close");
            return DefWindowProc(window, message, wParam, lParam);
        case WM_HIBERNATE:
            Log(u"hibernate");
            return 0;
        case WM_CANCELMODE:
            Log(u"cancel mode");
            return 0;
        case WM_SETTINGCHANGE:
            Log(Format(u"setting %dx%d", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
            return 0;
        case WM_DESTROY:
            PostQuitMessage(9);
            return 0;
        default:
            return DefWindowProc(window, message, wParam, lParam);
    }
}

// The program's one full-screen window, of a class of its own.
void ShowProgramWindow(HINSTANCE instance, WNDPROC procedure, const WCHAR* className, const WCHAR* title) {
    WNDCLASS wc{};
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.lpszClassName = className;
    RegisterClass(&wc);
    CreateWindowEx(0, className, title, WS_VISIBLE, 0, 0, 480, 800, nullptr, nullptr, instance, nullptr);
}

int InputProgram(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    ShowProgramWindow(instance, &InputProc, u"InputWindow", u"Input");
    HANDLE focus = CreateThread(nullptr, 0, &FocusEvents, nullptr, 0, nullptr);
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    WaitForSingleObject(focus, INFINITE);
    CloseHandle(focus);
    return static_cast<int>(msg.wParam);
}

// Its window takes no WM_CLOSE and its thread runs on past WM_QUIT, still using the phone.
LRESULT StubbornProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_CLOSE ? 0 : DefWindowProc(window, message, wParam, lParam);
}

int StubbornProgram(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    ShowProgramWindow(instance, &StubbornProc, u"StubbornWindow", u"Stubborn");
    for (;;) {
        MSG msg{};
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        Sleep(100);
    }
}

// A system colour as the RGB565 screen shows it.
COLORREF OnScreen(int colour) { return ColorOf565(Rgb565(GetSysColor(colour))); }

void RegisterTestPrograms(Processes& processes) {
    processes.Register(u"\\Windows\\Firstrun.exe", &StartUpProgram);
    processes.Register(u"\\Windows\\Sleeper.exe", &SleeperProgram);
    processes.Register(u"\\Windows\\Ask.exe", &AskProgram);
    processes.Register(u"\\Windows\\Input.exe", &InputProgram);
    processes.Register(u"\\Windows\\Camera.exe", &InputProgram);
    processes.Register(u"\\Windows\\Storage.exe", &StorageProgram);
    processes.Register(u"\\Windows\\Exit256.exe", &Exit256Program);
    processes.Register(u"\\Windows\\Writer.exe", &WriterProgram);
    processes.Register(u"\\Windows\\Stubborn.exe", &StubbornProgram);
    processes.Register(u"\\Windows\\Waiter.exe", &WaiterProgram);
}

class HostRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        options_.action = Options::Action::Run;
        options_.device = root_ / "device";
    }

    int RunScript(const std::string& script) {
        std::ofstream(root_ / "s.txt", std::ios::binary) << script;
        options_.script = root_ / "s.txt";
        return RunNow();
    }
    int RunNow() {
        out_.str("");
        err_.str("");
        return host::Run(options_, &RegisterTestPrograms, out_, err_);
    }
    std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The lines of err that hold `part`, in order.
    std::vector<std::string> ErrLines(const std::string& part) const {
        std::vector<std::string> lines;
        std::istringstream in(err_.str());
        for (std::string line; std::getline(in, line);)
            if (line.find(part) != std::string::npos) lines.push_back(line);
        return lines;
    }

    ce::test::TempFolder temp_{"phone-sim"};
    const fs::path root_ = temp_.path();
    Options options_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(HostRunTest, BootsAFactoryDeviceAndItsStartUpFolder) {
    ASSERT_EQ(RunScript("registry dump.reg\nfiles \"\\Windows\\Start Menu\"\n"), 0) << err_.str();
    EXPECT_EQ(ErrLines("startup ran").size(), 1u) << err_.str();
    EXPECT_NE(Read(options_.device / "dump.reg").find("[HKEY_LOCAL_MACHINE\\Software\\Orlix\\Camera]"), std::string::npos);
    EXPECT_EQ(out_.str(),
              "\\Windows\\Start Menu\\Camera.lnk 24\n"
              "\\Windows\\Start Menu\\Pictures & Videos.lnk 22\n"
              "\\Windows\\Start Menu\\Programs\\\n"
              "\\Windows\\Start Menu\\Programs\\Camera.lnk 24\n"
              "\\Windows\\Start Menu\\Programs\\Pictures & Videos.lnk 22\n");
    // The registry outlives the run: a second boot finds what the first one left.
    ASSERT_EQ(RunScript("registry again.reg\n"), 0) << err_.str();
    EXPECT_EQ(Read(options_.device / "again.reg"), Read(options_.device / "dump.reg"));
}

TEST_F(HostRunTest, ExitStatus) {
    struct Case {
        const char* script;
        int code;
    };
    const Case cases[] = {
        {"wait 10\n", 0},
        {"exit 7\nexit 8\n", 7},
        // The script stops when its main program ends, with the program's code.
        {"launch Sleeper.exe 500\nwait 100000\nexit 3\n", 42},
        // The main program is the first one launched.
        {"launch Sleeper.exe 500\nlaunch Sleeper.exe 10\nwait 100\nwait 1000\nexit 5\n", 42},
        {"launch Sleeper.exe 500\nwait 100\nexit 5\n", 5},
        {"launch Sleeper.exe 100\nwait 1000\nquit\n", 42},
        {"exit 255\n", 255},
        {"exit 256\n", kExitUsage},
        // 256 as a Linux status would be 0, success.
        {"launch Exit256.exe\nwait 100\n", 255},
        {"\xEF\xBB\xBF" "exit 4\n", 4},
    };
    for (const Case& c : cases) {
        fs::remove_all(options_.device);
        EXPECT_EQ(RunScript(c.script), c.code) << c.script << err_.str();
    }
}

// Virtual waits: a minute-long sleep is over at once, and "wait" gives exactly its time.
TEST_F(HostRunTest, WaitsRunOnTheVirtualClock) {
    ASSERT_EQ(RunScript("launch Sleeper.exe 60000\nwait 59990\nfiles \\Windows\\StartUp\nwait 20\nexit 1\n"), 42)
        << err_.str();
    EXPECT_EQ(ErrLines("sleeper woke").size(), 1u);
    EXPECT_EQ(out_.str(), "\\Windows\\StartUp\\Firstrun.lnk 26\n");
}

TEST_F(HostRunTest, WithoutAScriptItWaitsForItsPrograms) {
    options_.program = {"\\Windows\\Sleeper.exe", "30000"};
    EXPECT_EQ(RunNow(), 42) << err_.str();
    options_.program = {"\\Windows\\Nothing.exe"};
    EXPECT_EQ(RunNow(), kExitFailure);
    EXPECT_NE(err_.str().find("cannot start \\Windows\\Nothing.exe (no such program)"), std::string::npos) << err_.str();
}

TEST_F(HostRunTest, AnswersMessageBoxes) {
    EXPECT_EQ(RunScript("launch Ask.exe\nanswer no\nwait 100\n"), IDNO) << err_.str();
    EXPECT_EQ(RunScript("launch Ask.exe\nanswer default\nwait 100\n"), IDYES) << err_.str();
    EXPECT_EQ(RunScript("launch Ask.exe\nanswer ok\nwait 100\n"), kExitFailure);
    EXPECT_NE(err_.str().find("s.txt:2: answer: the box \"Go on?\" has no button 1"), std::string::npos) << err_.str();
    EXPECT_EQ(RunScript("wait 1\nanswer ok\n"), kExitFailure);
    EXPECT_NE(err_.str().find("s.txt:2: answer: no message box came up"), std::string::npos) << err_.str();
}

// Where a screenshot shows the box: the caption bar, inside the box's one-pixel frame, gives
// its place and width; the body is the window colour down to the bottom frame.
struct DrawnBox {
    POINT origin{};
    SIZE size{};
    RECT caption{};

    RECT OnScreen(RECT rect) const {
        OffsetRect(&rect, origin.x, origin.y);
        return rect;
    }
    std::string Centre(const RECT& rect) const {
        const RECT at = OnScreen(rect);
        return std::to_string((at.left + at.right) / 2) + " " + std::to_string((at.top + at.bottom) / 2);
    }
};

std::optional<DrawnBox> FindBox(const Picture& shot) {
    RECT bar{shot.width, shot.height, 0, 0};
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (shot.At(x, y) != OnScreen(COLOR_ACTIVECAPTION)) continue;
            bar = {std::min<LONG>(bar.left, x), std::min<LONG>(bar.top, y), std::max<LONG>(bar.right, x + 1),
                   std::max<LONG>(bar.bottom, y + 1)};
        }
    }
    if (bar.left >= bar.right) return std::nullopt;
    DrawnBox box;
    box.origin = {bar.left - 1, bar.top - 1};
    box.caption = bar;
    LONG bottom = bar.bottom;
    while (bottom < shot.height && shot.At(box.origin.x + 2, bottom) == OnScreen(COLOR_WINDOW)) ++bottom;
    if (bottom >= shot.height || shot.At(box.origin.x + 2, bottom) != OnScreen(COLOR_WINDOWFRAME)) return std::nullopt;
    box.size = {bar.right + 1 - box.origin.x, bottom + 1 - box.origin.y};
    return box;
}

// The box is drawn as the system draws it, so it shows in a screenshot; a tap on a button it
// draws presses that button.
TEST_F(HostRunTest, MessageBoxesAreDrawnAndTapped) {
    struct Case {
        const char* program;
        UINT type;
        std::size_t byDefault;
        std::size_t tapped;
        int code;
    };
    const Case cases[] = {
        {"Ask.exe", MB_YESNO, 0, 1, IDNO},
        {"Ask.exe", MB_YESNO, 0, 0, IDYES},
        // A long text wraps, and the box grows to hold it.
        {"Storage.exe", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, 1, 2, IDIGNORE},
    };
    LONG shortHeight = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // The window is up before its thread has painted it: a wait lets that thread finish.
        const std::string launch = std::string("launch ") + c.program + "\nwait-window Dialog\nwait 100\n";
        ASSERT_EQ(RunScript(launch + "screenshot box.png\nanswer default\nwait 100\n"),
                  MessageBoxDefaultButton(c.type))
            << err_.str();
        Picture shot;
        ASSERT_TRUE(ReadPng(options_.device / "box.png", shot));
        ASSERT_EQ(shot.width, 480);
        ASSERT_EQ(shot.height, 800);
        const std::optional<DrawnBox> box = FindBox(shot);
        ASSERT_TRUE(box) << "no box on the screen";
        EXPECT_EQ(box->size.cx, kMessageBoxWidth);
        EXPECT_EQ(box->caption.bottom - box->origin.y, kMessageBoxCaptionHeight);
        EXPECT_EQ(box->origin.x, (480 - kMessageBoxWidth) / 2);
        EXPECT_EQ(box->origin.y, (800 - box->size.cy) / 2);
        if (c.type == MB_YESNO) {
            shortHeight = box->size.cy;
        } else {
            EXPECT_GE(box->size.cy, shortHeight + 2 * 18) << "the text takes three lines";
        }

        // The caption and the text are drawn.
        EXPECT_GT(shot.CountOther(box->caption, OnScreen(COLOR_ACTIVECAPTION)), 40);
        const std::vector<RECT> buttons = MessageBoxButtonRects(c.type, box->size);
        ASSERT_EQ(buttons.size(), MessageBoxButtons(c.type).size());
        const RECT text = box->OnScreen({2, kMessageBoxCaptionHeight, box->size.cx - 2, buttons[0].top - 2});
        EXPECT_GT(shot.CountOther(text, OnScreen(COLOR_WINDOW)), 60);
        // The buttons: framed faces with their labels, the default one framed twice.
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            SCOPED_TRACE(i);
            const RECT button = box->OnScreen(buttons[i]);
            const LONG middle = (button.top + button.bottom) / 2;
            EXPECT_EQ(shot.At(button.left, middle), OnScreen(COLOR_WINDOWFRAME));
            EXPECT_EQ(shot.At(button.right - 1, middle), OnScreen(COLOR_WINDOWFRAME));
            EXPECT_EQ(shot.At(button.left + 1, middle), OnScreen(i == c.byDefault ? COLOR_WINDOWFRAME : COLOR_BTNFACE));
            EXPECT_EQ(shot.At(button.left - 2, middle), OnScreen(COLOR_WINDOW));
            RECT face = button;
            InflateRect(&face, -3, -3);
            EXPECT_GT(shot.CountOther(face, OnScreen(COLOR_BTNFACE)), 20);
        }

        // Where the screenshot shows a button, a tap presses it.
        EXPECT_EQ(RunScript(launch + "tap " + box->Centre(buttons[c.tapped]) + "\nwait 100\n"), c.code) << err_.str();
        if (c.type != MB_YESNO) continue;
        // Neither presses a button: the box is still up for "answer".
        for (const std::string& miss : {"tap " + box->Centre(text),
                                        "drag " + box->Centre(buttons[0]) + " " + box->Centre(buttons[1])}) {
            EXPECT_EQ(RunScript(launch + miss + "\nanswer no\nwait 100\n"), IDNO) << miss << "\n" << err_.str();
        }
    }
}

TEST_F(HostRunTest, CommandsThatFailNameTheirLine) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"wait 1\nlaunch \\Windows\\Nope.exe\n", "s.txt:2: cannot start \\Windows\\Nope.exe (no such program)"},
        {"resume\n", "s.txt:1: resume: the phone is not suspended"},
        {"suspend\nsuspend\n", "s.txt:2: suspend: the phone is suspended already"},
        {"event NoSuchEvent\n", "s.txt:1: event: no event named NoSuchEvent"},
        {"card remove SD\n", "s.txt:1: card: SD is not in"},
        {"card insert windows\n", "s.txt:1: card: windows is the name of an entry in the main storage's root"},
        {"\n\nfiles \\Nowhere\n", "s.txt:3: files: no folder \\Nowhere"},
        {"screenshot /no/such/folder/shot.png\n", "s.txt:1: screenshot: /no/such/folder/shot.png"},
        {"close Sleeper.exe\n", "s.txt:1: close: Sleeper.exe is not running"},
        {"launch Sleeper.exe 5000\nclose \\Windows\\Sleeper.exe\n", "s.txt:2: close: \\Windows\\Sleeper.exe has no window"},
        {"wait 1\nwait-window Nothing 500\n", "s.txt:2: wait-window: no window of class Nothing came up in 500 ms"},
        {"launch Sleeper.exe 100\nwait-window Nothing\n",
         "s.txt:2: wait-window: the main program ended before a window of class Nothing came up"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunScript(c.script), kExitFailure) << c.script;
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.script << "\n" << err_.str();
    }
    // A huge name is cut in the message.
    const std::string huge(1 << 20, 'x');
    for (const char* command : {"launch ", "close ", "wait-window ", "card insert "}) {
        EXPECT_EQ(RunScript(command + huge + "\n"), kExitFailure) << command;
        EXPECT_NE(err_.str().find(std::string(40, 'x') + "... (1048576 bytes)"), std::string::npos) << command;
        EXPECT_LT(err_.str().size(), 2000u) << command;
    }
}

TEST_F(HostRunTest, ABadScriptChangesNothing) {
    EXPECT_EQ(RunScript("wait 1\nlaunch\n"), kExitUsage);
    EXPECT_NE(err_.str().find("s.txt:2: usage: launch PATH"), std::string::npos) << err_.str();
    EXPECT_FALSE(fs::exists(options_.device));

    fs::create_directories(options_.device);
    std::ofstream(options_.device / "notes.txt") << "mine";
    EXPECT_EQ(RunScript("wait 1\n"), kExitFailure);
    EXPECT_NE(err_.str().find("is not a device folder"), std::string::npos) << err_.str();
}

TEST_F(HostRunTest, KeysStylusAndCards) {
    // The camera button's program is in front, so it gets the camera key.
    ASSERT_EQ(RunScript("launch Camera.exe\n"
                        "key camera\n"
                        "key up down\n"
                        "key up up\n"
                        "key camera-half down\n"
                        "key camera-half up\n"
                        "tap 10 20\n"
                        "drag 0 0 80 8\n"
                        "card insert \"Storage Card\"\n"
                        "files \\\n"
                        "card remove \"Storage Card\"\n"
                        "key q\n"
                        "wait 1000\n"),
              9)
        << err_.str();
    const auto lines = [this](const std::string& part) {
        std::string joined;
        for (const std::string& line : ErrLines(part)) joined += line + "|";
        return joined;
    };
    EXPECT_EQ(lines("key "), "key down 86|key down 0d|key up 0d|key up 86|key down 26|key up 26|key down 51|key up 51|");
    EXPECT_EQ(lines("af "), "af pressed|af released|");
    EXPECT_EQ(lines("stylus"),
              "stylus down 10,20|stylus up 10,20|stylus down 0,0|stylus move 10,1|stylus move 20,2|stylus move 30,3|"
              "stylus move 40,4|stylus move 50,5|stylus move 60,6|stylus move 70,7|stylus move 80,8|stylus up 80,8|");
    EXPECT_EQ(lines("card "), "card arrived DSK1:|card removed DSK1:|");
    EXPECT_NE(out_.str().find("\\Storage Card\\\n"), std::string::npos) << out_.str();
}

// The camera key on the desktop, or with another program in front, starts the button's program
// (the factory's button names \Windows\Camera.exe); pressed again it reaches that program.
TEST_F(HostRunTest, TheCameraKeyStartsItsProgramThenReachesIt) {
    for (const char* before : {"", "launch Waiter.exe\n"}) {
        SCOPED_TRACE(before);
        ASSERT_EQ(RunScript(std::string(before) +
                            "key camera\n"
                            "wait-window InputWindow\n"
                            "key camera\n"
                            // What its focus thread waits for, so that it ends with its window.
                            "key camera-half\n"
                            "key q\n"
                            "wait 1000\n"
                            "exit 0\n"),
                  0)
            << err_.str();
        std::string keys;
        for (const std::string& line : ErrLines("key ")) keys += line + "|";
        EXPECT_EQ(keys, "key down 86|key down 0d|key up 0d|key up 86|key down 51|key up 51|");
    }
}

// The system's own messages reach the program's window, and close ends it as the shell would.
TEST_F(HostRunTest, SystemMessagesAndClose) {
    ASSERT_EQ(RunScript("launch Input.exe\n"
                        "wait-window inputwindow\n"
                        "hibernate\n"
                        "cancel-mode\n"
                        "orientation 90\n"
                        "screenshot turned.png\n"
                        "orientation 180\n"
                        // What its focus thread waits for, so that it ends when the window does.
                        "key camera-half\n"
                        "close input.exe\n"
                        "wait 1000\n"
                        "exit 3\n"),
              9)
        << err_.str();
    std::string seen;
    for (const char* part : {"hibernate", "cancel mode", "setting ", "close"})
        for (const std::string& line : ErrLines(part)) seen += line.substr(line.find(part)) + "|";
    EXPECT_EQ(seen, "hibernate|cancel mode|setting 800x480|setting 480x800|close|");
    // The screenshot has the turned screen's size: its PNG header says 800 x 480.
    const std::string png = Read(options_.device / "turned.png");
    ASSERT_GE(png.size(), 24u);
    const auto word = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(word(16), 800);
    EXPECT_EQ(word(20), 480);
}

// A program that does not end when asked to fails the run, which says so and exits at once
// without tearing the phone down under the program's thread.
TEST_F(HostRunTest, AProgramThatDoesNotEndFailsTheRunWithoutTearingThePhoneDown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::ofstream(root_ / "s.txt", std::ios::binary) << "launch Stubborn.exe\nwait 100\n";
    options_.script = root_ / "s.txt";
    EXPECT_EXIT(host::Run(options_, &RegisterTestPrograms, out_, std::cerr), testing::ExitedWithCode(kExitFailure),
                "phone-sim: \\\\Windows\\\\Stubborn.exe did not end when asked to\n"
                ".*phone-sim: the phone is left as it is, not torn down under its programs\n");
}

// A second phone-sim on the folder fails at once and names the process that has it; the
// folder is the first one's to the end.
TEST_F(HostRunTest, OnePhoneAFolder) {
    ASSERT_EQ(RunScript("wait 1\n"), 0) << err_.str();
    const fs::path lockFile = options_.device / DeviceFolderLock::kFileName;
    EXPECT_EQ(Read(lockFile), std::to_string(::getpid()) + "\n");
    EXPECT_FALSE(fs::exists(options_.device / "factory-image.new"));
    const std::string registry = Read(options_.device / "registry.reg");
    {
        const DeviceFolderLock held(options_.device);
        EXPECT_EQ(RunScript("launch Writer.exe\nwait 10\n"), kExitFailure);
        const std::string inUse = options_.device.string() + " is in use by another phone-sim (process " +
                                  std::to_string(::getpid()) + ")";
        EXPECT_NE(err_.str().find(inUse), std::string::npos) << err_.str();
        // Another process meets the same lock.
        const std::string command = std::string(PHONE_SIM) + " run --device '" + options_.device.string() +
                                    "' --script '" + (root_ / "s.txt").string() + "' 2>'" + (root_ / "err.txt").string() + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), kExitFailure);
        EXPECT_NE(Read(root_ / "err.txt").find(inUse), std::string::npos) << Read(root_ / "err.txt");
        EXPECT_EQ(Read(options_.device / "registry.reg"), registry);
    }
    // Free again once the holder lets go.
    EXPECT_EQ(RunScript("launch Writer.exe\nwait 10\n"), 0) << err_.str();
    EXPECT_NE(Read(options_.device / "registry.reg").find("Writer"), std::string::npos);
}

// A fresh folder gets the lock too, in a new folder as in an empty one, and the image in it.
TEST_F(HostRunTest, LocksAFreshFolder) {
    enum class Before { Missing, Empty, HalfMade };
    for (const Before before : {Before::Missing, Before::Empty, Before::HalfMade}) {
        fs::remove_all(options_.device);
        if (before != Before::Missing) fs::create_directories(options_.device);
        // A run that ended while it copied the image leaves its lock and part of the copy.
        if (before == Before::HalfMade) {
            std::ofstream(options_.device / DeviceFolderLock::kFileName) << "123\n";
            fs::create_directories(options_.device / "factory-image.new" / "fs");
        }
        ASSERT_EQ(RunScript("wait 1\n"), 0) << err_.str();
        EXPECT_TRUE(fs::exists(options_.device / "registry.reg"));
        EXPECT_TRUE(fs::is_directory(options_.device / "fs" / "Windows"));
        EXPECT_TRUE(fs::exists(options_.device / DeviceFolderLock::kFileName));
        EXPECT_FALSE(fs::exists(options_.device / "factory-image.new"));
    }
    // A folder of something else gets nothing.
    fs::remove_all(options_.device);
    fs::create_directories(options_.device);
    std::ofstream(options_.device / "notes.txt") << "mine";
    EXPECT_EQ(RunScript("wait 1\n"), kExitFailure);
    EXPECT_FALSE(fs::exists(options_.device / DeviceFolderLock::kFileName));
}

// A registry that cannot be saved at the end fails the run, whatever the script said.
TEST_F(HostRunTest, ARegistryThatCannotBeSavedFailsTheRun) {
    ASSERT_EQ(RunScript("wait 1\n"), 0) << err_.str();
    const std::string registry = Read(options_.device / "registry.reg");
    // The save writes this temporary file first; a folder in its place cannot be opened.
    fs::create_directory(options_.device / "registry.reg.tmp");
    for (const char* script : {"launch Writer.exe\nwait 10\n", "launch Writer.exe\nwait 10\nexit 0\n",
                               "launch Writer.exe\nwait 10\nexit 7\n"}) {
        EXPECT_EQ(RunScript(script), kExitFailure) << script;
        EXPECT_NE(err_.str().find("phone-sim: cannot save the registry to " + (options_.device / "registry.reg").string() +
                                  ": the changes of this run are lost"),
                  std::string::npos)
            << err_.str();
        EXPECT_EQ(Read(options_.device / "registry.reg"), registry);
    }
}

TEST_F(HostRunTest, DebugOutputGoesToTheLog) {
    options_.log = root_ / "phone.log";
    ASSERT_EQ(RunScript("wait 1\n"), 0);
    EXPECT_NE(Read(root_ / "phone.log").find("startup ran\n"), std::string::npos);
    EXPECT_EQ(err_.str().find("startup ran"), std::string::npos);
}

}  // namespace
}  // namespace phone::host
