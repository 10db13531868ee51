// Foreground and activation, injected keys and stylus, the system messages, and modal message
// boxes.
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "platform/window.h"
#include "platform/window/message_box_host.h"
#include "platform/window/windows.h"
#include "tests/platform/window_test_support.h"

namespace {

using namespace ce;
using test::Behaviour;
using test::MakeWindow;
using test::WindowTest;
using test::WindowThread;

// One received WM_ACTIVATE. The other window is the one losing the foreground when this one gains
// it, and the one gaining it when this one loses it; it is null when there is none.
struct Activation {
    WORD state;
    HWND other;
};

// Keeps the order of arrival, so a whole history can be compared in one expectation. The state is
// only the low word of wParam; the high word is the minimized flag, which is checked separately
// for each message.
std::vector<Activation> Activations(const Behaviour& behaviour) {
    std::vector<Activation> out;
    for (const auto& received : behaviour.Of(WM_ACTIVATE)) {
        EXPECT_EQ(HIWORD(received.wParam), 0) << "never minimized";
        out.push_back({LOWORD(received.wParam), reinterpret_cast<HWND>(received.lParam)});
    }
    return out;
}

bool operator==(const Activation& a, const Activation& b) { return a.state == b.state && a.other == b.other; }

// Lets a failed comparison print the state and window. It must stay in the same namespace as
// Activation, because the test library finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Activation& a) {
    return out << "{" << a.state << ", " << a.other << "}";
}

// Returns once the window's thread has handled everything sent to it before.
void Sync(HWND hwnd) { SendMessage(hwnd, WM_NULL, 0, 0); }

// --- activation ---------------------------------------------------------------------------------

using ActivationTest = WindowTest;

// Moves the foreground from a window of this thread to one of another thread and back, and
// compares both logs after each switch. Each side must name the opposite window.
TEST_F(ActivationTest, EveryForegroundChangeSendsWmActivateToBothWindows) {
    Behaviour here;
    HWND mine = MakeWindow(&here);
    EXPECT_EQ(Activations(here), (std::vector<Activation>{{WA_ACTIVE, nullptr}}));
    EXPECT_EQ(GetActiveWindow(), mine);

    Behaviour there;
    WindowThread other(&there);
    test::PumpAll();  // this thread takes its WM_ACTIVATE from the other one's switch
    Sync(other.hwnd());
    EXPECT_EQ(GetForegroundWindow(), other.hwnd());
    // The active window is kept per thread while the foreground window is shared by all, so this
    // thread has none while the other one is in front.
    EXPECT_EQ(GetActiveWindow(), nullptr) << "the foreground window is another thread's";
    // The log has not been cleared since the window was made, so its first activation is still at
    // the front of the list.
    EXPECT_EQ(Activations(here), (std::vector<Activation>{{WA_ACTIVE, nullptr}, {WA_INACTIVE, other.hwnd()}}));
    EXPECT_EQ(Activations(there), (std::vector<Activation>{{WA_ACTIVE, mine}}));
    EXPECT_EQ(there.Of(WM_ACTIVATE)[0].thread, other.id());

    here.Clear();
    there.Clear();
    // The low bit set, as the programs pass it.
    ASSERT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(mine) | 1)));
    // The deactivation goes to a window of another thread, so its log is read only after a round
    // trip to that thread.
    Sync(other.hwnd());
    EXPECT_EQ(GetForegroundWindow(), mine);
    EXPECT_EQ(Activations(here), (std::vector<Activation>{{WA_ACTIVE, other.hwnd()}}));
    EXPECT_EQ(Activations(there), (std::vector<Activation>{{WA_INACTIVE, mine}}));

    here.Clear();
    ASSERT_TRUE(SetForegroundWindow(mine));
    EXPECT_TRUE(here.Of(WM_ACTIVATE).empty()) << "no change, no message";
    SetLastError(0);
    EXPECT_FALSE(SetForegroundWindow(reinterpret_cast<HWND>(0x9990)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(ActivationTest, TheForegroundPassesOnWhenItsWindowGoes) {
    Behaviour mainLog, popupLog, otherLog;
    // The creation order sets up the rest: each new visible window comes to the front, which
    // leaves the popup first, then its owner, then this one.
    HWND other = MakeWindow(&otherLog);
    HWND main = MakeWindow(&mainLog);
    HWND popup = MakeWindow(&popupLog, WS_VISIBLE | WS_POPUP, {0, 0, 10, 10}, main);
    ASSERT_EQ(GetForegroundWindow(), popup);
    mainLog.Clear();
    otherLog.Clear();
    popupLog.Clear();

    ASSERT_TRUE(DestroyWindow(popup));
    EXPECT_EQ(GetForegroundWindow(), main) << "an owned window hands the foreground to its owner";
    // The popup hears that it lost the foreground before it is destroyed, while its handle still
    // works in its handler.
    EXPECT_EQ(popupLog.Messages({WM_ACTIVATE, WM_DESTROY}), (std::vector<UINT>{WM_ACTIVATE, WM_DESTROY}));
    EXPECT_EQ(Activations(popupLog), (std::vector<Activation>{{WA_INACTIVE, main}}));
    // The owner is told the handle of the window that is going away, so that handle must not be
    // taken for a lasting one.
    EXPECT_EQ(Activations(mainLog), (std::vector<Activation>{{WA_ACTIVE, popup}}));

    mainLog.Clear();
    // This window has no owner to fall back on, so the foreground goes to the remaining visible
    // window.
    ShowWindow(main, SW_HIDE);
    EXPECT_EQ(GetForegroundWindow(), other);
    EXPECT_EQ(Activations(mainLog), (std::vector<Activation>{{WA_INACTIVE, other}}));
    EXPECT_EQ(Activations(otherLog), (std::vector<Activation>{{WA_ACTIVE, main}}));

    ShowWindow(main, SW_SHOWNA);
    EXPECT_EQ(GetForegroundWindow(), other) << "shown without activation";
    ShowWindow(main, SW_SHOW);
    EXPECT_EQ(GetForegroundWindow(), main);

    otherLog.Clear();
    mainLog.Clear();
    DestroyWindow(other);
    EXPECT_TRUE(otherLog.Of(WM_ACTIVATE).empty()) << "it was not in front";
    // No window is left to take over, so the last deactivation names null.
    DestroyWindow(main);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(Activations(mainLog), (std::vector<Activation>{{WA_INACTIVE, nullptr}}));
}

// --- injected input -----------------------------------------------------------------------------

using InputTest = WindowTest;

TEST_F(InputTest, KeysGoToTheFocusWindowInsideTheForegroundWindow) {
    Behaviour mainLog, childLog, otherLog;
    HWND main = MakeWindow(&mainLog);
    HWND child = MakeWindow(&childLog, WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, main);
    // The low word of lParam is the repeat count, bit 30 says the key was already down and bit 31
    // marks a release. The first press gives 0x00000001, the second finds the key down and gives
    // 0x40000001, and the release sets both bits, 0xC0000001.
    const struct {
        bool down;
        LPARAM lParam;
    } presses[] = {{true, 0x00000001}, {true, 0x40000001}, {false, static_cast<LPARAM>(0xC0000001u)}};
    for (const auto& press : presses) EXPECT_TRUE(windows().InjectKey(VK_RETURN, press.down));
    test::PumpAll();
    const auto keys = mainLog.Log();
    std::vector<LPARAM> seen;
    for (const auto& received : keys) {
        // The log also holds the messages from creation and activation, so only the key messages
        // are picked out.
        if (received.message == WM_KEYDOWN || received.message == WM_KEYUP) {
            EXPECT_EQ(received.wParam, VK_RETURN);
            seen.push_back(received.lParam);
        }
    }
    EXPECT_EQ(seen, (std::vector<LPARAM>{presses[0].lParam, presses[1].lParam, presses[2].lParam}))
        << "repeat count, previous state and transition";

    // SetFocus returns the previous focus window, which shows that the main window had the focus
    // while it received the keys above.
    ASSERT_EQ(SetFocus(child), main);
    EXPECT_EQ(GetFocus(), child);
    // The last two arguments become the low and high words of lParam: a count of 3 and 0x0148 give
    // 0x01480003.
    EXPECT_TRUE(windows().InjectKey(VK_LEFT, true, 3, 0x0148));
    test::PumpAll();
    ASSERT_EQ(childLog.Of(WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(childLog.Of(WM_KEYDOWN)[0].lParam, MAKELPARAM(3, 0x0148));
    EXPECT_EQ(GetKeyState(VK_LEFT) & 0x8000, 0x8000);

    // Making this window brings it to the front between the press and the release. The child saw
    // VK_LEFT go down, yet the release goes to the new window, and the key state is still cleared.
    HWND other = MakeWindow(&otherLog);
    EXPECT_TRUE(windows().InjectKey(VK_LEFT, false));
    test::PumpAll();
    EXPECT_EQ(otherLog.Of(WM_KEYUP).size(), 1u) << "the focus child is not in the foreground window";
    EXPECT_EQ(GetKeyState(VK_LEFT), 0);

    // Without a window able to take the key, InjectKey reports false instead of choosing another
    // target.
    EnableWindow(other, FALSE);
    EXPECT_FALSE(windows().InjectKey(VK_UP, true)) << "a disabled window takes no keys";
    DestroyWindow(other);
    DestroyWindow(main);
    EXPECT_FALSE(windows().InjectKey(VK_UP, true)) << "no foreground window";
}

TEST_F(InputTest, KeybdEventIsRecordedAndDeliveredLikeTheKeyboard) {
    Behaviour behaviour;
    MakeWindow(&behaviour);
    keybd_event(0xF1, 0, KEYEVENTF_SILENT, 0);
    keybd_event(0xF1, 0, KEYEVENTF_SILENT | KEYEVENTF_KEYUP, 0);
    // The record keeps the calls in order with their flags unchanged. It is separate from
    // delivery, which happens when the queue is pumped below.
    const auto events = windows().KeyEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].vk, 0xF1);
    EXPECT_EQ(events[0].flags, KEYEVENTF_SILENT);
    EXPECT_EQ(events[1].flags, KEYEVENTF_SILENT | KEYEVENTF_KEYUP);
    test::PumpAll();
    EXPECT_EQ(behaviour.Messages({WM_KEYDOWN, WM_KEYUP}), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
    EXPECT_EQ(behaviour.Of(WM_KEYUP)[0].wParam, 0xF1u);
}

// Runs a press, a drag and a release through hit testing and capture, then the cases in which no
// window takes the stylus.
TEST_F(InputTest, TheStylusHitsTheWindowUnderItAndFollowsTheCapture) {
    Behaviour mainLog;
    // The icon captures on the press and lets go on the release. Without the capture, the move to
    // 10,20 would go to the main window, which is the one under that point.
    Behaviour iconLog([](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_LBUTTONDOWN) SetCapture(hwnd);
        if (message == WM_LBUTTONUP) ReleaseCapture();
        return std::nullopt;
    });
    HWND main = MakeWindow(&mainLog, WS_VISIBLE, {0, 0, 480, 800});
    HWND icon = MakeWindow(&iconLog, WS_CHILD | WS_VISIBLE, {100, 100, 200, 200}, main);
    // x and y are the injected screen position, while cx and cy are what the target must see,
    // relative to its own corner. The icon starts at 100,100, so 150,160 becomes 50,60 and 10,20
    // becomes -90,-80.
    struct Step {
        StylusAction action;
        LONG x, y;
        HWND target;
        UINT message;
        WPARAM flags;
        int cx, cy;
    };
    // The steps depend on their order. The first press starts the capture that the next two rely
    // on, and the second press at 10,20 reaches the main window only because the release before it
    // ended the capture.
    const Step steps[] = {
        {StylusAction::Down, 150, 160, icon, WM_LBUTTONDOWN, MK_LBUTTON, 50, 60},
        {StylusAction::Move, 10, 20, icon, WM_MOUSEMOVE, MK_LBUTTON, -90, -80},  // captured
        {StylusAction::Up, 10, 20, icon, WM_LBUTTONUP, 0, -90, -80},
        {StylusAction::Down, 10, 20, main, WM_LBUTTONDOWN, MK_LBUTTON, 10, 20},
        {StylusAction::Up, 10, 20, main, WM_LBUTTONUP, 0, 10, 20},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.x << "," << step.y);
        mainLog.Clear();
        iconLog.Clear();
        ASSERT_TRUE(windows().InjectStylus(step.action, step.x, step.y));
        test::PumpAll();
        const auto got = (step.target == icon ? iconLog : mainLog).Of(step.message);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].wParam, step.flags);
        // Client coordinates are signed 16-bit values, and a captured window can get negative
        // ones. Read as an unsigned word, -90 would come out as 65446.
        EXPECT_EQ(GET_X_LPARAM(got[0].lParam), step.cx);
        EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), step.cy);
    }
    EXPECT_EQ(GetCapture(), nullptr);

    mainLog.Clear();
    // Explicit key flags replace the usual MK_LBUTTON instead of being added to it.
    ASSERT_TRUE(windows().InjectStylus(StylusAction::Down, 5, 5, 0x400));
    test::PumpAll();
    EXPECT_EQ(mainLog.Of(WM_LBUTTONDOWN)[0].wParam, 0x400u) << "the key flags given";
    EXPECT_FALSE(windows().InjectStylus(StylusAction::Down, 500, 900)) << "off every window";
    EnableWindow(main, FALSE);
    // The point lies on the icon, which is itself enabled, so disabling the parent shuts out its
    // child too.
    EXPECT_FALSE(windows().InjectStylus(StylusAction::Down, 150, 150)) << "a disabled window takes nothing";
}

TEST_F(InputTest, ATapOnAWindowBehindBringsItForward) {
    Behaviour backLog;
    HWND back = MakeWindow(&backLog, WS_VISIBLE, {0, 0, 480, 800});
    HWND front = MakeWindow(nullptr, WS_VISIBLE, {0, 0, 480, 100});
    // Both windows came to the front when they were made, so the activations logged so far are
    // dropped before the tap.
    backLog.Clear();
    // The front window covers only the top 100 rows, so a tap at y 400 falls on the one behind it.
    ASSERT_TRUE(windows().InjectStylus(StylusAction::Down, 200, 400));
    test::PumpAll();
    EXPECT_EQ(GetForegroundWindow(), back);
    EXPECT_EQ(Activations(backLog), (std::vector<Activation>{{WA_CLICKACTIVE, front}}));
    // The window is activated before it sees the press, so its press handler already runs in the
    // foreground. The state is WA_CLICKACTIVE, not WA_ACTIVE, because a tap caused the change.
    EXPECT_EQ(backLog.Messages({WM_ACTIVATE, WM_LBUTTONDOWN}), (std::vector<UINT>{WM_ACTIVATE, WM_LBUTTONDOWN}));
}

// --- system messages ----------------------------------------------------------------------------

using SystemMessageTest = WindowTest;

TEST_F(SystemMessageTest, DeviceChangesCarryTheDeviceRecordToEveryWindow) {
    struct Seen {
        WPARAM event;
        DWORD size;
        DWORD type;
        std::u16string name;
    };
    std::mutex mutex;  // both windows take it at once, each on its thread
    std::vector<Seen> seen;
    const auto handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_DEVICECHANGE) return std::nullopt;
        // lParam points to a record of variable length, with the name at its end. The fields are
        // copied out inside the handler, so nothing later depends on how long the sender keeps the
        // record.
        const auto* record = reinterpret_cast<const DEV_BROADCAST_PORT*>(lParam);
        std::lock_guard lock(mutex);
        seen.push_back({wParam, record->dbcp_size, record->dbcp_devicetype, record->dbcp_name});
        return TRUE;
    };
    Behaviour here(handler), there(handler);
    MakeWindow(&here);
    WindowThread other(&there);
    windows().BroadcastDeviceChange(DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT, u"DSK1:");
    // The other thread's handler has finished once this returns, so the entries can be read below
    // without the lock.
    Sync(other.hwnd());
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& entry : seen) {
        EXPECT_EQ(entry.event, DBT_DEVICEARRIVAL);
        EXPECT_EQ(entry.type, DBT_DEVTYP_PORT);
        // Three 4-byte header fields make 12 bytes, and "DSK1:" with its terminator is six 2-byte
        // units, 24 bytes in all.
        EXPECT_EQ(entry.size, 12u + 6u * 2u);
        EXPECT_EQ(entry.name, u"DSK1:");
    }
}

TEST_F(SystemMessageTest, ToTheForegroundWindowOrToAll) {
    Behaviour backLog, frontLog;
    MakeWindow(&backLog);
    HWND front = MakeWindow(&frontLog);
    // Gives the cancel message something to undo: the capture must be gone right after the call,
    // before the queue is pumped.
    SetCapture(front);
    ASSERT_TRUE(windows().SendCancelMode());
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_TRUE(windows().SendHelp());
    // The hot key is posted before the two broadcasts but waits in the queue until the pump, so
    // the log shows it last. Its lParam holds 0x2000 in the low word and 0xC1 in the high word,
    // 0x00C12000.
    ASSERT_TRUE(windows().PostHotKey(0xC1, 0x2000, 0xC1));
    windows().BroadcastHibernate();
    windows().BroadcastSettingChange(SETTINGCHANGE_RESET);
    test::PumpAll();
    EXPECT_EQ(frontLog.Messages({WM_CANCELMODE, WM_HELP, WM_HOTKEY, WM_HIBERNATE, WM_SETTINGCHANGE}),
              (std::vector<UINT>{WM_CANCELMODE, WM_HELP, WM_HIBERNATE, WM_SETTINGCHANGE, WM_HOTKEY}))
        << "the posted hot key comes after the sent ones";
    EXPECT_EQ(frontLog.Of(WM_HOTKEY)[0].lParam, MAKELPARAM(0x2000, 0xC1));
    // The window behind gets the two broadcasts and none of the messages meant for the foreground
    // window.
    EXPECT_EQ(backLog.Messages({WM_CANCELMODE, WM_HELP, WM_HOTKEY, WM_HIBERNATE, WM_SETTINGCHANGE}),
              (std::vector<UINT>{WM_HIBERNATE, WM_SETTINGCHANGE}));
}

// --- message boxes ------------------------------------------------------------------------------

class ModalBoxTest : public WindowTest {
protected:
    // Settings made through this host, such as queued answers, the answerer and interactive mode,
    // decide how later MessageBox calls on this device end.
    MessageBoxHost& boxes() { return device().messageBoxes(); }
};

// Opens a box on the owner's thread, examines it from this one while it is up, then answers it and
// checks that the owner is restored.
TEST_F(ModalBoxTest, AnsweredFromAnotherThreadWhileTheOwnersThreadKeepsDispatching) {
    constexpr UINT kAsk = WM_USER + 1;
    constexpr UINT kPing = WM_USER + 2;
    // In interactive mode a box stays open until it is answered, so MessageBox blocks its caller
    // and has to run on another thread than the one answering.
    boxes().SetInteractive(true);
    int result = -1;
    HANDLE answered = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // MessageBox is called from inside a message handler, so the timer ticks and the ping below
    // reach this same handler again, nested, while the first call has not yet returned.
    Behaviour owner([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == kAsk) {
            result = MessageBox(hwnd, u"Delete?", u"Camera", MB_YESNO | MB_ICONQUESTION);
            SetEvent(answered);
            return 0;
        }
        if (message == kPing) return 42;
        return std::nullopt;
    });
    WindowThread thread(&owner);
    const HWND main = thread.hwnd();
    ASSERT_EQ(SetTimer(main, 1, 100, nullptr), 1u);
    // Posted, not sent: a sent message would hold this thread until the box closed, and nobody
    // would be left to answer it.
    ASSERT_TRUE(PostMessage(main, kAsk, 0, 0));
    ASSERT_TRUE(boxes().WaitForOpen(INFINITE));

    const auto open = boxes().Open();
    ASSERT_EQ(open.size(), 1u);
    const HWND box = open[0].window;
    EXPECT_EQ(open[0].owner, main);
    EXPECT_EQ(open[0].text, u"Delete?");
    EXPECT_EQ(GetForegroundWindow(), box);
    EXPECT_EQ(GetWindow(box, GW_OWNER), main);
    EXPECT_EQ(FindWindow(u"Dialog", u"Camera"), box);
    EXPECT_FALSE(IsWindowEnabled(main)) << "modal: the owner takes no input";
    EXPECT_FALSE(windows().InjectStylus(StylusAction::Down, 5, 5));

    // Exactly nine 100 ms ticks fit in 950 ms only if less than 50 ms of the current period has
    // passed, so slow steps added between SetTimer and this line could turn nine into ten.
    const std::size_t ticksBefore = owner.Of(WM_TIMER).size();
    Sleep(950);
    EXPECT_EQ(owner.Of(WM_TIMER).size(), ticksBefore + 9) << "the owner's thread keeps dispatching";
    EXPECT_EQ(SendMessage(main, kPing, 0, 0), 42) << "and takes sent messages";
    EXPECT_EQ(result, -1) << "still open";

    // A refused answer must leave the box open, because the next line still answers it.
    EXPECT_FALSE(boxes().Answer(IDOK)) << "not a button of this box";
    EXPECT_TRUE(boxes().Answer(IDNO));
    EXPECT_FALSE(boxes().Answer(IDYES)) << "answered already";
    // The handler stores the result before setting the event, so the wait makes sure the value is
    // there to read.
    ASSERT_EQ(WaitForSingleObject(answered, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(result, IDNO);
    Sync(main);
    EXPECT_TRUE(boxes().Open().empty());
    EXPECT_FALSE(IsWindow(box));
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(GetForegroundWindow(), main);
    const auto activations = Activations(owner);
    ASSERT_GE(activations.size(), 3u);
    // Only the last two entries are compared, since the log also holds the activation from when
    // the window was made.
    EXPECT_EQ(std::vector<Activation>(activations.end() - 2, activations.end()),
              (std::vector<Activation>{{WA_INACTIVE, box}, {WA_ACTIVE, box}}))
        << "the box takes the foreground and gives it back";
    // Open lists the boxes now on screen, while Shown keeps a box and its answer after it has
    // closed.
    const auto shown = boxes().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].answer, IDNO);
    CloseHandle(answered);
}

// Without interactive mode the host settles a box itself, so MessageBox can be called on this
// thread. The cases take the answer from a queue, from the default button and from a callback.
TEST_F(ModalBoxTest, SettledBoxesStillTakeTheForegroundAndGiveItBack) {
    Behaviour owner;
    HWND main = MakeWindow(&owner);
    const struct {
        const char* what;
        std::function<void()> arrange;
        UINT type;
        int expected;
    } cases[] = {
        {"queued", [&] { boxes().QueueAnswer(IDCANCEL); }, MB_OKCANCEL, IDCANCEL},
        {"default button", [] {}, MB_YESNO | MB_DEFBUTTON2, IDNO},
        {"answerer", [&] { boxes().SetAnswerer([](const MessageBoxRecord&) { return IDRETRY; }); }, MB_RETRYCANCEL,
         IDRETRY},
    };
    // The order matters. The second case sets nothing up and must get IDNO, the second button of a
    // yes/no box, which shows that the queued IDCANCEL served one box only.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        owner.Clear();
        entry.arrange();
        EXPECT_EQ(MessageBox(main, u"t", u"Camera", entry.type), entry.expected);
        // One message for losing the foreground to the box and one for getting it back.
        EXPECT_EQ(owner.Messages({WM_ACTIVATE}).size(), 2u);
        EXPECT_EQ(GetForegroundWindow(), main);
    }

    HWND seenWindow = nullptr;
    LONG seenExStyle = 0;
    // The callback runs while the box window exists, so its style can be read from the live
    // handle. It replaces the answerer set by the last case above.
    boxes().SetAnswerer([&](const MessageBoxRecord& record) {
        seenWindow = record.window;
        seenExStyle = GetWindowLong(record.window, GWL_EXSTYLE);
        return IDOK;
    });
    EXPECT_EQ(MessageBox(nullptr, u"t", u"Camera", MB_OK | MB_TOPMOST | MB_SETFOREGROUND), IDOK);
    EXPECT_NE(seenWindow, nullptr) << "the answerer sees the box up";
    EXPECT_EQ(seenExStyle & static_cast<LONG>(WS_EX_TOPMOST), static_cast<LONG>(WS_EX_TOPMOST));
    EXPECT_EQ(GetForegroundWindow(), main) << "an ownerless box gives the foreground back too";

    // Taken before the two failing calls, so the final comparison shows that neither was recorded
    // as a shown box.
    const std::size_t shown = boxes().Shown().size();
    owner.Clear();
    // Makes the next box fail: MessageBox returns 0, which is no button's id, and the last error
    // tells the cause.
    boxes().QueueFailure();
    SetLastError(0);
    EXPECT_EQ(MessageBox(main, u"t", u"c", MB_OK), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    SetLastError(0);
    // An owner handle that names no window also makes the call fail, with a different error code.
    EXPECT_EQ(MessageBox(reinterpret_cast<HWND>(0x3330), u"t", u"c", MB_OK), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_TRUE(owner.Of(WM_ACTIVATE).empty()) << "a box that fails never appears";
    EXPECT_EQ(boxes().Shown().size(), shown);
}

TEST_F(ModalBoxTest, EnterOnTheOpenBoxPressesItsDefaultButton) {
    boxes().SetInteractive(true);
    int result = 0;
    HANDLE answered = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    Behaviour owner([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER) {
            result = MessageBox(hwnd, u"Send?", u"Camera", MB_YESNO | MB_DEFBUTTON2);
            SetEvent(answered);
        }
        return std::nullopt;
    });
    WindowThread thread(&owner);
    ASSERT_TRUE(PostMessage(thread.hwnd(), WM_USER, 0, 0));
    ASSERT_TRUE(boxes().WaitForOpen(INFINITE));
    // The open box is the foreground window, so the key goes there. The press alone answers it,
    // with no release needed, and the second button is the default, so the result is IDNO.
    EXPECT_TRUE(windows().InjectKey(VK_RETURN, true));
    ASSERT_EQ(WaitForSingleObject(answered, INFINITE), WAIT_OBJECT_0);
    CloseHandle(answered);
    EXPECT_EQ(result, IDNO);
    EXPECT_TRUE(owner.Of(WM_KEYDOWN).empty()) << "the key went to the box";
}

// A quit message that arrives while a box is open must end both the box and the message loop
// beneath it.
TEST_F(ModalBoxTest, QuitEndsAnOpenBoxAndIsPostedAgain) {
    boxes().SetInteractive(true);
    int result = -1;
    Behaviour owner([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER) result = MessageBox(hwnd, u"t", u"c", MB_OK);
        return std::nullopt;
    });
    DWORD id = 0;
    HWND main = nullptr;
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // The thread runs a message loop of its own so that its exit code can show which quit message
    // ended it.
    HANDLE thread = test::StartThread(
        [&]() -> DWORD {
            main = MakeWindow(&owner);
            // The handle is stored before the event is set, so the waiting thread finds it filled
            // in.
            SetEvent(ready);
            MSG msg{};
            while (GetMessage(&msg, nullptr, 0, 0) == TRUE) DispatchMessage(&msg);
            // GetMessage fills in the message even when it returns 0 for a quit, so wParam holds
            // the exit code that was posted.
            return static_cast<DWORD>(msg.wParam);
        },
        &id);
    ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(PostMessage(main, WM_USER, 0, 0));
    ASSERT_TRUE(boxes().WaitForOpen(INFINITE));
    // The box's own loop takes this message first. It closes the box and posts the quit again with
    // the same code; if it swallowed it, the outer loop would wait forever and the join below
    // would hang.
    ASSERT_TRUE(PostThreadMessage(id, WM_QUIT, 5, 0));
    EXPECT_EQ(test::JoinThread(thread), 5u) << "the loop ends on the quit the box passed on";
    // The start value is -1, so 0 shows that MessageBox did return, and with no button chosen.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(boxes().Open().empty());
    CloseHandle(ready);
}

}  // namespace
