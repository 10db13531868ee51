// Window classes, windows, z-order, properties, painting and the screen's values.
#include "platform/window.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/window/windows.h"
#include "tests/platform/window_test_support.h"

namespace {

using namespace ce;
using test::Behaviour;
using test::MakeWindow;
using test::WindowTest;

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The name is passed through unchecked, so tests can also build records with a null or empty name.
// The other fields stay zero.
WNDCLASS PlainClass(const WCHAR* name) {
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = name;
    return wc;
}

// The buffer is zeroed, so a failed read gives an empty string. Texts longer than 63 characters
// are cut.
std::u16string TextOf(HWND hwnd) {
    WCHAR buffer[64] = {};
    GetWindowText(hwnd, buffer, 64);
    return buffer;
}

// --- classes ---------------------------------------------------------------------------------

using ClassTest = WindowTest;

// Follows one class through its life: bad records are refused, a good one is registered, found,
// used through its atom, held by its window, and at last removed. Names match without regard to
// case at every step, but the spelling given at registration is what is reported back.
TEST_F(ClassTest, BadRecordsAndDuplicatesFail) {
    WNDCLASS noProc = PlainClass(u"A");
    noProc.lpfnWndProc = nullptr;
    WNDCLASS noName = PlainClass(nullptr);
    WNDCLASS emptyName = PlainClass(u"");
    WNDCLASS negativeExtra = PlainClass(u"B");
    negativeExtra.cbWndExtra = -4;
    // Each record has exactly one defect, so a missing check shows up as one named case.
    const struct {
        const char* what;
        const WNDCLASS* wc;
    } bad[] = {{"null record", nullptr},
               {"no procedure", &noProc},
               {"no name", &noName},
               {"empty name", &emptyName},
               {"negative extra bytes", &negativeExtra}};
    for (const auto& entry : bad) {
        SCOPED_TRACE(entry.what);
        SetLastError(0);
        EXPECT_EQ(RegisterClass(entry.wc), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }

    WNDCLASS main = PlainClass(u"Zuvek20_Main");
    main.style = CS_HREDRAW | CS_VREDRAW;
    // A small number passed as a string pointer is a resource number, not the address of a name.
    main.hIcon = LoadIcon(nullptr, reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(1100)));
    main.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
    ASSERT_NE(main.hIcon, nullptr);
    const ATOM atom = RegisterClass(&main);
    ASSERT_NE(atom, 0);
    WNDCLASS info{};
    // Looked up in lower case; the fields must come back as they were registered.
    ASSERT_TRUE(GetClassInfo(nullptr, u"zuvek20_main", &info));
    EXPECT_EQ(info.style, main.style);
    EXPECT_EQ(info.hIcon, main.hIcon);
    EXPECT_EQ(info.hbrBackground, main.hbrBackground);
    const WNDCLASS again = PlainClass(u"ZUVEK20_MAIN");
    SetLastError(0);
    EXPECT_EQ(RegisterClass(&again), 0) << "names compare without case";
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    // The atom names the class wherever a name is taken.
    HWND byAtom = CreateWindowEx(0, reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(atom)), u"", 0, 0, 0, 1,
                                 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(byAtom, nullptr);
    WCHAR name[32] = {};
    // The count leaves out the terminator: "Zuvek20_Main" has 12 characters.
    EXPECT_EQ(GetClassName(byAtom, name, 32), 12);
    EXPECT_EQ(std::u16string(name), u"Zuvek20_Main");

    SetLastError(0);
    // A class cannot go while one of its windows exists. Once the window is destroyed the same
    // call succeeds, there with a different spelling.
    EXPECT_FALSE(UnregisterClass(u"Zuvek20_Main", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    EXPECT_TRUE(DestroyWindow(byAtom));
    EXPECT_TRUE(UnregisterClass(u"zuvek20_main", nullptr));
    SetLastError(0);
    EXPECT_EQ(CreateWindowEx(0, u"Zuvek20_Main", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(ClassTest, EachProcessHasItsOwnClassesAndTheSystemBoxClassIsEveryones) {
    DWORD process = 1;
    // The function reads the local variable at each call, so assigning to it moves the calling
    // thread to another process without starting one.
    windows().SetProcessOfThread([&process](DWORD) { return process; });
    const WNDCLASS wc = PlainClass(u"Shared");
    ASSERT_NE(RegisterClass(&wc), 0);
    process = 2;
    EXPECT_NE(RegisterClass(&wc), 0) << "another process may use the name";
    WNDCLASS info{};
    // Process 2 never registered "Dialog", so this finds the system's class.
    EXPECT_TRUE(GetClassInfo(nullptr, u"Dialog", &info));
    EXPECT_EQ(std::u16string(info.lpszClassName), u"Dialog");
    const WNDCLASS dialog = PlainClass(u"Dialog");
    // A system class does not count as a duplicate, so a program may register the same name for
    // itself.
    EXPECT_NE(RegisterClass(&dialog), 0) << "a program's own Dialog class";
}

// --- creation and destruction ----------------------------------------------------------------

using CreateTest = WindowTest;

// The checks inside the lambda run while MakeWindow has not yet returned, so they must use the
// handle passed to the procedure and not the local "hwnd".
TEST_F(CreateTest, WmCreateArrivesInsideTheCallWithTheCreateRecord) {
    std::vector<std::string> seen;
    Behaviour behaviour([&](HWND hwnd, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_CREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
            EXPECT_TRUE(IsWindow(hwnd)) << "the handle is valid inside WM_CREATE";
            EXPECT_FALSE(IsWindowVisible(hwnd)) << "shown only after WM_CREATE";
            EXPECT_EQ(std::u16string(create->lpszName), u"Camera");
            EXPECT_EQ(std::u16string(create->lpszClass), u"TestWindow");
            EXPECT_EQ(create->x, 10);
            // The test gives edges while the create record holds a position and a size: 60 - 20
            // makes a height of 40.
            EXPECT_EQ(create->cy, 40);
            EXPECT_EQ(static_cast<DWORD>(create->style), WS_VISIBLE);
            seen.push_back("create");
        }
        return std::nullopt;
    });
    HWND hwnd = MakeWindow(&behaviour, WS_VISIBLE, {10, 20, 40, 60}, nullptr, u"Camera");
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(seen, std::vector<std::string>{"create"});
    // Size and activation follow WM_CREATE, so a procedure can set up its state before it hears of
    // either. The size is 30 by 40, from the same edges.
    EXPECT_EQ(behaviour.Messages({WM_CREATE, WM_SIZE, WM_ACTIVATE}),
              (std::vector<UINT>{WM_CREATE, WM_SIZE, WM_ACTIVATE}));
    EXPECT_EQ(behaviour.Of(WM_SIZE)[0].lParam, MAKELPARAM(30, 40));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetForegroundWindow(), hwnd);
}

// A refused window must leave no trace: its handle is dead, it cannot be found by title, it never
// takes the foreground, and it no longer keeps its class in use.
TEST_F(CreateTest, MinusOneFromWmCreateRefusesTheWindow) {
    HWND during = nullptr;
    Behaviour behaviour([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_CREATE) {
            // Saved here because the creating call returns null and would not reveal the handle.
            during = hwnd;
            return -1;
        }
        return std::nullopt;
    });
    SetLastError(0);
    EXPECT_EQ(MakeWindow(&behaviour, WS_VISIBLE, {0, 0, 10, 10}, nullptr, u"Refused"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
    ASSERT_NE(during, nullptr);
    EXPECT_FALSE(IsWindow(during));
    // No size or activation message is sent for a refused window, but WM_DESTROY is, so whatever
    // WM_CREATE had set up can be freed.
    EXPECT_EQ(behaviour.Messages(), (std::vector<UINT>{WM_CREATE, WM_DESTROY}));
    EXPECT_EQ(FindWindow(nullptr, u"Refused"), nullptr);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    // Unregistering fails while a class still has windows, so success proves the refused one was
    // taken off the count.
    EXPECT_TRUE(UnregisterClass(test::kTestClass, nullptr)) << "the refused window no longer counts";
}

TEST_F(CreateTest, DefaultPlacementParentsAndOwners) {
    // With defaults for position and size, the window fills the work area: 480 wide, from 52 down
    // to 800.
    HWND top = CreateWindowEx(0, test::kTestClass, u"", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(top, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 52);
    EXPECT_EQ(rect.right, 480);
    EXPECT_EQ(rect.bottom, 800) << "the work area below the taskbar";
    // Handles travel in 32-bit record fields, and programs set the low bit for SetForegroundWindow.
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(top), std::uintptr_t{1} << 32);
    // The low bit must be free in a real handle, or setting it would turn one handle into another.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(top) & 1, 0u);

    HWND child = MakeWindow(nullptr, WS_CHILD | WS_VISIBLE, {5, 6, 25, 16}, top);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_TRUE(IsChild(top, child));
    ASSERT_TRUE(GetWindowRect(child, &rect));
    EXPECT_EQ(rect.left, 5);
    // The parent's top is 52 and the child lies 6 below it, which gives 58 on the screen.
    EXPECT_EQ(rect.top, 58) << "children are placed in the parent's client coordinates";
    // The child has WS_VISIBLE itself, but visibility also depends on its ancestors.
    EXPECT_FALSE(IsWindowVisible(child)) << "the parent is hidden";

    // A child window is given as the parent here. Only top-level windows own others, so the owner
    // is found by going up from the child.
    HWND popup = MakeWindow(nullptr, WS_POPUP, {0, 0, 10, 10}, child);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), top) << "the owner is the top-level window";
    EXPECT_EQ(GetParent(popup), top) << "a popup's parent is its owner";
    // This window is owned as well, but it has neither WS_POPUP nor WS_CHILD, and for such a
    // window GetParent gives null.
    HWND owned = MakeWindow(nullptr, 0, {0, 0, 10, 10}, top);
    EXPECT_EQ(GetParent(owned), nullptr);

    SetLastError(0);
    // A child window cannot exist without a parent, so the call fails before a window is made.
    EXPECT_EQ(MakeWindow(nullptr, WS_CHILD, {0, 0, 1, 1}, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
}

// Destroying one window takes down everything hanging on it. Owned windows go first, then the
// window itself, then its descendants from the top down, so a parent still hears WM_DESTROY before
// its children do.
TEST_F(CreateTest, DestroyTakesOwnedWindowsChildrenTimersAndQueuedMessages) {
    std::vector<HWND> order;
    const auto note = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_DESTROY) order.push_back(hwnd);
        return std::nullopt;
    };
    Behaviour b1(note), b2(note), b3(note), b4(note);
    HWND main = MakeWindow(&b1);
    HWND child = MakeWindow(&b2, WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, main);
    HWND grandchild = MakeWindow(&b3, WS_CHILD | WS_VISIBLE, {0, 0, 5, 5}, child);
    HWND owned = MakeWindow(&b4, WS_POPUP, {0, 0, 10, 10}, main);
    // The timer and the post belong to descendants, not to the window being destroyed, so the
    // cleanup must reach every window in the tree.
    ASSERT_NE(SetTimer(child, 7, 100, nullptr), 0u);
    ASSERT_TRUE(PostMessage(grandchild, WM_USER, 0, 0));

    ASSERT_TRUE(DestroyWindow(main));
    EXPECT_EQ(order, (std::vector<HWND>{owned, main, child, grandchild}));
    for (HWND hwnd : {main, child, grandchild, owned}) EXPECT_FALSE(IsWindow(hwnd));
    MSG msg{};
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "nothing of theirs is left queued";
    // Five periods of the child's timer; a timer left behind would show up as WM_TIMER.
    device().clock().Advance(500);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "nor their timers";
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(main));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(CreateTest, OnlyTheWindowsThreadDestroysIt) {
    HWND hwnd = MakeWindow(nullptr);
    DWORD error = 0;
    BOOL result = TRUE;
    // The error code is read inside the lambda because last error is kept per thread; read out
    // here it would be this thread's value.
    test::JoinThread(test::StartThread([&] {
        result = DestroyWindow(hwnd);
        error = GetLastError();
        return 0;
    }));
    EXPECT_FALSE(result);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(IsWindow(hwnd));
}

// --- z-order, walks, enumeration, finding -----------------------------------------------------

using ZOrderTest = WindowTest;

// Collects the top-level windows from front to back. The callback captures nothing, so the vector
// travels through lParam; returning TRUE keeps the walk going.
std::vector<HWND> TopLevelWalk() {
    std::vector<HWND> out;
    EnumWindows(
        [](HWND hwnd, LPARAM lParam) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

// Top-level windows are stacked with the newest in front, while children are walked with the
// oldest first. The test checks both, along with topmost windows and owned windows.
TEST_F(ZOrderTest, NewWindowsGoOnTopChildrenInOrderAndBottomWithoutActivation) {
    HWND a = MakeWindow(nullptr, WS_VISIBLE);
    HWND b = MakeWindow(nullptr, WS_VISIBLE);
    HWND topmost = MakeWindow(nullptr, WS_VISIBLE, {0, 0, 10, 10}, nullptr, u"", WS_EX_TOPMOST);
    // Made after the topmost window and still placed below it, but above b and a.
    HWND c = MakeWindow(nullptr, WS_VISIBLE);
    EXPECT_EQ(TopLevelWalk(), (std::vector<HWND>{topmost, c, b, a})) << "a topmost window stays above the rest";

    Behaviour watch;
    HWND agent = MakeWindow(&watch, WS_DISABLED, {0, 800, 480, 820});
    EXPECT_EQ(GetForegroundWindow(), c) << "a hidden, disabled window does not take the foreground";
    // Clears what creation sent, so the activation check below speaks only for SetWindowPos.
    watch.Clear();
    // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE; only the place
    // in the z-order changes.
    ASSERT_TRUE(SetWindowPos(agent, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    EXPECT_EQ(TopLevelWalk().back(), agent);
    EXPECT_EQ(GetForegroundWindow(), c);
    EXPECT_TRUE(watch.Of(WM_ACTIVATE).empty());

    // First-child / next-sibling walks meet children in the order they were made.
    std::vector<HWND> made;
    for (int i = 0; i < 3; ++i) made.push_back(MakeWindow(nullptr, WS_CHILD, {0, 0, 1, 1}, a));
    std::vector<HWND> walked;
    for (HWND child = GetWindow(a, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) walked.push_back(child);
    EXPECT_EQ(walked, made);
    // From the second child the previous sibling is the first, and the last sibling can be reached
    // from any of them.
    EXPECT_EQ(GetWindow(made[1], GW_HWNDPREV), made[0]);
    EXPECT_EQ(GetWindow(made[0], GW_HWNDLAST), made[2]);

    // Bringing an owner to the front brings its owned window above it.
    HWND owned = MakeWindow(nullptr, WS_VISIBLE | WS_POPUP, {0, 0, 10, 10}, a);
    // Puts c in front first, so that a really has to move when it is activated next.
    ASSERT_TRUE(SetForegroundWindow(c));
    ASSERT_TRUE(SetForegroundWindow(a));
    const std::vector<HWND> order = TopLevelWalk();
    // Only the first three are compared. The topmost window keeps its place even above the window
    // just activated.
    EXPECT_EQ(std::vector<HWND>(order.begin(), order.begin() + 3), (std::vector<HWND>{topmost, owned, a}));
}

// The callback answers whether to go on: the first call gives 1 < 2 and continues, the second
// gives 2 < 2 and stops. A stopped walk returns FALSE, and the two windows left are never visited.
TEST_F(ZOrderTest, EnumWindowsStopsWhenTheCallbackSaysSo) {
    for (int i = 0; i < 4; ++i) MakeWindow(nullptr, WS_VISIBLE);
    struct Count {
        int calls = 0;
        int stopAt = 0;
    } count{0, 2};
    EXPECT_FALSE(EnumWindows(
        [](HWND, LPARAM lParam) -> BOOL {
            auto* c = reinterpret_cast<Count*>(lParam);
            return ++c->calls < c->stopAt;
        },
        reinterpret_cast<LPARAM>(&count)));
    EXPECT_EQ(count.calls, 2);
    EXPECT_EQ(TopLevelWalk().size(), 4u);
}

// A null class or title matches anything, while an empty title matches only a window with no text.
// Given both, both must match. Where several fit, the front window wins, so the class alone finds
// the untitled window made after the camera one.
TEST_F(ZOrderTest, FindWindowByClassAndOrTitle) {
    const WNDCLASS menu = PlainClass(u"MNU");
    ASSERT_NE(RegisterClass(&menu), 0);
    HWND camera = MakeWindow(nullptr, 0, {0, 0, 10, 10}, nullptr, u"Camera");
    HWND today = MakeWindow(nullptr, 0, {0, 0, 10, 10}, nullptr, u"");
    HWND start = CreateWindowEx(0, u"MNU", u"Start", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // A child with a title of its own; the search covers top-level windows only, so "Inner" must
    // not be found.
    ASSERT_NE(MakeWindow(nullptr, WS_CHILD, {0, 0, 1, 1}, camera, u"Inner"), nullptr);
    const struct {
        const WCHAR* className;
        const WCHAR* title;
        HWND expected;
    } cases[] = {
        {u"mnu", nullptr, start},         {nullptr, u"camera", camera},      {u"TestWindow", u"", today},
        {u"TestWindow", u"Camera", camera}, {u"MNU", u"Camera", nullptr},    {u"Nothing", nullptr, nullptr},
        {nullptr, u"Inner", nullptr},     {u"TestWindow", nullptr, today},  // the one in front
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(testing::Message() << (entry.className ? "class" : "-") << " / " << (entry.title ? "title" : "-"));
        EXPECT_EQ(FindWindow(entry.className, entry.title), entry.expected);
    }
}

// --- properties --------------------------------------------------------------------------------

using PropertyTest = WindowTest;

// Each index is read, written and read again, and the write must return the value it replaced. A
// write to the style also takes effect on the window, as the enabled check after the loop shows.
TEST_F(PropertyTest, WindowLongsByIndex) {
    HWND hwnd = MakeWindow(nullptr, WS_VISIBLE | WS_DISABLED, {0, 0, 10, 10}, nullptr, u"", WS_EX_TOPMOST);
    const struct {
        int index;
        LONG before;
        LONG set;
    } cases[] = {
        {GWL_USERDATA, 0, 1},
        {GWL_EXSTYLE, static_cast<LONG>(WS_EX_TOPMOST), static_cast<LONG>(WS_EX_TOPMOST | 0x100)},
        {GWL_STYLE, static_cast<LONG>(WS_VISIBLE | WS_DISABLED), static_cast<LONG>(WS_VISIBLE)},
        {static_cast<int>(sizeof(LONG_PTR)), 0, 0x12345678},  // the class's extra bytes past the test slot
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.index);
        EXPECT_EQ(GetWindowLong(hwnd, entry.index), entry.before);
        // A nonzero value is planted first, to prove that a successful write clears it. A caller
        // could not otherwise tell a previous value of 0 from failure.
        SetLastError(123);
        EXPECT_EQ(SetWindowLong(hwnd, entry.index, entry.set), entry.before);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "so that a previous 0 reads as success";
        EXPECT_EQ(GetWindowLong(hwnd, entry.index), entry.set);
    }
    EXPECT_TRUE(IsWindowEnabled(hwnd)) << "the style write enabled it";

    // The class has two slots of extra bytes. With an 8-byte LONG_PTR that is 16 bytes: 16 starts
    // past the end, and 14 starts inside but would run over it. The whole value must fit, not just
    // its first byte.
    const int bad[] = {-100, static_cast<int>(2 * sizeof(LONG_PTR)), static_cast<int>(2 * sizeof(LONG_PTR)) - 2};
    for (int index : bad) {
        SCOPED_TRACE(index);
        SetLastError(0);
        EXPECT_EQ(GetWindowLong(hwnd, index), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    }
    SetLastError(0);
    EXPECT_EQ(GetWindowLong(reinterpret_cast<HWND>(0x4321), GWL_USERDATA), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(PropertyTest, TextClassThreadAndProcess) {
    // Process and thread ids are made to differ by one, so a call that returned one for the other
    // would be noticed. The change also moves this thread to a process where the test class is not
    // yet registered.
    windows().SetProcessOfThread([](DWORD thread) { return thread + 1; });
    test::RegisterTestClass();  // the test class again, for this process
    HWND hwnd = MakeWindow(nullptr, 0, {0, 0, 10, 10}, nullptr, u"Camera");
    DWORD process = 0;
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, &process), GetCurrentThreadId());
    EXPECT_EQ(process, GetCurrentThreadId() + 1);

    WCHAR small[4] = {};
    // The buffer size counts the terminator, so 4 leaves room for three characters. The return
    // value is what was copied, while the length call gives the full 6.
    EXPECT_EQ(GetWindowText(hwnd, small, 4), 3);
    EXPECT_EQ(std::u16string(small), u"Cam");
    EXPECT_EQ(GetWindowTextLength(hwnd), 6);
    ASSERT_TRUE(SetWindowText(hwnd, u"Camera [Contact]"));
    EXPECT_EQ(TextOf(hwnd), u"Camera [Contact]");
    // The default procedure answers from the new text: 6 + 1 + 9 characters make 16.
    EXPECT_EQ(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0), 16);
    WCHAR name[8] = {};
    // The limit passed is 5, less than the array holds, so "TestWindow" is cut to four characters
    // and the terminator.
    EXPECT_EQ(GetClassName(hwnd, name, 5), 4);
    EXPECT_EQ(std::u16string(name), u"Test");
}

// Child positions are relative to the parent, so moving the parent moves the child on the screen
// without touching its size. The numbers below follow one child at (10, 20) through two moves.
TEST_F(PropertyTest, MovingAndSizingWithChildrenFollowing) {
    Behaviour behaviour;
    HWND top = MakeWindow(&behaviour, WS_VISIBLE, {0, 0, 100, 100});
    HWND child = MakeWindow(nullptr, WS_CHILD | WS_VISIBLE, {10, 20, 30, 40}, top);
    // Removes the damage left by showing the window, so the update area checked later can come
    // only from the moves.
    ASSERT_TRUE(ValidateRect(top, nullptr));
    behaviour.Clear();
    ASSERT_TRUE(MoveWindow(top, 50, 60, 200, 100, FALSE));
    EXPECT_EQ(behaviour.Of(WM_SIZE).size(), 1u);
    EXPECT_EQ(behaviour.Of(WM_SIZE)[0].lParam, MAKELPARAM(200, 100));
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(child, &rect));
    // The parent is now at (50, 60), so the child is at 50 + 10 and 60 + 20.
    EXPECT_EQ(rect.left, 60);
    EXPECT_EQ(rect.top, 80);
    ASSERT_TRUE(GetClientRect(child, &rect));
    EXPECT_EQ(rect.right, 20);
    EXPECT_EQ(rect.bottom, 20);
    POINT point{1, 2};
    ASSERT_TRUE(ClientToScreen(child, &point));
    // Point (1, 2) in the child is (61, 82) on the screen; taking off the parent's 50 then gives
    // 11 in the parent.
    EXPECT_EQ(point.x, 61);
    EXPECT_EQ(point.y, 82);
    ASSERT_TRUE(ScreenToClient(top, &point));
    EXPECT_EQ(point.x, 11);
    RECT update{};
    EXPECT_FALSE(GetUpdateRect(top, &update, FALSE)) << "no repaint asked";

    behaviour.Clear();
    // Back to the screen corner with the same size. No WM_SIZE is sent, but the last argument asks
    // for a repaint.
    ASSERT_TRUE(MoveWindow(top, 0, 0, 200, 100, TRUE));
    EXPECT_TRUE(behaviour.Of(WM_SIZE).empty()) << "the size did not change";
    EXPECT_TRUE(GetUpdateRect(top, &update, FALSE));
    // The child now covers (10, 20) to (30, 40), so the first point hits it and the second only
    // the parent. The third lies outside the 200 by 100 window.
    EXPECT_EQ(WindowFromPoint(POINT{15, 25}), child);
    EXPECT_EQ(WindowFromPoint(POINT{5, 5}), top);
    EXPECT_EQ(WindowFromPoint(POINT{300, 300}), nullptr);
    EnableWindow(child, FALSE);
    EXPECT_EQ(WindowFromPoint(POINT{15, 25}), top) << "a disabled child is passed over";
}

// --- painting -----------------------------------------------------------------------------------

// Records the DCs asked of the drawing side.
class RecordingProvider : public WindowDCProvider {
public:
    struct Acquired {
        HWND window;
        POINT origin;
        RECT clip;
    };
    // Returns a fresh memory DC, so callers get a real, distinct handle although nothing is drawn
    // to the screen. It must come back through Release, which deletes it.
    HDC Acquire(HWND window, POINT origin, const RECT& clip) override {
        acquired.push_back({window, origin, clip});
        return CreateCompatibleDC(nullptr);
    }
    bool Release(HDC dc) override {
        ++released;
        return DeleteDC(dc) != FALSE;
    }
    // Only notes the request and draws nothing, so the brush need not be a real one.
    bool Fill(HDC, const RECT& rect, HBRUSH brush) override {
        fills.push_back({rect, brush});
        return true;
    }
    std::vector<Acquired> acquired;
    std::vector<std::pair<RECT, HBRUSH>> fills;
    int released = 0;
};

// Puts the recording provider between the window service and the drawing side. The test shares
// ownership with the service, so it can read the records at any time.
class PaintTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        provider_ = std::make_shared<RecordingProvider>();
        windows().SetDCProvider(provider_);
    }
    std::shared_ptr<RecordingProvider> provider_;
};

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The handler keeps a copy of each paint record, and "eraseAnswer" lets the test change what the
// window says to WM_ERASEBKGND between paints. An answer of 0 leaves fErase set, which tells the
// painter to erase for itself.
TEST_F(PaintTest, BeginPaintGivesTheDamagedAreaAndClipsTheDcToIt) {
    std::vector<PAINTSTRUCT> paints;
    LRESULT eraseAnswer = 0;
    Behaviour behaviour([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_ERASEBKGND) return eraseAnswer;
        if (message != WM_PAINT) return std::nullopt;
        PAINTSTRUCT paint{};
        EXPECT_NE(BeginPaint(hwnd, &paint), nullptr);
        paints.push_back(paint);
        EXPECT_TRUE(EndPaint(hwnd, &paint));
        return 0;
    });
    HWND hwnd = MakeWindow(&behaviour, WS_VISIBLE, {100, 200, 300, 400});
    test::PumpAll();
    ASSERT_EQ(paints.size(), 1u) << "a window shown is painted whole";
    EXPECT_TRUE(Same(paints[0].rcPaint, RECT{0, 0, 200, 200}));
    EXPECT_TRUE(paints[0].fErase) << "the procedure did not erase";

    paints.clear();
    provider_->acquired.clear();
    provider_->released = 0;
    // The three areas join into one bounding rectangle. The third is first cut to the 200 by 200
    // client area, leaving (190, 190) to (200, 200); left 10 comes from a and top 5 from b, so the
    // result is (10, 5) to (200, 200).
    const RECT a{10, 10, 20, 20};
    const RECT b{50, 5, 60, 15};
    const RECT outside{190, 190, 400, 400};
    InvalidateRect(hwnd, &a, FALSE);
    InvalidateRect(hwnd, &b, FALSE);
    InvalidateRect(hwnd, &outside, FALSE);
    ASSERT_TRUE(PostMessage(hwnd, WM_USER, 0, 0));
    MSG msg{};
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER) << "posted messages come before WM_PAINT";
    test::PumpAll();
    ASSERT_EQ(paints.size(), 1u) << "damage gathers into one WM_PAINT";
    EXPECT_TRUE(Same(paints[0].rcPaint, RECT{10, 5, 200, 200}));
    // None of the three calls asked for an erase.
    EXPECT_FALSE(paints[0].fErase);
    ASSERT_EQ(provider_->acquired.size(), 1u);
    EXPECT_EQ(provider_->acquired[0].window, hwnd);
    EXPECT_EQ(provider_->acquired[0].origin.x, 100);
    EXPECT_EQ(provider_->acquired[0].origin.y, 200);
    // The same rectangle in screen coordinates, shifted by the window's origin (100, 200).
    EXPECT_TRUE(Same(provider_->acquired[0].clip, RECT{110, 205, 300, 400}));
    EXPECT_EQ(provider_->released, 1);
    EXPECT_EQ(test::PumpAll(), 0) << "validated: no more WM_PAINT";

    eraseAnswer = 1;
    // A null rectangle damages the whole client area, and TRUE asks for an erase. The list is not
    // cleared first, so this paint is the second entry.
    InvalidateRect(hwnd, nullptr, TRUE);
    test::PumpAll();
    ASSERT_EQ(paints.size(), 2u);
    EXPECT_FALSE(paints[1].fErase) << "the procedure erased";
}

// The class uses the default procedure, so this shows what a window gets without painting code:
// one fill of the client area with the class brush, and an empty update area that stops further
// WM_PAINT.
TEST_F(PaintTest, DefaultEraseFillsWithTheClassBrushAndDefaultPaintValidates) {
    WNDCLASS wc = PlainClass(u"Brushed");
    // An invented handle that is only compared. It works because the recording provider never uses
    // the brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(0x1234));
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND hwnd = CreateWindowEx(0, u"Brushed", u"", WS_VISIBLE, 0, 0, 30, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    test::PumpAll();
    ASSERT_EQ(provider_->fills.size(), 1u);
    EXPECT_TRUE(Same(provider_->fills[0].first, RECT{0, 0, 30, 20}));
    EXPECT_EQ(provider_->fills[0].second, wc.hbrBackground);
    RECT update{};
    EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));
}

TEST_F(PaintTest, UpdateWindowPaintsNowAndHiddenWindowsWait) {
    Behaviour behaviour;
    HWND hwnd = MakeWindow(&behaviour, 0, {0, 0, 50, 50});
    // The damage is remembered while the window is hidden and leads to a paint once it is shown.
    InvalidateRect(hwnd, nullptr, FALSE);
    EXPECT_EQ(test::PumpAll(), 0) << "a hidden window is not painted";
    // Succeeds although it paints nothing; a hidden window is not an error.
    ASSERT_TRUE(UpdateWindow(hwnd));
    EXPECT_TRUE(behaviour.Of(WM_PAINT).empty());
    // SW_SHOWNA shows the window without activating it.
    ShowWindow(hwnd, SW_SHOWNA);
    ASSERT_TRUE(UpdateWindow(hwnd));
    EXPECT_EQ(behaviour.Of(WM_PAINT).size(), 1u) << "synchronous, without the queue";
    EXPECT_EQ(test::PumpAll(), 0);

    RECT whole{0, 0, 50, 50};
    // Validating cuts the top 20 rows out of the damage. The strip spans the full width, so what
    // is left is again one rectangle, from row 20 to 50.
    InvalidateRect(hwnd, &whole, FALSE);
    const RECT top{0, 0, 50, 20};
    ValidateRect(hwnd, &top);
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
    EXPECT_TRUE(Same(update, RECT{0, 20, 50, 50}));
}

// The window hangs over the right and bottom edges of the 480 by 800 screen, so the clip ends at
// 480 and 800 instead of 600 and 900.
TEST_F(PaintTest, WindowAndScreenDcs) {
    HWND hwnd = MakeWindow(nullptr, WS_VISIBLE, {400, 700, 600, 900});
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(Same(provider_->acquired.back().clip, RECT{400, 700, 480, 800})) << "clipped to the screen";
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    // A DC for the whole screen is asked for with a null window.
    EXPECT_EQ(provider_->acquired.back().window, nullptr);
    EXPECT_TRUE(Same(provider_->acquired.back().clip, RECT{0, 0, 480, 800}));
    EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
    // The service keeps track of the DCs it gave out, so a second release is refused without
    // reaching the provider.
    EXPECT_EQ(ReleaseDC(hwnd, dc), 0) << "already released";
    HDC foreign = CreateCompatibleDC(nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, foreign), 0) << "not a window DC";
    // ReleaseDC refused this DC, so it still belongs to the test and must be deleted here.
    EXPECT_TRUE(DeleteDC(foreign));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    // Just the window DC and the screen DC; the two refused calls add nothing.
    EXPECT_EQ(provider_->released, 2);
}

// --- the screen and system values -------------------------------------------------------------

using ScreenTest = WindowTest;

// Each turn must swap the screen's width and height, keep the 52 rows above the work area, and
// send the window exactly one WM_SETTINGCHANGE. The table ends at DMDO_0, which the no-change
// check after the loop depends on.
TEST_F(ScreenTest, OrientationTurnsTheMetricsAndIsAnnounced) {
    Behaviour behaviour;
    MakeWindow(&behaviour, WS_VISIBLE);
    const struct {
        DWORD orientation;
        int width;
        int height;
    } cases[] = {{DMDO_90, 800, 480}, {DMDO_180, 480, 800}, {DMDO_270, 800, 480}, {DMDO_0, 480, 800}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.orientation);
        behaviour.Clear();
        DEVMODE mode{};
        mode.dmFields = DM_DISPLAYORIENTATION;
        mode.dmDisplayOrientation = entry.orientation;
        EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_RESET, nullptr), DISP_CHANGE_SUCCESSFUL);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), entry.width);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), entry.height);
        RECT work{};
        ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
        EXPECT_EQ(work.right, entry.width);
        EXPECT_EQ(work.bottom, entry.height);
        EXPECT_EQ(work.top, 52);
        // With CDS_TEST the call works as a query: it writes the current orientation into the
        // record and changes nothing. The single announcement counted below shows that it is also
        // silent.
        DEVMODE query{};
        query.dmFields = DM_DISPLAYORIENTATION;
        EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &query, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
        EXPECT_EQ(query.dmDisplayOrientation, entry.orientation);
        const auto changes = behaviour.Of(WM_SETTINGCHANGE);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].wParam, SETTINGCHANGE_RESET);
    }
    behaviour.Clear();
    EXPECT_TRUE(windows().SetDisplayOrientation(DMDO_0));
    EXPECT_TRUE(behaviour.Of(WM_SETTINGCHANGE).empty()) << "no change, no announcement";
    // 3 is not one of the orientation values, so both ways of setting it must refuse.
    EXPECT_FALSE(windows().SetDisplayOrientation(3));
    DEVMODE bad{};
    bad.dmFields = DM_DISPLAYORIENTATION;
    bad.dmDisplayOrientation = 3;
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &bad, nullptr, 0, nullptr), DISP_CHANGE_BADMODE);
    // An unknown metric gives 0 instead of an error.
    EXPECT_EQ(GetSystemMetrics(12345), 0);
}

// The size argument is in bytes, not characters. "Orlix Quelbin" needs 13 characters and a
// terminator, 28 bytes in all, so 26 fails and 28 is just enough.
TEST_F(ScreenTest, SystemTextsFitTheirBuffers) {
    WCHAR buffer[64] = {};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETPLATFORMTYPE, sizeof buffer, buffer, 0));
    EXPECT_EQ(std::u16string(buffer), u"PocketPC");
    windows().SetOemInfo(u"Orlix Quelbin");
    ASSERT_TRUE(SystemParametersInfo(SPI_GETOEMINFO, sizeof buffer, buffer, 0));
    EXPECT_EQ(std::u16string(buffer), u"Orlix Quelbin");
    SetLastError(0);
    EXPECT_FALSE(SystemParametersInfo(SPI_GETOEMINFO, 26, buffer, 0)) << "13 characters and the terminator";
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(SystemParametersInfo(SPI_GETOEMINFO, 28, buffer, 0));
    SetLastError(0);
    EXPECT_FALSE(SystemParametersInfo(9999, 0, buffer, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The flag bit marks a system colour index and is removed before the lookup, so both forms
    // give the same colour.
    EXPECT_EQ(GetSysColor(SYS_COLOR_INDEX_FLAG | COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(GetSysColor(1000), 0u);
}

TEST_F(ScreenTest, BeepsAndTheWaitCursorAreRecorded) {
    EXPECT_TRUE(MessageBeep(0xFFFFFFFF));
    EXPECT_TRUE(MessageBeep(1));
    // Beeps are kept in call order with their type, so a test can check them without sound.
    EXPECT_EQ(windows().Beeps(), (std::vector<UINT>{0xFFFFFFFF, 1}));
    windows().ClearBeeps();
    EXPECT_TRUE(windows().Beeps().empty());

    EXPECT_FALSE(windows().IsWaitCursor());
    // SetCursor returns the cursor it replaces, which the test keeps to put back.
    const HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    EXPECT_TRUE(windows().IsWaitCursor());
    // The comparison needs LoadCursor to return the same handle each time for the same system
    // cursor.
    EXPECT_EQ(SetCursor(old), LoadCursor(nullptr, IDC_WAIT));
    EXPECT_FALSE(windows().IsWaitCursor());
    // Only the lookup by name fails here; the numbered system cursor above was found.
    EXPECT_EQ(LoadCursor(nullptr, u"named"), nullptr);
}

}  // namespace
