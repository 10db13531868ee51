// The capture key's gates in a camera process with the device's driver, in preview: the cap-key
// delay on the phone's clock, the free-space and memory boxes, the self-timer's two passes and
// the refusals with a beep.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "app/camera_modes.h"
#include "app/camera_strings.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/estimates.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/message_ids.h"
#include "app/recording.h"
#include "app/review.h"
#include "app/settings.h"
#include "app/startup_threads.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "app/timers.h"
#include "device/mms_menu_plugin.h"
#include "device/note_prj.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/kernel/kernel_service.h"
#include "platform/window.h"
#include "platform/window/message_box_host.h"
#include "tests/app/camera_modes_fixture.h"
#include "tests/app/storage_fixture.h"

namespace camera::test {
namespace {

constexpr ce::DWORD kStates = CAMMODE_IDLE | CAMMODE_PREVIEW | CAMMODE_RECORDING | CAMMODE_CAPTURING;

class CaptureKeyTest : public CameraModesTest {
protected:
    // Profile 1 becomes a video profile (AVI, QVGA, no limit); `video` makes it current.
    static void SetUpProfiles(CZuCameraApp& app, bool video) {
        CaptureProfile& p = app.Settings().m_profiles[1];
        p = CaptureProfile{};
        p.nKeyIndex = 1;
        p.dwKind = CAPTYPE_VIDEO;
        p.dwProperty = PROP_VIDEO | PROP_CHECK_SPACE;
        p.dwCaptureFormat = 8;
        p.dwSizeCode[1] = 16;
        app.Settings().m_profiles[0].dwProperty |= PROP_CHECK_SPACE | PROP_SELFTIMER;
        app.Settings().m_prefs.byRecordFormat = 0;
        app.Settings().m_prefs.wVideoSizeCode = 16;
        app.Settings().m_prefs.dwVideoFrameRate = 15;
        app.Timers().m_bStorageChecked = 1;
        app.Settings().SetProfile(video ? 1 : 0);
    }
    void EnterPreview(CZuCameraApp& app, bool video) {
        SetUpProfiles(app, video);
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        ASSERT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);
        // The pictures loaded, so that the camera's own box can come up.
        ASSERT_NE(app.StartupThreads().WaitLoadRcThread(0), 0);
        // Room for both kinds, whatever the preview's entry estimated for the test's storage.
        app.Estimates().m_dwRemainShots = 10;
        app.Estimates().m_dwRemainRecordSec = 10;
    }
    std::u16string Text(ce::UINT id) { return CameraStringTable().at(id); }
};

// Stills wait out the rest of the cap-key delay since the preview began; videos and a delay
// already over do not wait.
TEST_F(CaptureKeyTest, TheCapKeyDelayHoldsStillsOnly) {
    struct Case {
        const char* name;
        bool video;
        ce::DWORD afterPreviewMs;
        ce::DWORD waitMs;
    };
    const Case cases[] = {
        {"still, at once", false, 0, 3000},
        {"still, 1 s into the preview", false, 1000, 2000},
        {"still, delay over", false, 4000, 0},
        {"video", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            EnterPreview(app, c.video);
            app.Modes().m_dwOptions |= OPT_CAPKEY_DELAY;
            app.Settings().m_dwCapKeyDelayTime = 3000;
            // Stops right after the delay, so only the delay is measured.
            app.Timers().m_bAfterStartMenu = 1;
            app.Modes().m_dwPreviewStartTick = ce::GetTickCount();
            if (c.afterPreviewMs) ce::Sleep(c.afterPreviewMs);
            const ce::DWORD before = ce::GetTickCount();
            app.Recording().OnCaptureButton();
            EXPECT_EQ(ce::GetTickCount() - before, c.waitMs);
            EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);
        });
    }
}

// No room for a photo or a video: the box with 46022, the focus cleared, still in preview; a
// served capture request gets 2008 and its end reason. Too little memory for a recording: 46040.
TEST_F(CaptureKeyTest, NoSpaceOrMemoryShowsTheBoxAndCapturesNothing) {
    struct Case {
        const char* name;
        bool video;
        bool noShots;
        bool noSeconds;
        bool lowMemory;
        bool serving;
        ce::UINT text;
        ce::UINT detail;
    };
    const Case cases[] = {
        {"photo, disk full", false, true, false, false, false, 30020, 46022},
        {"video, disk full", true, false, true, false, false, 30021, 46022},
        {"video, disk full, request", true, false, true, false, true, 30021, 46022},
        {"video, memory low", true, false, false, true, false, 30021, 46040},
        {"video, memory low, request", true, false, false, true, true, 30021, 46040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            EnterPreview(app, c.video);
            if (c.noShots) app.Estimates().m_dwRemainShots = 0;
            if (c.noSeconds) app.Estimates().m_dwRemainRecordSec = 0;
            if (c.lowMemory) app.Settings().m_dwRecMemLimit = 0xFFFFFFFF;
            if (c.serving) app.Modes().m_dwCurrentMode |= CAMMODE_IPC;
            app.MainWindow().m_dwAutoFocusState |= AF_LOCK_A | AF_BUSY;
            app.Recording().OnCaptureButton();
            // The camera's own box, its texts joined as they are.
            const CZuOSDMsgBox& box = *app.Commands().m_pMsgBox;
            ASSERT_TRUE(box.IsShown());
            EXPECT_EQ(BoxText(box, kMsgBoxTitle), Text(35000));
            EXPECT_EQ(BoxText(box, kMsgBoxBody), Text(c.text) + Text(c.detail));
            EXPECT_EQ(app.Commands().m_nMsgBoxAction, c.serving ? 2008 : 2006);
            EXPECT_EQ(CamBits(app.Modes().m_dwStateFlags, STATE_IPC_END_REASON_SHIFT, 4), c.serving ? 1u : 0u);
            if (!c.lowMemory) {
                EXPECT_EQ(app.MainWindow().AutoFocusState() & (AF_LOCK_A | AF_BUSY), 0u);
            }
            // The box stops the preview under it.
            EXPECT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_IDLE);
            EXPECT_EQ(app.Recording().m_pRecorder, nullptr);
            EXPECT_TRUE(Calls("Camera_SetRecordParams").empty());
        });
    }
}

// The first press starts the countdown (timer 120, still in preview); the press the timer's end
// makes captures and sets the countdown back to 2 or 10 seconds.
TEST_F(CaptureKeyTest, TheSelfTimerCountsDownThenCaptures) {
    for (const ce::DWORD setting : {1u, 2u}) {
        SCOPED_TRACE(setting);
        InFreshCamera([&](CZuCameraApp& app) {
            EnterPreview(app, false);
            app.Modes().m_dwSelfTimer = CamSetBits(app.Modes().m_dwSelfTimer, 2, 2, setting);
            app.Timers().m_nSelfTimerLeft = 7;
            app.Modes().m_dwStateFlags |= STATE_FAST_BEEP;
            ASSERT_TRUE(app.OsdScreen().SetupOsdControls(OSDSET_MAIN));
            app.Recording().OnCaptureButton();
            EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW | CAMMODE_SELFTIMER);
            // The countdown shows its seconds from the start.
            CZuOSDManager& osd = app.OsdScreen().m_OsdMainMgr;
            EXPECT_EQ(osd.SendCommand(IDC_OSD_SELFTIMER_COUNT, kOsdCmdIsShown, 0, 0), 1);
            std::u16string count;
            for (int i = 0; i < osd.GetCount(); ++i) {
                const CZuOSDObject* item = osd.GetItem(i);
                if (item && item->GetId() == IDC_OSD_SELFTIMER_COUNT && item->GetType() == kOsdTypeText)
                    count = static_cast<const CZuOSDText*>(item)->GetText().CStr();
            }
            EXPECT_EQ(count, u"7");
            EXPECT_EQ(app.Modes().m_dwStateFlags & STATE_FAST_BEEP, 0u);
            EXPECT_EQ(app.Recording().m_dwSelfTimerStart, ce::GetTickCount());
            EXPECT_EQ(driver().state(), phone::CameraDriver::State::Running);
            ce::Sleep(1000);
            bool due = false;
            ce::MSG msg{};
            while (ce::PeekMessage(&msg, app.MainWindow().m_hWnd, ce::WM_TIMER, ce::WM_TIMER, ce::PM_REMOVE)) due |= msg.wParam == 120;
            EXPECT_TRUE(due);

            app.Recording().OnCaptureButton();
            EXPECT_EQ(app.Timers().m_nSelfTimerLeft, setting == 1 ? 2 : 10);
            // The still capture is entered and runs to the save; the countdown is over.
            EXPECT_TRUE(Logged("  +OnEnterRecImage()"));
            EXPECT_TRUE(Logged("  +SaveSnapImage()"));
            EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_SELFTIMER, 0u);
        });
    }
}

// Past the gates, the still goes its way: the last known kind (9) is taken, a kind above it
// refused; the countdown needs the profile's self-timer property; a profile with property
// 0x80000 enters still capture but not the plain still road; free space clears a request's end
// reason.
TEST_F(CaptureKeyTest, StillsPastTheGates) {
    struct Case {
        const char* name;
        ce::DWORD kind;
        ce::DWORD extraProperty;
        bool dropSelfTimerProperty;
        ce::DWORD selfTimer;
        bool refused;
        bool countdown;
        bool plainRoad;
    };
    const Case cases[] = {
        {"photo", CAPTYPE_PHOTO, 0, false, 0, false, false, true},
        {"kind 9", CAPTYPE_VIDEO_SHARE, 0, false, 0, false, false, true},
        {"kind 10", 10, 0, false, 0, true, false, false},
        {"self-timer set and allowed", CAPTYPE_PHOTO, 0, false, 1, false, true, false},
        {"self-timer set, not allowed", CAPTYPE_PHOTO, 0, true, 1, false, false, true},
        {"not the plain still road", CAPTYPE_PHOTO, PROP_NOT_PLAIN_STILL, false, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            EnterPreview(app, false);
            CaptureProfile& profile = app.Settings().m_profiles[0];
            profile.dwKind = c.kind;
            profile.dwProperty |= c.extraProperty;
            if (c.dropSelfTimerProperty) profile.dwProperty &= ~PROP_SELFTIMER;
            app.Modes().m_dwSelfTimer = CamSetBits(app.Modes().m_dwSelfTimer, 2, 2, c.selfTimer);
            app.Modes().m_dwStateFlags = CamSetBits(app.Modes().m_dwStateFlags, STATE_IPC_END_REASON_SHIFT, 4, 5);
            const std::size_t beeps = Beeps().size();
            app.Recording().OnCaptureButton();
            EXPECT_EQ(Logged("    !MIN_MAX_CAPTURE_MODE"), c.refused);
            EXPECT_EQ(Beeps().size(), beeps + (c.refused ? 1 : 0));
            EXPECT_EQ((app.Modes().CurrentMode() & CAMMODE_SELFTIMER) != 0, c.countdown);
            EXPECT_EQ(Logged("  +OnEnterRecImage()"), !c.refused && !c.countdown);
            EXPECT_EQ(Logged("  +StartCaptureImage"), c.plainRoad);
            if (!c.refused) {
                EXPECT_EQ(CamBits(app.Modes().m_dwStateFlags, STATE_IPC_END_REASON_SHIFT, 4), 0u);
            }
            ce::KillTimer(app.MainWindow().m_hWnd, 120);
            app.Modes().m_dwCurrentMode &= ~CAMMODE_SELFTIMER;
            if (app.Modes().CurrentMode() & CAMMODE_CAPTURING) app.Modes().OnLeaveRecImage();
        });
    }
}

// A recording needs the available memory to reach the recording limit; exactly the limit is
// enough.
TEST_F(CaptureKeyTest, RecordingMemoryExactlyAtTheLimitIsEnough) {
    for (const ce::DWORD above : {0u, 1u}) {
        SCOPED_TRACE(above);
        InFreshCamera([&](CZuCameraApp& app) {
            EnterPreview(app, true);
            ce::MEMORYSTATUS memory{};
            ce::GlobalMemoryStatus(&memory);
            app.Settings().m_dwRecMemLimit = memory.dwAvailPhys + above;
            app.Recording().OnCaptureButton();
            const CZuOSDMsgBox& box = *app.Commands().m_pMsgBox;
            const bool refused = box.IsShown() && BoxText(box, kMsgBoxBody) == Text(30021) + Text(46040);
            EXPECT_EQ(refused, above != 0);
            EXPECT_EQ((app.Modes().CurrentMode() & CAMMODE_RECORDING) != 0, above == 0);
            app.Settings().m_dwRecMemLimit = 0;
            app.Modes().LeaveCurrentMode();
        });
    }
}

// Outside preview or the camera view, or with a kind the program does not know: a beep and
// nothing else.
TEST_F(CaptureKeyTest, RefusalsBeepAndLeaveTheModeAlone) {
    struct Case {
        const char* name;
        bool preview;
        ce::DWORD kind;
        const char* line;
    };
    const Case cases[] = {
        {"idle, outside the camera view", false, CAPTYPE_PHOTO,
         "+++[Camera] OnCapturebutton(), CurrentMode(): 1, IsCameraView():0, IsFirstFrameReady():0"},
        {"unknown kind", true, 12, "    !MIN_MAX_CAPTURE_MODE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            SetUpProfiles(app, false);
            if (c.preview) {
                ASSERT_EQ(app.Modes().ToCameraView(), 0);
            }
            app.Settings().m_profiles[0].dwKind = c.kind;
            const ce::DWORD mode = app.Modes().CurrentMode();
            const std::size_t beeps = Beeps().size();
            app.Recording().OnCaptureButton();
            ASSERT_EQ(Beeps().size(), beeps + 1);
            EXPECT_EQ(Beeps().back(), 0xFFFFFFFFu);
            EXPECT_EQ(app.Modes().CurrentMode(), mode);
            EXPECT_TRUE(Logged(c.line));
        });
    }
}

// A photo to a card, the card pulled during the review and put back (before or after the
// review ends): the next photo is saved to the card, no box. A card that is really full gives
// the box that says the picture was not saved for want of room.
TEST_F(CaptureKeyTest, ACardPulledDuringTheReviewAndPutBackTakesTheNextPhoto) {
    constexpr char16_t kCard[] = u"Storage Card";
    struct Case {
        const char* name;
        bool backBeforeReviewEnds;
        bool full;     // the card comes back with no room
        bool request;  // it comes back while a capture request is served
    };
    const Case cases[] = {
        {"back in preview", false, false, false},
        {"back during the review", true, false, false},
        {"back during a capture request", false, false, true},
        {"back full", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            device().modules().Register(phone::FlashCardLibraryImage(phone::kFlashCardLibraryName));
            // The device folder, and the card in it, outlive the phone of the case before.
            if (device().files().Cards().empty()) {
                ASSERT_TRUE(device().files().InsertCard(kCard));
            }
            SetUpProfiles(app, false);
            app.Settings().m_prefs.dwWordA |= PREFA_REVIEW;
            app.Settings().m_prefs.byJpegQuality = 'U';
            app.Settings().m_strImagePrefix = u"IMAGE";
            app.Storage().SetStorageIndex(1);
            app.Storage().SetupSavePath(0);
            ASSERT_EQ(ce::WideToUtf8(app.Storage().m_strStoragePath.CStr()), "\\Storage Card\\My Documents");
            ASSERT_EQ(app.Modes().ToCameraView(), 0);
            ASSERT_NE(app.StartupThreads().WaitLoadRcThread(0), 0);
            ASSERT_GT(app.Estimates().m_dwRemainShots, 0u);

            app.Recording().OnCaptureButton();
            app.StillRoad().WaitCaptureThreads(0);
            ASSERT_NE(app.Modes().CurrentMode() & CAMMODE_REVIEW, 0u);
            const CamString first = app.Storage().m_strLastCapture;
            ASSERT_TRUE(ce::WideToUtf8(first.CStr()).starts_with("\\Storage Card\\")) << ce::WideToUtf8(first.CStr());

            ASSERT_TRUE(device().files().EjectCard(kCard));
            CardChange(app, ce::DBT_DEVICEREMOVECOMPLETE);
            const auto putBack = [&] {
                ASSERT_TRUE(device().files().InsertCard(kCard));
                if (c.full) {
                    ce::StorageFaults full;
                    full.full = true;
                    ASSERT_TRUE(device().files().SetFaults(u"\\Storage Card", full));
                }
                if (c.request) app.Modes().m_dwCurrentMode |= CAMMODE_IPC;
                CardChange(app, ce::DBT_DEVICEARRIVAL);
                app.Modes().m_dwCurrentMode &= ~CAMMODE_IPC;
            };
            if (c.backBeforeReviewEnds) putBack();
            EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_LEAVE_REVIEW, 0), 0);
            ASSERT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_PREVIEW);
            if (!c.backBeforeReviewEnds) putBack();

            const std::size_t boxes = device().messageBoxes().Shown().size();
            app.Recording().OnCaptureButton();
            app.StillRoad().WaitCaptureThreads(0);
            device().files().ClearFaults();
            const auto shown = device().messageBoxes().Shown();
            if (c.full) {
                const CZuOSDMsgBox& box = *app.Commands().m_pMsgBox;
                ASSERT_TRUE(box.IsShown());
                EXPECT_EQ(ce::WideToUtf8(BoxText(box, kMsgBoxBody)), "The picture could not be saved.The storage is full.");
                EXPECT_TRUE(app.Storage().m_strLastCapture == first);
                return;
            }
            for (std::size_t i = boxes; i < shown.size(); ++i) ADD_FAILURE() << ce::WideToUtf8(shown[i].text);
            const CamString second = app.Storage().m_strLastCapture;
            EXPECT_FALSE(second == first);
            EXPECT_TRUE(ce::WideToUtf8(second.CStr()).starts_with("\\Storage Card\\")) << ce::WideToUtf8(second.CStr());
            EXPECT_NE(ce::GetFileAttributes(second.CStr()), ce::INVALID_FILE_ATTRIBUTES);
        });
    }
}

// A card that arrives asks for the storage when the plug-in value says so: the camera's box of
// the storages, its text the new inner storage's when that value is on.
TEST_F(CaptureKeyTest, AnArrivingCardAsksForTheStorage) {
    struct Case {
        const char* name;
        ce::DWORD plugInMsg;
        ce::DWORD innerPrompt;
        ce::UINT text;  // 0: no box
    };
    const Case cases[] = {
        {"never asks", 0, 0, 0},
        {"asks every time", 1, 0, 35015},
        {"asks once, the inner storage's text", 2, 1, 35054},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            device().modules().Register(phone::FlashCardLibraryImage(phone::kFlashCardLibraryName));
            const CZuOSDMsgBox& box = MakeMessageBox(app);
            EnterPreview(app, false);
            ASSERT_TRUE(CamRegWriteDword(u"SOFTWARE\\Orlix\\Camera\\General\\EnableStorageCardPlugInMsg", c.plugInMsg,
                                         ce::HKEY_LOCAL_MACHINE));
            ASSERT_TRUE(CamRegWriteDword(u"SOFTWARE\\Orlix\\Camera\\General\\EnableNewPromptStr4InnerStorage",
                                         c.innerPrompt, ce::HKEY_LOCAL_MACHINE));
            // The card of the case before may still be in.
            ASSERT_TRUE(device().files().InsertCard(u"Storage Card") || ce::GetLastError() == ce::ERROR_ALREADY_EXISTS);
            CardChange(app, ce::DBT_DEVICEARRIVAL);
            ASSERT_EQ(box.IsShown(), c.text != 0);
            if (!c.text) return;
            EXPECT_EQ(app.Commands().m_nMsgBoxCaller, 5);
            EXPECT_EQ(BoxText(box, kMsgBoxTitle), Text(35013));
            EXPECT_EQ(BoxText(box, kMsgBoxBody), Text(c.text));
            EXPECT_EQ(box.GetItem(0).value, 1);
            EXPECT_EQ(box.GetItem(1).value, 2);
        });
    }
}


// The width and height a JPEG file says it has; 0 x 0 when it cannot be read.
std::pair<int, int> JpegSize(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    tjhandle tj = tjInitDecompress();
    if (bytes.empty() ||
        tjDecompressHeader3(tj, bytes.data(), bytes.size(), &width, &height, &subsamp, &colorspace) != 0) {
        width = height = 0;
    }
    tjDestroy(tj);
    return {width, height};
}

// A photo too large for a message is saved again smaller, under its "_Resize" name, and that
// copy goes by MMS; the photo itself stays. Without a photo to reduce, the box says so and
// nothing moves.
TEST_F(CaptureKeyTest, AReducedCopyOfTheReviewedPhotoGoesByMms) {
    const auto JpegCount = [this] {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(device().files().HostPath(u"\\My Documents")))
            count += entry.path().extension() == ".jpg" ? 1 : 0;
        return count;
    };
    struct Case {
        const char* name;
        ce::DWORD sizeCode;
        std::pair<int, int> reduced;
        bool photoGone;
    };
    const Case cases[] = {
        {"1280 x 960", 128, {640, 480}, false},
        {"640 x 480, halved", 64, {320, 240}, false},
        {"the photo gone", 128, {0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool photoGone = c.photoGone;
        InFreshCamera([&](CZuCameraApp& app) {
            phone::BootMmsMenuPlugin(device(), phone::DeviceSettings{}, phone::kMmsMenuPluginName);
            app.MainWindow().BindMmsMenu();
            CamRegWriteDword(u"Software\\Orlix\\Camera\\Image\\EnableResizePic", 1, ce::HKEY_LOCAL_MACHINE);
            SetUpProfiles(app, false);
            app.Settings().m_profiles[0].dwSizeCode[1] = c.sizeCode;
            // Held sideways, as the settings leave the camera: the photo is not turned.
            app.Settings().SetOsdOrientation(1, 0, 1);
            app.Settings().m_prefs.dwWordA |= PREFA_REVIEW;
            app.Settings().m_prefs.byJpegQuality = 'U';
            app.Settings().m_strImagePrefix = u"IMAGE";
            EnterPreview(app, false);
            app.Recording().OnCaptureButton();
            app.StillRoad().WaitCaptureThreads(0);
            ASSERT_NE(app.Modes().CurrentMode() & CAMMODE_REVIEW, 0u);
            const CamString photo = app.Storage().m_strLastCapture;
            const CamSize size = app.Estimates().GetImageCaptureSize();
            ASSERT_EQ(JpegSize(device().files().HostPath(photo.CStr())), std::make_pair(int{size.cx}, int{size.cy}));

            app.Settings().m_dwMmsLimitKB = 1;
            EXPECT_EQ(app.Review().OnSendCommand(4000), 0);
            const CZuOSDMsgBox& box = *app.Commands().m_pMsgBox;
            ASSERT_TRUE(box.IsShown());
            ASSERT_EQ(app.Commands().m_nMsgBoxCaller, 1);
            if (photoGone) {
                ASSERT_TRUE(ce::DeleteFile(photo.CStr()));
            }
            const std::size_t before = JpegCount();
            app.Keys().OnMessageBoxAnswer(IDB_MSGBOX_FIRST, false);

            std::vector<std::string> calls;
            for (const auto& call : device().Extension<phone::MmsMenuPlugin>().calls().Calls())
                if (call.exportName == "doMMSCtxMenuCommand") calls.push_back(ce::WideToUtf8(call.text.value_or(u"")));
            const std::string resized = ce::WideToUtf8(photo.CStr()).substr(0, ce::WideToUtf8(photo.CStr()).size() - 4) +
                                        "_Resize.jpg";
            if (photoGone) {
                ASSERT_TRUE(box.IsShown());
                EXPECT_EQ(BoxText(box, kMsgBoxBody), Text(30033));
                EXPECT_TRUE(app.Storage().m_strLastCapture == photo);
                EXPECT_TRUE(calls.empty());
                return;
            }
            EXPECT_EQ(ce::WideToUtf8(app.Storage().m_strLastCapture.CStr()), resized);
            EXPECT_EQ(JpegSize(device().files().HostPath(app.Storage().m_strLastCapture.CStr())), c.reduced);
            EXPECT_NE(ce::GetFileAttributes(photo.CStr()), ce::INVALID_FILE_ATTRIBUTES) << "the photo stays";
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], resized);
            // The reduced copy's own new name is gone: the copy under its "_Resize" name is all
            // the answer left.
            EXPECT_EQ(JpegCount(), before + 1);
        });
    }
}

}  // namespace
}  // namespace camera::test
