/*
 * Runs small programs, registered as callables under device paths, through the emulated process
 * calls and checks what comes back. A test registers an entry, starts it with CreateProcess, lets
 * it run on its own thread, then waits on the process handle and compares exit code, launch
 * records, snapshots, thread counts or memory. Entries that must stay alive block on an event
 * which the test or the fixture's teardown signals. Results written by an entry are read after the
 * process has ended or has signalled an event, so those waits order the accesses. Destructors of
 * program globals report through a shared log keyed by process id.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/kernel/kernel_service.h"
#include "platform/modules.h"
#include "platform/process/processes.h"
#include "platform/text.h"
#include "platform/window.h"
#include "tests/support/device_fixture.h"

namespace {

using ce::test::DeviceTest;

// Owns the handles of the processes started through Start and the event their entries block on.
// Teardown releases and waits for them, so a test may end while its programs are still running.
class ProcessTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // Manual reset and unsignalled at first: one SetEvent releases every entry waiting on it,
        // and an entry that waits later passes straight through.
        go = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
    }
    void TearDown() override {
        // Must come before the waits below. A test may end without signalling the event, as
        // ThreadsAreMappedToTheirProcess does, and its program would then block the infinite wait
        // forever.
        ce::SetEvent(go);
        for (ce::HANDLE handle : started) {
            ce::WaitForSingleObject(handle, ce::INFINITE);
            ce::CloseHandle(handle);
        }
        // Closed only after the started processes have ended, because their entries may be waiting
        // on it until then.
        ce::CloseHandle(go);
        DeviceTest::TearDown();
    }

    // Starts the program and keeps its process handle (closed at the end of the test).
    ce::PROCESS_INFORMATION Start(const char16_t* name, const char16_t* commandLine = nullptr, ce::DWORD flags = 0) {
        // Zeroed so that a failed start, which is reported but does not stop the test, returns
        // null handles and ids of 0.
        ce::PROCESS_INFORMATION info{};
        EXPECT_TRUE(
            ce::CreateProcess(name, commandLine, nullptr, nullptr, ce::FALSE, flags, nullptr, nullptr, nullptr, &info))
            << ce::WideToUtf8(name) << " " << ce::GetLastError();
        // From here the fixture owns the process handle, so callers must not close it. The thread
        // handle is closed at once: in the returned record only dwThreadId is of use, and a test
        // that needs the thread handle calls CreateProcess itself.
        if (info.hProcess) started.push_back(info.hProcess);
        if (info.hThread) ce::CloseHandle(info.hThread);
        return info;
    }

    // Waits first, because the exit code reads as STILL_ACTIVE until the process has ended. The
    // handle stays open and can be queried again.
    ce::DWORD Finish(ce::HANDLE process) {
        EXPECT_EQ(ce::WaitForSingleObject(process, ce::INFINITE), ce::WAIT_OBJECT_0);
        ce::DWORD code = 0;
        EXPECT_TRUE(ce::GetExitCodeProcess(process, &code));
        return code;
    }

    ce::Processes& processes() { return device().processes(); }

    ce::HANDLE go = nullptr;
    // Process handles waited on and closed in TearDown. Keeping them open also means that a
    // process can have ended while a handle to it still exists.
    std::vector<ce::HANDLE> started;
};

// The entry copies everything it can see into a local record on its own thread, since the current
// thread, process and module depend on who asks. The test reads the record only after Finish, and
// the entry's return value 7 must arrive as the exit code.
TEST_F(ProcessTest, TheEntryRunsOnAThreadOfItsOwnWithItsModuleAndCommandLine) {
    struct Seen {
        ce::HINSTANCE instance;
        ce::HINSTANCE previous;
        std::u16string commandLine;
        int show;
        ce::DWORD thread;
        ce::DWORD process;
        ce::HMODULE ownModule;
    } seen{};
    const ce::HMODULE module =
        processes().Register(u"\\Windows\\Camera.exe",
                             [&](ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
                                 seen = Seen{instance,
                                             previous,
                                             commandLine,
                                             show,
                                             ce::GetCurrentThreadId(),
                                             ce::GetCurrentProcessId(),
                                             ce::GetModuleHandle(nullptr)};
                                 return 7;
                             });

    const ce::PROCESS_INFORMATION info = Start(u"\\Windows\\Camera.exe", u"-ipc 1");
    EXPECT_EQ(Finish(info.hProcess), 7u);
    EXPECT_EQ(seen.instance, module);
    EXPECT_EQ(seen.previous, nullptr);
    EXPECT_EQ(seen.commandLine, u"-ipc 1");
    EXPECT_EQ(seen.show, ce::kDefaultShowCommand);
    EXPECT_EQ(seen.thread, info.dwThreadId);
    EXPECT_NE(seen.thread, ce::GetCurrentThreadId());
    EXPECT_EQ(seen.process, info.dwProcessId);
    EXPECT_NE(seen.process, 0u);
    EXPECT_EQ(seen.ownModule, module);

    // The module is the program's, named after its file.
    EXPECT_EQ(ce::GetModuleHandle(u"camera.exe"), module);
    char16_t path[260];
    // Stops the test on failure, because the buffer is uninitialised and is read as a string right
    // after.
    ASSERT_GT(ce::GetModuleFileName(module, path, 260), 0u);
    EXPECT_EQ(std::u16string(path), u"\\Windows\\Camera.exe");

    const auto launches = processes().Launches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].path, u"\\Windows\\Camera.exe");
    EXPECT_EQ(launches[0].commandLine, u"-ipc 1");
    EXPECT_EQ(launches[0].processId, info.dwProcessId);

    // Outside every program: the device's own process and the program-module fallback.
    EXPECT_EQ(ce::GetCurrentProcessId(), 0u);
    EXPECT_EQ(ce::GetModuleHandle(nullptr), nullptr);
}

TEST_F(ProcessTest, AStandInOnlyRecordsHowItWasStarted) {
    processes().RegisterStandIn(u"\\Windows\\pimg.exe");
    const ce::PROCESS_INFORMATION info = Start(u"pimg.exe", u"-v \\My Documents\\a.jpg");
    EXPECT_EQ(Finish(info.hProcess), 0u);
    // The program was started by its bare name, yet the record must hold the full registered path,
    // with the command line unchanged.
    const auto launches = processes().Launches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].path, u"\\Windows\\pimg.exe");
    EXPECT_EQ(launches[0].commandLine, u"-v \\My Documents\\a.jpg");
    EXPECT_THROW(processes().Register(u"\\Windows\\x.exe", nullptr), std::invalid_argument);
}

TEST_F(ProcessTest, AProcessIsStillActiveUntilItsEntryReturns) {
    processes().Register(u"\\Windows\\Firstrun.exe", [this](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
        ce::WaitForSingleObject(go, ce::INFINITE);
        return 0;
    });
    const ce::PROCESS_INFORMATION info = Start(u"\\Windows\\Firstrun.exe");
    ce::DWORD code = 0;
    // The query succeeds on a running process and yields STILL_ACTIVE. There is no race here: the
    // entry cannot return before the event is signalled further down.
    EXPECT_TRUE(ce::GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, ce::STILL_ACTIVE);
    EXPECT_EQ(ce::WaitForSingleObject(info.hProcess, 1000), ce::WAIT_TIMEOUT);
    ce::SetEvent(go);
    EXPECT_EQ(Finish(info.hProcess), 0u);

    // The wrong kind of handle.
    EXPECT_FALSE(ce::GetExitCodeProcess(go, &code));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_HANDLE);
}

TEST_F(ProcessTest, ProgramNamesResolveToTheirRegisteredPath) {
    processes().Register(u"\\Windows\\Camera.exe", [](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) { return 0; });
    processes().Register(u"\\Windows\\peghelp.exe", [](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) { return 0; });
    processes().Register(u"\\Storage Card\\Tool.exe", [](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) { return 0; });
    struct Case {
        const char16_t* name;
        const char16_t* resolved;  // null: no program
    };
    // Case is ignored, forward slashes count as backslashes and a missing extension is filled in,
    // so "camera" finds the program in \Windows. A bare name is not searched for elsewhere:
    // Tool.exe is registered on the storage card and is found only by its full path. A full path
    // with the wrong directory does not fall back to the file name either.
    const Case cases[] = {
        {u"\\Windows\\Camera.exe", u"\\Windows\\Camera.exe"},
        {u"\\WINDOWS\\camera.EXE", u"\\Windows\\Camera.exe"},
        {u"Camera.exe", u"\\Windows\\Camera.exe"},
        {u"camera", u"\\Windows\\Camera.exe"},
        {u"/Windows/Camera.exe", u"\\Windows\\Camera.exe"},
        {u"peghelp.exe", u"\\Windows\\peghelp.exe"},
        {u"\\Storage Card\\Tool.exe", u"\\Storage Card\\Tool.exe"},
        {u"Tool.exe", nullptr},
        {u"\\Program Files\\Camera.exe", nullptr},
        {u"\\Windows\\Wistrobel.exe", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ce::WideToUtf8(c.name));
        const auto resolved = processes().Resolve(c.name);
        EXPECT_EQ(resolved.has_value(), c.resolved != nullptr);
        // Compares only when both sides have a value. If just one has, the expectation above has
        // already failed, and a null string must not reach the comparison.
        if (resolved && c.resolved) {
            EXPECT_EQ(*resolved, c.resolved);
        }
        // CreateProcess must agree with Resolve for each name. It is called directly because Start
        // would report the failures wanted here as errors, so the handles are closed in the loop.
        ce::PROCESS_INFORMATION info{};
        const ce::BOOL ok =
            ce::CreateProcess(c.name, nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &info);
        EXPECT_EQ(ok != ce::FALSE, c.resolved != nullptr);
        if (ok) {
            Finish(info.hProcess);
            ce::CloseHandle(info.hProcess);
            ce::CloseHandle(info.hThread);
        } else {
            EXPECT_EQ(ce::GetLastError(), ce::ERROR_FILE_NOT_FOUND);
        }
    }
    // The program name is required. It is not taken from the command line, even when one is given.
    EXPECT_FALSE(ce::CreateProcess(nullptr, u"x", nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    // Without a record for them the new handles are closed, and the process still runs.
    EXPECT_TRUE(
        ce::CreateProcess(u"Camera.exe", nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, nullptr));
    // Unregister resolves a bare name as well. Nothing has waited for the process started just
    // above, so it may still be running when its program is removed.
    EXPECT_TRUE(processes().Unregister(u"Camera.exe"));
    EXPECT_FALSE(processes().Resolve(u"Camera.exe"));
}

TEST_F(ProcessTest, ASuspendedProcessStartsAtResumeThread) {
    std::atomic<bool> ran{false};
    processes().Register(u"\\Windows\\Camera.exe", [&](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
        ran = true;
        return 3;
    });
    ce::PROCESS_INFORMATION info{};
    // Calls CreateProcess directly, since Start closes the thread handle that ResumeThread needs.
    ASSERT_TRUE(ce::CreateProcess(u"Camera.exe", nullptr, nullptr, nullptr, ce::FALSE, ce::CREATE_SUSPENDED, nullptr,
                                  nullptr, nullptr, &info));
    started.push_back(info.hProcess);
    // The timeout and the untouched flag together show that the entry has not begun, rather than
    // that it is merely slow to return.
    EXPECT_EQ(ce::WaitForSingleObject(info.hProcess, 500), ce::WAIT_TIMEOUT);
    EXPECT_FALSE(ran);
    // ResumeThread returns the suspend count from before the call, so 1 means that this call let
    // the thread run.
    EXPECT_EQ(ce::ResumeThread(info.hThread), 1u);
    ce::CloseHandle(info.hThread);
    EXPECT_EQ(Finish(info.hProcess), 3u);
    EXPECT_TRUE(ran);
}

// A program's global: which instance it is, and the order globals end in.
std::mutex g_logMutex;
// Guarded by g_logMutex, as several process threads may append at once. Other tests create an
// AppObject too and leave lines behind, so a test that reads the log clears it before starting its
// programs.
std::vector<std::string> g_log;
std::atomic<int> g_instances{0};

// Each line starts with the id of the process it was written in.
void Log(const std::string& line) {
    const std::string process = std::to_string(ce::GetCurrentProcessId());
    std::lock_guard lock(g_logMutex);
    g_log.push_back(process + ": " + line);
}

// Picks the lines of one process, in the order written, and strips the id. The colon in the prefix
// matters: "4: " matches "4: app" but not "42: app".
std::vector<std::string> LogOf(ce::DWORD process) {
    const std::string prefix = std::to_string(process) + ": ";
    std::lock_guard lock(g_logMutex);
    std::vector<std::string> lines;
    for (const std::string& line : g_log) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    }
    return lines;
}

// Takes the next number when it is constructed and logs when it is destroyed, which makes both its
// identity and its end visible from outside the process.
struct AppObject {
    int instance = ++g_instances;
    ~AppObject() { Log("app"); }
};

// Logs on destruction whether the process still has its AppObject. When it was created after the
// AppObject, "app alive" proves that it was ended first.
struct Settings {
    ~Settings() {
        // Older globals are still there while a newer one ends.
        Log(ce::CurrentProcess().FindGlobal<AppObject>() ? "settings, app alive" : "settings, app gone");
    }
};

// Runs two instances of one program side by side, with the test's own process as a third owner of
// an AppObject, and compares addresses, instance numbers and the order of destruction.
TEST_F(ProcessTest, EachProcessHasItsOwnGlobalsEndingNewestFirstBeforeItEnds) {
    g_log.clear();
    g_instances = 0;
    std::mutex seenMutex;
    std::vector<AppObject*> seen;
    processes().Register(u"\\Windows\\Camera.exe", [&](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
        ce::Process& self = ce::CurrentProcess();
        // FindGlobal only looks and does not create, so it gives null until Global has made the
        // object. A second call to Global then returns the same object.
        EXPECT_EQ(self.FindGlobal<AppObject>(), nullptr);
        AppObject& app = self.Global<AppObject>();
        EXPECT_EQ(&self.Global<AppObject>(), &app);
        // Created after the AppObject on purpose, so newest-first order must end it while the
        // AppObject still exists.
        self.Global<Settings>();
        {
            std::lock_guard lock(seenMutex);
            // Both processes run this entry on their own threads and share the vector, hence the
            // lock.
            seen.push_back(&app);
        }
        // Holds both instances until each has been started, so that one cannot end and have its
        // address reused by the other's object.
        ce::WaitForSingleObject(go, ce::INFINITE);
        // The instance number travels out as the exit code. The three AppObjects take 1, 2 and 3
        // in whichever order they are constructed, so the codes must differ from each other.
        return app.instance;
    });

    // Two instances at once never share the object.
    const ce::PROCESS_INFORMATION first = Start(u"Camera.exe");
    const ce::PROCESS_INFORMATION second = Start(u"Camera.exe");
    EXPECT_NE(first.dwProcessId, second.dwProcessId);
    // The device's own process has its own too.
    AppObject& mine = ce::CurrentProcess().Global<AppObject>();

    ce::SetEvent(go);
    const ce::DWORD a = Finish(first.hProcess);
    const ce::DWORD b = Finish(second.hProcess);
    EXPECT_NE(a, b);
    EXPECT_NE(static_cast<int>(a), mine.instance);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0], seen[1]);

    // Both processes' globals ended on their own thread before their handles were signalled,
    // newest first.
    const std::vector<std::string> ended = {"settings, app alive", "app"};
    EXPECT_EQ(LogOf(first.dwProcessId), ended);
    EXPECT_EQ(LogOf(second.dwProcessId), ended);
}

// Calls ExitProcess from below several frames: a start depth of 3 goes through 2 and 1 and exits
// at 0. Should that call ever return, the recursion stops at -1 and the entry goes on to log "not
// reached".
void ExitDeepInside(int depth) {
    if (depth < 0) return;
    if (depth == 0) ce::ExitProcess(42);
    ExitDeepInside(depth - 1);
}

TEST_F(ProcessTest, ExitProcessOnTheMainThreadEndsItWithItsCode) {
    g_log.clear();
    processes().Register(u"\\Windows\\Camera.exe", [](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
        ce::CurrentProcess().Global<AppObject>();
        ExitDeepInside(3);
        Log("not reached");
        return 0;
    });
    const ce::PROCESS_INFORMATION info = Start(u"Camera.exe");
    EXPECT_EQ(Finish(info.hProcess), 42u);
    // One line proves two things: the program's global was still destroyed on this way out, and
    // nothing after the ExitProcess call ran.
    EXPECT_EQ(LogOf(info.dwProcessId), std::vector<std::string>{"app"});
}

TEST_F(ProcessTest, ASecondProcessFindsTheFirstOnesMutex) {
    ce::HANDLE ready = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
    // Both instances run this same entry, and the mutex decides which role they play. Creating a
    // mutex whose name exists still returns a handle and reports the fact through the last error,
    // so the error has to be read before any other call.
    processes().Register(u"\\Windows\\Camera.exe", [&](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
        ce::HANDLE mutex = ce::CreateMutex(nullptr, ce::FALSE, u"ZuvekCameraInstance");
        if (ce::GetLastError() == ce::ERROR_ALREADY_EXISTS) {
            ce::CloseHandle(mutex);
            return 1;
        }
        ce::SetEvent(ready);
        // The first instance keeps its handle open while the second runs. A named mutex disappears
        // with its last handle, and the second would then take itself for the first.
        ce::WaitForSingleObject(go, ce::INFINITE);
        ce::CloseHandle(mutex);
        return 0;
    });
    const ce::PROCESS_INFORMATION first = Start(u"Camera.exe");
    // Without this wait the second instance could create the mutex first, and the expected exit
    // codes would be swapped.
    ASSERT_EQ(ce::WaitForSingleObject(ready, ce::INFINITE), ce::WAIT_OBJECT_0);
    const ce::PROCESS_INFORMATION second = Start(u"Camera.exe");
    EXPECT_EQ(Finish(second.hProcess), 1u);
    ce::SetEvent(go);
    EXPECT_EQ(Finish(first.hProcess), 0u);
    ce::CloseHandle(ready);
}

// WM_CLOSE falls through to DefWindowProc, which destroys the window. The resulting WM_DESTROY
// posts the quit message that ends the program's message loop.
ce::LRESULT CameraWindowProc(ce::HWND window, ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam) {
    if (message == ce::WM_DESTROY) {
        ce::PostQuitMessage(0);
        return 0;
    }
    return ce::DefWindowProc(window, message, wParam, lParam);
}

TEST_F(ProcessTest, ASecondProcessFindsTheFirstOnesWindowAndItsProcess) {
    ce::HANDLE ready = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
    std::atomic<ce::DWORD> ownerProcess{0};
    // Written by the program before it signals the ready event and read by the test after the
    // process has ended, so it needs no atomic.
    ce::HWND created = nullptr;
    processes().Register(u"\\Windows\\Camera.exe", [&](ce::HINSTANCE instance, ce::HINSTANCE, ce::LPWSTR, int) {
        ce::WNDCLASS wc{};
        wc.lpfnWndProc = &CameraWindowProc;
        wc.hInstance = instance;
        wc.lpszClassName = u"Zuvek20_Main";
        // Each failing step has its own exit code, so the final expectation of 0 also tells which
        // step went wrong.
        if (!ce::RegisterClass(&wc)) return 2;
        created =
            ce::CreateWindowEx(0, u"Zuvek20_Main", u"Camera", ce::WS_VISIBLE, ce::CW_USEDEFAULT, ce::CW_USEDEFAULT,
                               ce::CW_USEDEFAULT, ce::CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
        if (!created) return 3;
        ce::SetEvent(ready);
        ce::MSG msg{};
        while (ce::GetMessage(&msg, nullptr, 0, 0) > 0) ce::DispatchMessage(&msg);
        // The loop ends on WM_QUIT, whose wParam is the value given to PostQuitMessage, here 0.
        return static_cast<int>(msg.wParam);
    });
    processes().Register(u"\\Windows\\Second.exe", [&](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
        ce::HWND first = ce::FindWindow(u"Zuvek20_Main", nullptr);
        if (!first) return 1;
        ce::DWORD process = 0;
        ce::GetWindowThreadProcessId(first, &process);
        ownerProcess = process;
        // Posted, not sent, so the second program does not wait for the window to close and may
        // end before the first one does.
        ce::PostMessage(first, ce::WM_CLOSE, 0, 0);
        return 0;
    });
    const ce::PROCESS_INFORMATION camera = Start(u"Camera.exe");
    ASSERT_EQ(ce::WaitForSingleObject(ready, ce::INFINITE), ce::WAIT_OBJECT_0);
    const ce::PROCESS_INFORMATION second = Start(u"Second.exe");
    EXPECT_EQ(Finish(second.hProcess), 0u);
    EXPECT_EQ(ownerProcess.load(), camera.dwProcessId);
    // Closed by the second one.
    EXPECT_EQ(Finish(camera.hProcess), 0u);
    EXPECT_FALSE(ce::IsWindow(created));
    ce::CloseHandle(ready);
}

TEST_F(ProcessTest, TheSnapshotListsTheRunningProcessesOldestFirst) {
    processes().Register(u"\\Windows\\Hopper.exe", [this](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
        ce::WaitForSingleObject(go, ce::INFINITE);
        return 0;
    });
    processes().Register(u"\\Windows\\Quick.exe", [](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) { return 0; });
    const ce::PROCESS_INFORMATION hopper = Start(u"Hopper.exe");
    // Runs to its end between the two starts of Hopper.exe. Its handle stays open in the fixture,
    // so its absence from the list shows that a snapshot follows running processes, not open
    // handles.
    Finish(Start(u"Quick.exe").hProcess);
    const ce::PROCESS_INFORMATION camera = Start(u"\\Windows\\Hopper.exe");

    // Collects name and id of each listed process, checking that the parent is 0, the id of the
    // test's own process, which started them.
    auto walk = [] {
        std::vector<std::pair<std::u16string, ce::DWORD>> seen;
        ce::HANDLE snapshot = ce::CreateToolhelp32Snapshot(ce::TH32CS_SNAPPROCESS | ce::TH32CS_SNAPNOHEAPS, 0);
        EXPECT_NE(snapshot, ce::INVALID_HANDLE_VALUE);
        ce::PROCESSENTRY32 entry{};
        entry.dwSize = sizeof(entry);
        for (ce::BOOL more = ce::Process32First(snapshot, &entry); more; more = ce::Process32Next(snapshot, &entry)) {
            seen.emplace_back(entry.szExeFile, entry.th32ProcessID);
            EXPECT_EQ(entry.th32ParentProcessID, 0u);
        }
        // Read before the snapshot is closed, so that it is the error of the walk. With no process
        // running, Process32First itself fails and must give the same error, which the second walk
        // relies on.
        EXPECT_EQ(ce::GetLastError(), ce::ERROR_NO_MORE_FILES);
        EXPECT_TRUE(ce::CloseToolhelp32Snapshot(snapshot));
        return seen;
    };
    using Seen = std::vector<std::pair<std::u16string, ce::DWORD>>;
    EXPECT_EQ(walk(), (Seen{{u"Hopper.exe", hopper.dwProcessId}, {u"Hopper.exe", camera.dwProcessId}}));
    ce::SetEvent(go);
    Finish(hopper.hProcess);
    Finish(camera.hProcess);
    EXPECT_EQ(walk(), Seen{});

    // Errors of the walk.
    ce::HANDLE snapshot = ce::CreateToolhelp32Snapshot(ce::TH32CS_SNAPPROCESS, 0);
    ce::PROCESSENTRY32 small{};
    // A record that claims to be smaller than the structure must be refused before it is filled
    // in.
    small.dwSize = sizeof(small) - 4;
    EXPECT_FALSE(ce::Process32First(snapshot, &small));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(ce::CloseToolhelp32Snapshot(snapshot));
    EXPECT_FALSE(ce::CloseToolhelp32Snapshot(go));
    EXPECT_FALSE(ce::Process32First(go, &small));
    // The record still has its short size here, yet the expected error is the one for the handle,
    // so the handle is judged before the size.
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_HANDLE);

    processes().FailSnapshots(true);
    // A failed creation returns INVALID_HANDLE_VALUE rather than null, so a null check would miss
    // it.
    EXPECT_EQ(ce::CreateToolhelp32Snapshot(ce::TH32CS_SNAPPROCESS, 0), ce::INVALID_HANDLE_VALUE);
}

TEST_F(ProcessTest, AThreadStartedByAProcessThreadBelongsToThatProcess) {
    struct Seen {
        ce::DWORD process = 0;
        ce::HMODULE module = nullptr;
        void* app = nullptr;
        ce::DWORD thread = 0;
    };
    // Static because a thread routine is a plain function pointer and its lambda cannot capture. A
    // static keeps its value when the test is repeated, hence the reset.
    static Seen s_worker;
    s_worker = Seen{};
    processes().Register(u"\\Windows\\Camera.exe", [](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
        ce::CurrentProcess().Global<AppObject>();
        ce::HANDLE worker = ce::CreateThread(
            nullptr, 0,
            [](void*) -> ce::DWORD {
                s_worker = Seen{ce::GetCurrentProcessId(), ce::GetModuleHandle(nullptr),
                                ce::CurrentProcess().FindGlobal<AppObject>(), ce::GetCurrentThreadId()};
                return 0;
            },
            nullptr, 0, nullptr);
        // The entry outlives its worker, so the record is complete by the time Finish returns in
        // the test.
        ce::WaitForSingleObject(worker, ce::INFINITE);
        ce::CloseHandle(worker);
        return 0;
    });
    const ce::PROCESS_INFORMATION info = Start(u"Camera.exe");
    Finish(info.hProcess);
    EXPECT_EQ(s_worker.process, info.dwProcessId);
    EXPECT_EQ(s_worker.module, ce::GetModuleHandle(u"Camera.exe"));
    // The object was created on the main thread and found from the worker, so globals belong to
    // the process and not to a thread.
    EXPECT_NE(s_worker.app, nullptr);
}

TEST_F(ProcessTest, ExitProcessOnAnotherThreadFixesTheExitCodeAndEndsThatThread) {
    static std::atomic<bool> s_after;
    s_after = false;
    processes().Register(u"\\Windows\\Camera.exe", [](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
        ce::HANDLE worker = ce::CreateThread(
            nullptr, 0,
            [](void*) -> ce::DWORD {
                ce::ExitProcess(9);
                s_after = true;
                return 0;
            },
            nullptr, 0, nullptr);
        ce::WaitForSingleObject(worker, ce::INFINITE);
        ce::DWORD code = 0;
        ce::GetExitCodeThread(worker, &code);
        ce::CloseHandle(worker);
        // With the worker's code at 9 this returns 109. The test expects 9, so a main thread
        // result that replaced the code already fixed would show up.
        return static_cast<int>(code) + 100;
    });
    const ce::PROCESS_INFORMATION info = Start(u"Camera.exe");
    const ce::DWORD code = Finish(info.hProcess);
    // The worker ended with the code; the main thread went on, and its own result did not count.
    EXPECT_EQ(code, 9u);
    EXPECT_FALSE(s_after);
}

TEST_F(ProcessTest, ThreadsAreMappedToTheirProcess) {
    processes().Register(u"\\Windows\\Camera.exe", [this](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
        ce::WaitForSingleObject(go, ce::INFINITE);
        return 0;
    });
    // The program stays blocked for the rest of the test, so its main thread can be looked up
    // without a race. TearDown lets it go.
    const ce::PROCESS_INFORMATION info = Start(u"Camera.exe");
    EXPECT_EQ(ce::ProcessIdOfThread(info.dwThreadId), info.dwProcessId);
    EXPECT_EQ(ce::ProcessIdOfThread(ce::GetCurrentThreadId()), 0u);
    auto running = processes().Running();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0]->fileName(), u"Camera.exe");
    EXPECT_EQ(running[0]->mainThreadId(), info.dwThreadId);
    EXPECT_EQ(processes().Find(info.dwProcessId), running[0]);
}

// The process list's thread count of a process; 0 when it is not listed.
ce::DWORD ListedThreads(ce::DWORD processId) {
    ce::HANDLE snapshot = ce::CreateToolhelp32Snapshot(ce::TH32CS_SNAPPROCESS, 0);
    EXPECT_NE(snapshot, ce::INVALID_HANDLE_VALUE);
    ce::PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    ce::DWORD threads = 0;
    for (ce::BOOL more = ce::Process32First(snapshot, &entry); more; more = ce::Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == processId) threads = entry.cntThreads;
    }
    ce::CloseToolhelp32Snapshot(snapshot);
    return threads;
}

// A program with workers (one of them starting a helper of its own) that it ends before it
// ends itself: its count goes up with them and back, and no thread outlives it.
TEST_F(ProcessTest, TheThreadCountFollowsTheProgramsThreadsAndNoneOutlivesIt) {
    // Events in the order they are signalled: the program reports its workers, the test releases
    // them, the program reports that they are gone, the test lets it end. They are manual reset
    // because several threads wait for the release.
    struct Sync {
        ce::HANDLE spawned, release, joined, finish;
    };
    static Sync s_sync;
    s_sync = Sync{ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr), ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr),
                  ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr), ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr)};
    static constexpr ce::LPTHREAD_START_ROUTINE kWait = [](void*) -> ce::DWORD {
        return ce::WaitForSingleObject(s_sync.release, ce::INFINITE);
    };
    // Waits for its helper rather than for the release itself. The release ends the helper, and
    // that in turn ends this worker.
    static constexpr ce::LPTHREAD_START_ROUTINE kWaitWithHelper = [](void*) -> ce::DWORD {
        ce::HANDLE helper = ce::CreateThread(nullptr, 0, kWait, nullptr, 0, nullptr);
        ce::WaitForSingleObject(helper, ce::INFINITE);
        ce::CloseHandle(helper);
        return 0;
    };
    processes().Register(u"\\Windows\\Camera.exe", [](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
        std::vector<ce::HANDLE> workers;
        workers.push_back(ce::CreateThread(nullptr, 0, kWait, nullptr, 0, nullptr));
        workers.push_back(ce::CreateThread(nullptr, 0, kWaitWithHelper, nullptr, 0, nullptr));
        // Not started yet, it exists all the same.
        workers.push_back(ce::CreateThread(nullptr, 0, kWait, nullptr, ce::CREATE_SUSPENDED, nullptr));
        ce::SetEvent(s_sync.spawned);
        ce::WaitForSingleObject(s_sync.release, ce::INFINITE);
        // The suspended worker has to be resumed, or the wait for all workers would never finish.
        // It ends at once, since the release event stays signalled.
        ce::ResumeThread(workers.back());
        ce::WaitForMultipleObjects(static_cast<ce::DWORD>(workers.size()), workers.data(), ce::TRUE, ce::INFINITE);
        for (ce::HANDLE worker : workers) ce::CloseHandle(worker);
        ce::SetEvent(s_sync.joined);
        ce::WaitForSingleObject(s_sync.finish, ce::INFINITE);
        return 0;
    });
    const ce::PROCESS_INFORMATION info = Start(u"Camera.exe");
    // Keeps the process object alive, so its thread count can still be read after the process has
    // ended.
    const std::shared_ptr<ce::Process> process = processes().Find(info.dwProcessId);
    ASSERT_NE(process, nullptr);

    ASSERT_EQ(ce::WaitForSingleObject(s_sync.spawned, ce::INFINITE), ce::WAIT_OBJECT_0);
    // Whether the helper has started yet depends on its worker; wait until it is parked.
    while (device().kernel().BlockedWaiterCount() < 4) ce::Sleep(1);
    // The main thread, the plain worker, the worker with a helper, the helper and the suspended
    // worker make 5. The first four are the ones that block, which is what the loop above waits
    // for.
    EXPECT_EQ(ListedThreads(info.dwProcessId), 5u);
    EXPECT_EQ(process->threadCount(), 5u);

    ce::SetEvent(s_sync.release);
    ASSERT_EQ(ce::WaitForSingleObject(s_sync.joined, ce::INFINITE), ce::WAIT_OBJECT_0);
    // The workers and the helper have ended, and only the main thread is left, waiting for the
    // finish event.
    EXPECT_EQ(ListedThreads(info.dwProcessId), 1u);

    ce::SetEvent(s_sync.finish);
    Finish(info.hProcess);
    EXPECT_EQ(ListedThreads(info.dwProcessId), 0u);
    EXPECT_EQ(process->threadCount(), 0u);
    for (ce::HANDLE event : {s_sync.spawned, s_sync.release, s_sync.joined, s_sync.finish}) ce::CloseHandle(event);
}

// What a program reserved is its own, and comes back when it ends without freeing it; a global
// of the program still writes into it as it ends.
TEST_F(ProcessTest, AProgramsMemoryIsItsOwnAndIsReleasedWhenItEnds) {
    static constexpr ce::DWORD kSize = 2u << 20;
    struct Shared {
        std::uint8_t* block = nullptr;
        ce::BOOL freedFromAnotherThread = ce::FALSE;
        ce::HANDLE ready = nullptr;
    };
    static Shared s_shared;
    s_shared = Shared{};
    s_shared.ready = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
    // Writes over the whole block while the program's globals are ending. The memory must
    // therefore be released after the globals, or this write would hit an address that is no
    // longer mapped.
    struct Buffers {
        ~Buffers() {
            if (s_shared.block) std::memset(s_shared.block, 0x5A, kSize);
        }
    };
    processes().Register(u"\\Windows\\Camera.exe", [this](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
        ce::CurrentProcess().Global<Buffers>();
        s_shared.block = static_cast<std::uint8_t*>(
            ce::VirtualAlloc(nullptr, kSize, ce::MEM_RESERVE | ce::MEM_COMMIT, ce::PAGE_READWRITE));
        if (!s_shared.block) return 1;
        std::memset(s_shared.block, 1, kSize);
        // A thread of its own may free it: here it commits again, which is as good a proof.
        ce::HANDLE worker = ce::CreateThread(
            nullptr, 0,
            [](void*) -> ce::DWORD {
                // The comparison becomes the thread's exit code: 1 when the commit returned the
                // same address, 0 otherwise. The entry turns that into its own result of 0 or 2.
                return ce::VirtualAlloc(s_shared.block, 1, ce::MEM_COMMIT, ce::PAGE_READWRITE) == s_shared.block;
            },
            nullptr, 0, nullptr);
        ce::WaitForSingleObject(worker, ce::INFINITE);
        ce::DWORD committed = 0;
        ce::GetExitCodeThread(worker, &committed);
        ce::CloseHandle(worker);
        ce::SetEvent(s_shared.ready);
        ce::WaitForSingleObject(go, ce::INFINITE);
        return committed == 1 ? 0 : 2;
    });
    ce::MEMORYSTATUS before{};
    ce::GlobalMemoryStatus(&before);
    const ce::PROCESS_INFORMATION info = Start(u"Camera.exe");
    ASSERT_EQ(ce::WaitForSingleObject(s_shared.ready, ce::INFINITE), ce::WAIT_OBJECT_0);
    ASSERT_NE(s_shared.block, nullptr);
    ce::MEMORYSTATUS during{};
    ce::GlobalMemoryStatus(&during);
    // The difference must be exactly the 2 MiB block (2097152 bytes), so starting the program may
    // not change the available physical memory in any other way.
    EXPECT_EQ(during.dwAvailPhys, before.dwAvailPhys - kSize);

    // Another process (the test's own) cannot touch the reservation.
    EXPECT_FALSE(ce::VirtualFree(s_shared.block, 0, ce::MEM_RELEASE));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ce::VirtualAlloc(s_shared.block, 1, ce::MEM_COMMIT, ce::PAGE_READWRITE), nullptr);

    ce::SetEvent(go);
    EXPECT_EQ(Finish(info.hProcess), 0u);
    ce::MEMORYSTATUS after{};
    ce::GlobalMemoryStatus(&after);
    // The program never calls VirtualFree, so these figures return to their old values only if
    // ending the process gives back both the memory and the address range, before its handle is
    // signalled.
    EXPECT_EQ(after.dwAvailPhys, before.dwAvailPhys);
    EXPECT_EQ(after.dwAvailVirtual, before.dwAvailVirtual);
    ce::CloseHandle(s_shared.ready);
}

}  // namespace
