// The on-screen box's front-ends in the camera: which box and buttons each style and caller
// gives, the rows of the storage prompt, the mode bit and caller value they leave, when they
// refuse, and the OSD area they copy to the frame buffer.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/message_ids.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/startup_threads.h"
#include "app/storage.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "device/note_prj.h"
#include "display/osd_msg_box.h"
#include "platform/files/files_service.h"
#include "platform/kernel/kernel_service.h"
#include "platform/window/message_box_host.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

constexpr ce::UINT kTitle = 35000;
constexpr ce::UINT kText = 30001;

class MessageBoxFrontTest : public CameraModesTest {
protected:
    void SetUp() override {
        CameraModesTest::SetUp();
        device().modules().Register(phone::FlashCardLibraryImage(phone::kFlashCardLibraryName));
    }
    // The body with the box made as window creation makes it.
    void InCameraWithBox(const std::function<void(CZuCameraApp&, CZuOSDMsgBox&)>& body) {
        InCamera([&](CZuCameraApp& app) {
            body(app, MakeMessageBox(app));
        });
    }
    static std::vector<std::int32_t> ButtonValues(const CZuOSDMsgBox& box) {
        std::vector<std::int32_t> out;
        for (int slot = 0; slot < CZuOSDMsgBox::kSlots; ++slot)
            if (box.GetItem(slot).kind == kMsgBoxItemButton) out.push_back(box.GetItem(slot).value);
        return out;
    }
};

TEST_F(MessageBoxFrontTest, MessageBoxButtonsByStyle) {
    struct Case {
        ce::UINT style;
        std::vector<std::int32_t> buttons;
    };
    const std::vector<Case> cases = {
        {1, {35008}}, {2, {35012}}, {4, {35011, 35010}}, {64, {35007}}, {8, {}}, {0, {}},
    };
    InCameraWithBox([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.style);
            ce::SetTimer(app.MainWindow().m_hWnd, kTimerReviewDuration, 10, nullptr);
            app.MainWindow().ShowMessageBox(kTitle, kText, 0, nullptr, c.style, 40 + static_cast<ce::LONG>(c.style));
            EXPECT_TRUE(box.IsShown());
            EXPECT_EQ(box.GetKind(), kMsgBoxKindMessage);
            EXPECT_EQ(ButtonValues(box), c.buttons);
            EXPECT_NE(app.Modes().CurrentMode() & CAMMODE_MSGBOX, 0u);
            EXPECT_EQ(app.Commands().m_nMsgBoxCaller, 40 + static_cast<ce::LONG>(c.style));
            EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 0);
            EXPECT_FALSE(TimerDueWithin(app.MainWindow().m_hWnd, kTimerReviewDuration, 50)) << "the review timer ends";
            box.Hide();
            app.Modes().RemoveMode(CAMMODE_MSGBOX);
        }
    });
}

TEST_F(MessageBoxFrontTest, WhenTheFrontEndsRefuse) {
    InCameraWithBox([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
        app.MainWindow().ShowMessageBox(kTitle, kText, 0, nullptr, 4, 3);
        // A second message box outside review leaves the first.
        app.MainWindow().ShowMessageBox(kTitle, kText, 0, nullptr, 1, 9);
        EXPECT_EQ(app.Commands().m_nMsgBoxCaller, 3);
        EXPECT_EQ(ButtonValues(box), (std::vector<std::int32_t>{35011, 35010}));
        // The extended box never replaces one.
        app.MainWindow().ShowMessageBoxEx(kTitle, 0, 1, 5, false, false, false);
        EXPECT_EQ(box.GetKind(), kMsgBoxKindMessage);
        EXPECT_EQ(app.Commands().m_nMsgBoxCaller, 3);

        // In review the box up is replaced.
        app.Modes().AddMode(CAMMODE_REVIEW);
        app.MainWindow().ShowMessageBox(kTitle, kText, 0, nullptr, 1, 9);
        EXPECT_EQ(app.Commands().m_nMsgBoxCaller, 9);
        EXPECT_EQ(ButtonValues(box), (std::vector<std::int32_t>{35008}));
        box.Hide();
        app.Modes().SetMode(CAMMODE_IDLE | CAMMODE_MENU);
        app.MainWindow().ShowMessageBoxEx(kTitle, 0, 1, 5, false, false, false);
        EXPECT_FALSE(box.IsShown()) << "not over the menu";

        // Nothing when the resources could not be loaded: the camera is to close instead.
        app.Modes().SetMode(CAMMODE_IDLE);
        const auto failedLoader = [] {
            return ce::CreateThread(nullptr, 0, [](void*) -> ce::DWORD { return 0; }, nullptr, 0, nullptr);
        };
        app.StartupThreads().m_htLoadRc = failedLoader();
        app.MainWindow().ShowMessageBox(kTitle, kText, 0, nullptr, 1, 9);
        app.StartupThreads().m_htLoadRc = failedLoader();
        app.MainWindow().ShowMessageBoxEx(kTitle, 0, 1, 5, false, false, false);
        EXPECT_FALSE(box.IsShown());
        EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_MSGBOX, 0u);
        EXPECT_NE(app.Modes().m_dwStateFlags & STATE_CLOSE_REQUESTED, 0u);
        EXPECT_EQ(app.StartupThreads().m_htLoadRc, nullptr);
    });
}

TEST_F(MessageBoxFrontTest, SelectionBoxesByStyleAndCaller) {
    ASSERT_TRUE(device().files().InsertCard(u"Storage Card"));
    struct Case {
        const char* name;
        ce::UINT textId, style;
        ce::LONG caller;
        bool combo;
        std::int32_t kind;
        std::vector<std::int32_t> buttons;
        std::vector<std::int32_t> rows;  // values of the row and drop-down slots
        bool exBit;
        int focusKind;
    };
    const std::vector<Case> cases = {
        {"storages as list rows", 0, 1, 5, false, kMsgBoxKindSelect, {35008}, {1, 2}, true, kMsgBoxItemRow},
        {"storages as options", kText, 4, 5, false, kMsgBoxKindSelect, {35011, 35010}, {1, 2}, true, kMsgBoxItemRow},
        {"storages in a combo", kText, 32, 5, true, kMsgBoxKindCombo, {35008, 35007}, {1, 2}, true,
         kMsgBoxItemButton},
        {"quick send: no rows", kText, 4, 7, false, kMsgBoxKindSelect, {35011, 35010}, {}, true, kMsgBoxItemButton},
        {"quick video share: no rows", kText, 4, 10, false, kMsgBoxKindSelect, {35011, 35010}, {}, true,
         kMsgBoxItemButton},
        {"another caller", kText, 2, 2, false, kMsgBoxKindSelect, {35012}, {}, false, kMsgBoxItemButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InCameraWithBox([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
            app.Storage().m_storageList.Enumerate();
            ASSERT_EQ(app.Storage().m_storageList.Count(), 2);
            app.MainWindow().ShowMessageBoxEx(kTitle, c.textId, c.style, c.caller, false, false, c.combo);
            EXPECT_EQ(box.GetKind(), c.kind);
            EXPECT_EQ(ButtonValues(box), c.buttons);
            std::vector<std::int32_t> rows;
            for (int slot = 0; slot < CZuOSDMsgBox::kSlots; ++slot) {
                const std::int32_t kind = box.GetItem(slot).kind;
                if (kind == kMsgBoxItemRow || kind == kMsgBoxItemDropRow) rows.push_back(box.GetItem(slot).value);
            }
            EXPECT_EQ(rows, c.rows);
            EXPECT_EQ((app.Modes().m_dwOptions & OPT_MSGBOX_EX) != 0, c.exBit);
            EXPECT_EQ(box.GetItem(box.GetFocusIndex()).kind, c.focusKind);
            EXPECT_EQ(app.Commands().m_nMsgBoxCaller, c.caller);
            EXPECT_NE(app.Modes().CurrentMode() & CAMMODE_MSGBOX, 0u);
            EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 0);
        });
    }
}

TEST_F(MessageBoxFrontTest, TheStoragePromptStartsOnTheSuggestedStorage) {
    ASSERT_TRUE(device().files().InsertCard(u"Storage Card"));
    for (bool suggested : {false, true}) {
        SCOPED_TRACE(suggested);
        if (suggested) Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orlix\\Camera\\General]\n\"StorageSuggestion\"=dword:00000001\n");
        InCameraWithBox([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
            app.Storage().m_storageList.Enumerate();
            app.MainWindow().ShowMessageBoxEx(kTitle, kText, 4, 5, false, false, false);
            EXPECT_EQ(box.GetFocusIndex(), suggested ? 1 : 0);
            // The mark is on the focused storage, so Enter answers with it at once.
            EXPECT_EQ(box.GetSelectedIndex(), box.GetFocusIndex());
            EXPECT_EQ(box.OnEnter(), suggested ? 2 : 1);
        });
    }
}

// The keys, a tap and the close-box timer reach the box that a front-end put up.
TEST_F(MessageBoxFrontTest, KeysTapsAndTheTimerReachTheBox) {
    InCameraWithBox([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
        const auto arrow = [&](ce::UINT key) {
            app.Keys().m_dwLastArrowTick = ce::GetTickCount() - 100000;  // past the repeat gate
            app.Keys().OnKeyDown(key, 1, 0);
        };
        // The storage rows (main memory alone) and two buttons: three items round.
        app.Storage().m_storageList.Enumerate();
        app.MainWindow().ShowMessageBoxEx(kTitle, 0, 32, 5, false, false, false);
        ASSERT_EQ(box.GetFocusIndex(), 0);
        const std::vector<std::pair<ce::UINT, int>> moves = {
            {ce::VK_RIGHT, 1}, {ce::VK_LEFT, 0}, {ce::VK_LEFT, 2}, {ce::VK_DOWN, 0}, {ce::VK_UP, 2}};
        for (const auto& [key, slot] : moves) {
            arrow(key);
            EXPECT_EQ(box.GetFocusIndex(), slot) << key;
        }
        EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 0);
        // Enter answers with the focused button: the box goes and the mode bit with it.
        app.Keys().OnKeyDown(ce::VK_RETURN, 1, 0);
        EXPECT_FALSE(box.IsShown());
        EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_MSGBOX, 0u);

        // A tap on a button focuses it and presses Enter. The answer goes back to the camera,
        // whose preview cannot start here: the box up then is the preview's failure.
        app.Modes().SetMode(CAMMODE_IDLE);
        app.MainWindow().ShowMessageBoxEx(kTitle, 0, 4, 2, false, false, false);
        ASSERT_TRUE(box.IsShown());
        app.Commands().OnCommand(kMsgBoxButton + 4, 0);
        EXPECT_EQ(app.Commands().m_nMsgBoxCaller, 0);
        EXPECT_EQ(ButtonValues(box), (std::vector<std::int32_t>{35012}));
        EXPECT_EQ(app.Commands().m_nMsgBoxAction, kMsgBoxCloseCamera);
        box.Hide();
        app.Commands().SetMsgBoxAction(0);

        // A combo box's field opens and closes its list on Enter and stays up.
        app.Modes().SetMode(CAMMODE_IDLE);
        app.Storage().m_storageList.Enumerate();
        app.MainWindow().ShowMessageBoxEx(kTitle, kText, 4, 5, false, true, true);
        app.Commands().OnCommand(IDC_MSGBOX_COMBO_ARROW, 0);
        EXPECT_TRUE(box.IsListOpen());
        EXPECT_NE(app.Modes().CurrentMode() & CAMMODE_MSGBOX, 0u);
        app.Keys().OnKeyDown(ce::VK_RETURN, 1, 0);
        EXPECT_FALSE(box.IsListOpen());
        EXPECT_TRUE(box.IsShown());

        // The close-box timer takes a held box down.
        app.Commands().SetDuringUpdateOsd(1);
        app.Timers().OnTimer(kTimerCloseBox);
        EXPECT_FALSE(box.IsShown());
        EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_MSGBOX, 0u);
    });
}

TEST_F(MessageBoxFrontTest, TheOsdAreaGoesToTheFrameBufferWhileInFront) {
    InCameraWithBox([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
        CamPainting& painting = app.Painting();
        ASSERT_EQ(CamGFunc::CreateDIB(480, 800, &painting.m_dibCompose, 16, 1), 1);
        auto* compose = static_cast<ce::WORD*>(painting.m_dibCompose.pBits);
        for (int i = 0; i < 480 * 800; ++i) compose[i] = static_cast<ce::WORD>(i * 7);
        constexpr int kStride = 480 * 2 + 64;  // the frame buffer's rows are longer than the OSD's
        std::vector<ce::BYTE> frame(static_cast<std::size_t>(kStride) * 800, 0xAB);
        painting.m_FrameBuffer.pFramePointer = frame.data();
        painting.m_FrameBuffer.cyStride = kStride;

        ce::SetForegroundWindow(app.MainWindow().m_hWnd);
        ASSERT_EQ(ce::GetForegroundWindow(), app.MainWindow().m_hWnd);
        app.MainWindow().ShowMessageBox(kTitle, kText, 0, nullptr, 1, 1);
        for (int y : {0, 1, 399, 799}) {
            SCOPED_TRACE(y);
            EXPECT_EQ(std::memcmp(frame.data() + static_cast<std::size_t>(y) * kStride, compose + y * 480, 960), 0);
            EXPECT_EQ(frame[static_cast<std::size_t>(y) * kStride + 960], 0xAB) << "past the row";
        }

        // A box answer that keeps the box up shows it again: the mark moved to the second row.
        std::fill(frame.begin(), frame.end(), 0xAB);
        app.Modes().SetMode(CAMMODE_IDLE);
        box.Hide();
        ASSERT_TRUE(device().files().InsertCard(u"Storage Card"));
        app.Storage().m_storageList.Enumerate();
        app.MainWindow().ShowMessageBoxEx(kTitle, 0, 1, 5, false, false, false);
        std::fill(frame.begin(), frame.end(), 0xAB);
        app.Keys().m_dwLastArrowTick = ce::GetTickCount() - 100000;
        app.Keys().OnKeyDown(ce::VK_DOWN, 1, 0);
        std::fill(frame.begin(), frame.end(), 0xAB);
        app.Keys().OnKeyDown(ce::VK_RETURN, 1, 0);
        EXPECT_EQ(box.GetSelectedIndex(), 1);
        EXPECT_EQ(std::memcmp(frame.data(), compose, 960), 0) << "after Enter";
        std::fill(frame.begin(), frame.end(), 0xAB);
        app.Commands().OnCommand(kMsgBoxListRow, 0);
        EXPECT_EQ(box.GetSelectedIndex(), 0);
        EXPECT_EQ(std::memcmp(frame.data(), compose, 960), 0) << "after a tap";

        // Behind another window nothing is copied.
        std::fill(frame.begin(), frame.end(), 0xAB);
        ce::HWND other = ce::CreateWindowEx(0, u"ModesTestMain", u"Other", ce::WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                            nullptr, nullptr, nullptr);
        ce::SetForegroundWindow(other);
        app.MainWindow().ShowBoxOnScreen();
        EXPECT_EQ(frame[0], 0xAB);
        ce::DestroyWindow(other);
        painting.m_FrameBuffer.pFramePointer = nullptr;
        CamGFunc::DeleteDIB(&painting.m_dibCompose);
    });
}

// The callers that tell of a failure put up the camera's box once its set is built: its title,
// body and buttons as each gives them, the caller value and the pending action; Enter on the
// focused (first) button answers it as the key handler does.
TEST_F(MessageBoxFrontTest, FailuresShowTheCamerasBoxAndItsAnswerActs) {
    struct Case {
        const char* name;
        std::function<void(CZuCameraApp&)> fail;
        ce::UINT title;
        std::u16string body;
        std::vector<std::int32_t> buttons;
        ce::LONG caller;
        ce::LONG action;
        bool memoryTool;   // the answer starts the memory tool at exit
        bool closes;       // the answer closes the camera
    };
    const auto text = [](ce::UINT id) { return CameraStringTable().at(id); };
    const std::vector<Case> cases = {
        {"low memory in the memory planner",
         [this](CZuCameraApp& app) {
             device().kernel().SetPhysicalMemory(128u << 20, 1u << 20);
             EXPECT_EQ(app.MemoryPlan().PrepareBuffer(0, 15), static_cast<int>(ERR_CAM_NO_MEMORY));
         },
         35000, text(30051), {35011, 35010}, 8, kMsgBoxCloseCamera, true, true},
        {"a capture that cannot start",
         [](CZuCameraApp& app) { EXPECT_TRUE(app.Commands().ShowCaptureStartFailure(30023, 46021)); },
         35000, text(30023) + text(46021) + u" (46021)", {35012}, 0, kMsgBoxBackToCamera, false, false},
        {"a capture that cannot start for memory",
         [](CZuCameraApp& app) { EXPECT_TRUE(app.Commands().ShowCaptureStartFailure(30026, 0xFFFFFFFF)); },
         35000, text(30051), {35011, 35010}, 8, kMsgBoxCloseCamera, true, true},
        {"the controls could not be drawn",
         [](CZuCameraApp& app) {
             app.Modes().AddState(STATE_OSD_NO_MEMORY);
             app.Timers().OnTimer(kTimerDisplayRetry);
         },
         35000, text(30031), {35012}, 0, kMsgBoxCloseCamera, false, true},
        {"the contact chooser failed",
         [](CZuCameraApp& app) {
             app.MainWindow().OnOwnMessage(app.MainWindow().m_hWnd, WM_CONTACT_CHOOSER_FAILED, 0, 0);
         },
         35013, text(35026), {35008}, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            CZuOSDMsgBox& box = MakeMessageBox(app);
            ASSERT_TRUE(app.OsdScreen().SetupOsdControls(OSDSET_MAIN));
            ASSERT_TRUE(app.MainWindow().CanShowOwnBox());
            const std::size_t platformBoxes = device().messageBoxes().Shown().size();
            c.fail(app);
            EXPECT_EQ(device().messageBoxes().Shown().size(), platformBoxes) << "not the platform's box";
            ASSERT_TRUE(box.IsShown());
            EXPECT_EQ(BoxText(box, kMsgBoxTitle), text(c.title));
            EXPECT_EQ(BoxText(box, kMsgBoxBody), c.body);
            EXPECT_EQ(ButtonValues(box), c.buttons);
            EXPECT_EQ(app.Commands().m_nMsgBoxCaller, c.caller);
            EXPECT_EQ(app.Commands().m_nMsgBoxAction, c.action);
            EXPECT_NE(app.Modes().CurrentMode() & CAMMODE_MSGBOX, 0u);

            device().kernel().SetPhysicalMemory(128u << 20, 64u << 20);
            app.Keys().OnKeyDown(ce::VK_RETURN, 1, 0);
            EXPECT_EQ(app.MainWindow().m_bLaunchMemoryToolAtExit, c.memoryTool ? 1u : 0u);
            EXPECT_EQ(Posted(app.MainWindow().m_hWnd, ce::WM_CLOSE), c.closes);
            if (!c.closes) {
                EXPECT_TRUE(Logged("OnCommand: CurrentMode()=0x1, nID=4023")) << "back to the camera";
            }
            box.Hide();
            app.Modes().RemoveMode(CAMMODE_MSGBOX);
        });
    }
}

// A failure is told by the camera's box only when it can come up: the box exists, the main set
// is built and the pictures are loaded; otherwise the platform's box tells it.
TEST_F(MessageBoxFrontTest, TheCamerasBoxOnlyWhenItCanComeUp) {
    struct Case {
        const char* name;
        bool box, built, loading;
        bool own;
    };
    const Case cases[] = {
        {"all there", true, true, false, true},
        {"no box", false, true, false, false},
        {"the main set not built", true, false, false, false},
        {"the pictures still loading", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            if (c.built) {
                ASSERT_TRUE(app.OsdScreen().SetupOsdControls(OSDSET_MAIN));
            }
            if (!c.box) DropMessageBox(app);
            ce::HANDLE loading = c.loading ? ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr) : nullptr;
            app.StartupThreads().m_htLoadRc = loading;
            const std::size_t platformBoxes = device().messageBoxes().Shown().size();
            EXPECT_EQ(app.MainWindow().ShowErrorBox(35000, 30023, 0, nullptr), c.own);
            EXPECT_EQ(device().messageBoxes().Shown().size(), platformBoxes + (c.own ? 0 : 1));
            EXPECT_EQ((app.Modes().CurrentMode() & CAMMODE_MSGBOX) != 0, c.own);
            app.StartupThreads().m_htLoadRc = nullptr;
            if (loading) ce::CloseHandle(loading);
        });
    }
}

}  // namespace
}  // namespace camera::test
