// phone-sim's runs, in process: boot from the factory image, the StartUp folder, the script's
// commands and the exit status, with small programs of the test's own.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "host/run.h"
#include "platform/debug.h"
#include "platform/format.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "platform/window.h"

namespace phone::host {
namespace {

namespace fs = std::filesystem;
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

int AskProgram(HINSTANCE, HINSTANCE, LPWSTR, int) { return MessageBox(nullptr, u"Go on?", u"Ask", MB_YESNO); }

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
        case WM_DESTROY:
            PostQuitMessage(9);
            return 0;
        default:
            return DefWindowProc(window, message, wParam, lParam);
    }
}

int InputProgram(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &InputProc;
    wc.hInstance = instance;
    wc.lpszClassName = u"InputWindow";
    RegisterClass(&wc);
    CreateWindowEx(0, u"InputWindow", u"Input", WS_VISIBLE, 0, 0, 480, 800, nullptr, nullptr, instance, nullptr);
    HANDLE focus = CreateThread(nullptr, 0, &FocusEvents, nullptr, 0, nullptr);
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    WaitForSingleObject(focus, INFINITE);
    CloseHandle(focus);
    return static_cast<int>(msg.wParam);
}

void RegisterTestPrograms(Processes& processes) {
    processes.Register(u"\\Windows\\Firstrun.exe", &StartUpProgram);
    processes.Register(u"\\Windows\\Sleeper.exe", &SleeperProgram);
    processes.Register(u"\\Windows\\Ask.exe", &AskProgram);
    processes.Register(u"\\Windows\\Input.exe", &InputProgram);
}

class HostRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "phone-sim-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        root_ = pattern;
        options_.action = Options::Action::Run;
        options_.device = root_ / "device";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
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

    fs::path root_;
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

TEST_F(HostRunTest, CommandsThatFailNameTheirLine) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"wait 1\nlaunch \\Windows\\Nope.exe\n", "s.txt:2: cannot start \\Windows\\Nope.exe (no such program)"},
        {"resume\n", "s.txt:1: resume: the phone is not suspended"},
        {"suspend\nsuspend\n", "s.txt:2: suspend: the phone is suspended already"},
        {"card remove SD\n", "s.txt:1: card: SD is not in"},
        {"card insert windows\n", "s.txt:1: card: windows is the name of an entry in the main storage's root"},
        {"\n\nfiles \\Nowhere\n", "s.txt:3: files: no folder \\Nowhere"},
        {"screenshot /no/such/folder/shot.png\n", "s.txt:1: screenshot: /no/such/folder/shot.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunScript(c.script), kExitFailure) << c.script;
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.script << "\n" << err_.str();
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
    ASSERT_EQ(RunScript("launch Input.exe\n"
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

TEST_F(HostRunTest, DebugOutputGoesToTheLog) {
    options_.log = root_ / "phone.log";
    ASSERT_EQ(RunScript("wait 1\n"), 0);
    EXPECT_NE(Read(root_ / "phone.log").find("startup ran\n"), std::string::npos);
    EXPECT_EQ(err_.str().find("startup ran"), std::string::npos);
}

}  // namespace
}  // namespace phone::host
