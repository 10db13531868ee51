/*
 * Checks to the byte how the camera's planner sizes its capture buffers and where it places them.
 * The bodies run in a camera process with a window and an 8 MB arena, and set the profile, camera,
 * preferences and mode that the planner reads. The save buffer's size goes into the total that is
 * held against the free memory; PrepareBuffer refuses a plan that does not fit, and otherwise
 * takes the save buffer first and the kind's frames or canvas after it. Free memory therefore has
 * to be set before planning, and each step's result depends on what the calls before it left in
 * the arena.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/commands.h"
#include "app/estimates.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/review.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "capture/cam_dib.h"
#include "platform/gdi.h"
#include "platform/debug/debug_sink.h"
#include "platform/kernel/kernel_service.h"
#include "platform/window.h"
#include "platform/window/message_box_host.h"
#include "tests/app/camera_app_fixture.h"

namespace camera::test {
namespace {

using ce::DWORD;

constexpr DWORD kMB = 1u << 20;
// 8388608 bytes: room for a save buffer of 1638400 and ten burst frames of 462848, 6266880 in all,
// but not for twenty frames. The low memory test relies on that limit.
constexpr DWORD kArenaSize = 8 * kMB;

// The planner inside a camera process, on a 480 x 800 main window, with one profile selected.
class MemoryPlanTest : public CameraAppTest {
protected:
    // The body runs with the window made and the arena reserved, as window creation leaves them.
    void RunPlanned(const Body& body) {
        // An ASSERT that fails here leaves only this lambda, so the body is skipped when the setup
        // did not work. One that fails inside the body returns to this point, and the window is
        // still destroyed.
        RunInCamera([&](CZuCameraApp& app) {
            ce::WNDCLASS wc{};
            wc.lpfnWndProc = ce::DefWindowProc;
            wc.lpszClassName = u"PlanMain";
            ASSERT_NE(ce::RegisterClass(&wc), 0);
            // A popup window without border or caption has a client area of the full 480 x 800.
            // The save buffer of the small photo sizes is worked out from the client, so this size
            // is part of the expected figures.
            app.MainWindow().m_hWnd = ce::CreateWindow(u"PlanMain", u"", ce::WS_POPUP, 0, 0, 480, 800, nullptr, nullptr,
                                          nullptr, nullptr);
            ASSERT_NE(app.MainWindow().m_hWnd, nullptr);
            ASSERT_EQ(app.MemoryPlan().m_arena.Reserve(kArenaSize), 1);
            // The count has to cover index 0: an index at or past it plans as no profile, and the
            // save buffer would shrink to 102400 bytes whatever the kind.
            app.Settings().m_nProfileCount = 1;
            app.Settings().SetProfile(0);
            SelectCamera(app, 1);
            body(app);
            // The handle is cleared along with the window, so nothing that runs later in this
            // process can measure or destroy a window that is gone.
            ce::DestroyWindow(app.MainWindow().m_hWnd);
            app.MainWindow().m_hWnd = nullptr;
        });
    }
    // Writes the same size code for both cameras, so a test can switch cameras without changing
    // the size. PROP_STILL is only added here: once a sport selection or SetPanorama has set it on
    // profile 0, it stays through later selections in the same body.
    static void Select(CZuCameraApp& app, DWORD kind, DWORD sizeCode) {
        CaptureProfile& profile = app.Settings().m_profiles[0];
        profile.dwKind = kind;
        profile.dwSizeCode[1] = sizeCode;
        profile.dwSizeCode[2] = sizeCode;
        // The sport kind plans from the still size of its code.
        if (kind == CAPTYPE_SPORT) profile.dwProperty |= PROP_STILL;
    }
    static void SelectCamera(CZuCameraApp& app, DWORD camera) {
        app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_ACTIVE_CAMERA_SHIFT, 2, camera);
    }
    // The count is a six-bit field, so 63 is the most it can hold; the rest of the word, which
    // also carries the panorama settings, is kept.
    static void SetBurstCount(CZuCameraApp& app, DWORD count) {
        app.Settings().m_prefs.dwWordB = CamSetBits(app.Settings().m_prefs.dwWordB, PREFB_BURST_COUNT_SHIFT, 6, count);
    }
    // Five bits hold the shot count and two the direction. Directions 0 and 1 lengthen the canvas
    // sideways, 2 and 3 downwards. The ratio is the overlap in percent of one shot and has a field
    // of its own.
    static void SetPanorama(CZuCameraApp& app, DWORD shots, DWORD ratio, DWORD direction) {
        DWORD& wordB = app.Settings().m_prefs.dwWordB;
        wordB = CamSetBits(wordB, PREFB_PANORAMA_SHOTS_SHIFT, 5, shots);
        wordB = CamSetBits(wordB, PREFB_PANORAMA_DIRECTION_SHIFT, 2, direction);
        app.Settings().m_prefs.dwOverlapRatio = ratio;
        app.Settings().m_profiles[0].dwProperty |= PROP_STILL;  // the shots' size is the still size
    }
    // Sets what the test device reports as available out of 128 MB. The plan's total is held
    // against this figure, and memory committed in the arena lowers it.
    void SetFreeMemory(DWORD bytes) { device().kernel().SetPhysicalMemory(128 * kMB, bytes); }
    // Reads the figure through the platform call instead of returning the value set above, so what
    // the arena has committed shows up as a drop.
    static DWORD FreeMemory() {
        ce::MEMORYSTATUS status{};
        ce::GlobalMemoryStatus(&status);
        return status.dwAvailPhys;
    }
    // Buffers are compared by address, so a test fixes a buffer's exact offset, and with it the
    // order in which the buffers were taken.
    static ce::BYTE* ArenaAt(const CZuCameraApp& app, DWORD offset) {
        return static_cast<ce::BYTE*>(app.MemoryPlan().m_arena.Base()) + offset;
    }
    // A whole entry has to match, line end included. Entries gather over a test unless it clears
    // them, so a match may come from an earlier row of the same table.
    bool Logged(const std::string& line) const {
        for (const std::string& entry : DebugEntries()) {
            if (entry == line + "\r\n") return true;
        }
        return false;
    }
};

// The small photo codes depend on the screen and the camera. On the first camera 192000 + 38400 is
// 230400, times 3 is 691200, and with 102400 added it is 793600, or 193.75 pages; rounding up
// gives 194 pages, 794624 bytes. The sums written out in the table are whole pages already. Kinds
// 10 and 15 add nothing of their own and keep the bare 102400.
TEST_F(MemoryPlanTest, TheSaveBufferFollowsTheKindTheSizeAndTheCamera) {
    struct Case {
        DWORD kind;
        DWORD sizeCode;
        DWORD camera;
        DWORD bytes;
    };
    // The 480 x 800 client: W x (H / 2) = 192000; each size is rounded up after adding 102400.
    const Case cases[] = {
        {CAPTYPE_PHOTO, 0x800, 1, 1843200 + 102400},
        {CAPTYPE_PHOTO, 0x80, 1, 1843200 + 102400},
        {CAPTYPE_PHOTO, 0x400, 2, 1843200 + 102400},
        {CAPTYPE_PHOTO, 0x40, 1, 1536000 + 102400},
        {CAPTYPE_PHOTO, 4, 1, 1536000 + 102400},
        {CAPTYPE_PHOTO, 2, 1, 794624},       // (192000 + 38400) x 3 + 102400, up to 4096
        {CAPTYPE_PHOTO, 2, 2, 831488},       // (192000 + 50688) x 3 + 102400 on the second camera
        {CAPTYPE_GPS_PHOTO, 0x200, 1, 1843200 + 102400},
        {CAPTYPE_GPS_PHOTO, 0x1000, 2, 831488},
        {CAPTYPE_TEMPLATE, 0x40, 1, 1536000 + 102400},
        {CAPTYPE_CONTACT, 0x10, 2, 1536000 + 102400},
        {CAPTYPE_PANORAMA, 4, 1, 921600 + 102400},
        {CAPTYPE_PANORAMA, 0x10, 1, 921600 + 102400},
        {CAPTYPE_PANORAMA, 0x40, 1, 2457600 + 102400},
        {CAPTYPE_SPORT, 0x40, 1, 1536000 + 102400},
        {CAPTYPE_BURST, 0x800, 2, 1536000 + 102400},
        {CAPTYPE_VIDEO, 8, 1, 1536000 + 102400},
        {CAPTYPE_MMS_VIDEO, 2, 1, 1536000 + 102400},
        {CAPTYPE_VIDEO_SHARE, 0x20, 1, 1536000 + 102400},
        {10, 0x40, 1, 102400},
        {15, 0x800, 1, 102400},
    };
    RunPlanned([&](CZuCameraApp& app) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " size " << c.sizeCode << " camera " << c.camera);
            Select(app, c.kind, c.sizeCode);
            SelectCamera(app, c.camera);
            EXPECT_EQ(app.MemoryPlan().CalSaveBufferSize(), c.bytes);
        }
        // No profile selected: nothing for the kind.
        app.Settings().SetProfile(-1);
        EXPECT_EQ(app.MemoryPlan().CalSaveBufferSize(), 102400u);
        // Without a window the client is empty: the smallest photo minimum.
        app.Settings().SetProfile(0);
        SelectCamera(app, 1);
        Select(app, CAPTYPE_PHOTO, 2);
        // The handle is set aside and put back, because RunPlanned still has to destroy this
        // window after the body.
        const ce::HWND window = app.MainWindow().m_hWnd;
        app.MainWindow().m_hWnd = nullptr;
        // With an empty client the photo formula would give 38400 x 3 = 115200, which is below the
        // minimum of 614400, so the minimum counts.
        EXPECT_EQ(app.MemoryPlan().CalSaveBufferSize(), 614400u + 102400u);
        app.MainWindow().m_hWnd = window;
    });
}

// In the mask, 0x1 asks for the save buffer, 0x2 for the preview bitmap and 0x4 for the review
// bitmap. The driver's share follows the first argument and the size code, while burst and sport
// memory follows the kind, so bit 0x10 changes none of these totals.
TEST_F(MemoryPlanTest, ThePlanAddsTheMasksBuffersTheDriverAndTheKindsFrames) {
    // A data type of 2 lowers the driver's share for the 1 MP photo from 1966080 to 655360. The
    // last enumerator puts the 2 into the extended record's video limit instead, and the larger
    // share has to remain.
    enum Request { kNone, kShortData, kExtendedData, kExtendedAtShortOffset };
    struct Case {
        const char* what;
        DWORD kind;
        DWORD sizeCode;
        ce::BOOL driver;
        DWORD mask;
        DWORD burstCount;
        Request request;
        DWORD total;
    };
    // Part of every total, even when neither a driver nor a buffer is asked for.
    constexpr DWORD kBase = 972800;
    constexpr DWORD kSave5M = 1843200 + 102400;
    // The first row makes 1945600 + 768000 + 655360 + 972800 = 4341760, the figure in the log
    // lines at the end. The VGA sport row is 614400 for the conversion buffer and ten times 153600
    // for the JPEGs, 2150400 together, and 3123200 with the base.
    const Case cases[] = {
        {"5 MP photo: save buffer, preview bitmap, driver", CAPTYPE_PHOTO, 0x800, 1, 0x3, 0, kNone,
         kSave5M + 768000 + 655360 + kBase},
        {"1 MP photo: the driver needs more", CAPTYPE_PHOTO, 0x80, 1, 0x1, 0, kNone, kSave5M + 1966080 + kBase},
        {"1 MP photo for a short data request", CAPTYPE_PHOTO, 0x80, 1, 0x1, 0, kShortData,
         kSave5M + 655360 + kBase},
        {"1 MP photo for an extended data request", CAPTYPE_PHOTO, 0x80, 1, 0x1, 0, kExtendedData,
         kSave5M + 655360 + kBase},
        {"an extended request's data type is further on", CAPTYPE_PHOTO, 0x80, 1, 0x1, 0, kExtendedAtShortOffset,
         kSave5M + 1966080 + kBase},
        {"no driver, no buffers: the base alone", CAPTYPE_PHOTO, 0x80, 0, 0, 0, kNone, kBase},
        {"the review bitmap: 480 x 640, four bytes a pixel", CAPTYPE_PHOTO, 0x40, 0, 0x4, 0, kNone,
         480 * 640 * 4 + kBase},
        {"a burst of 10 frames", CAPTYPE_BURST, 0x40, 0, 0x10, 10, kNone, 10 * 614400 + kBase},
        {"burst frames follow the kind, not the mask", CAPTYPE_BURST, 0x40, 0, 0, 3, kNone, 3 * 614400 + kBase},
        {"a burst count is the burst kind's only", CAPTYPE_PHOTO, 0x40, 0, 0x10, 10, kNone, kBase},
        // The conversion buffer of two bytes a pixel and ten JPEGs of half a byte a pixel.
        {"a VGA sport sequence", CAPTYPE_SPORT, 0x40, 0, 0, 0, kNone, 640 * 2 * 480 + 640 * 480 / 2 * 10 + kBase},
        {"a QVGA sport sequence", CAPTYPE_SPORT, 0x10, 0, 0x10, 0, kNone, 320 * 2 * 240 + 320 * 240 / 2 * 10 + kBase},
        {"a video with everything", CAPTYPE_VIDEO, 8, 1, 0x7, 0, kNone,
         1638400 + 768000 + 480 * 640 * 4 + 655360 + kBase},
    };
    RunPlanned([&](CZuCameraApp& app) {
        // The review bitmap is planned from this rectangle, whose height is 720 - 80 = 640, and
        // not from the 800 rows of the window.
        app.Estimates().m_rcPreview = CamRect(0, 80, 480, 720);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Select(app, c.kind, c.sizeCode);
            SetBurstCount(app, c.burstCount);
            // Each row starts with an empty request, no received message and plain preview mode;
            // otherwise a data request of one row would lower the driver's share in the next.
            app.CaptureRequest().m_ipcRequest = IPC_REQUIRE_DATA{};
            app.CaptureRequest().m_dwReceiveMsg = 0;
            app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
            if (c.request != kNone) {
                app.Modes().m_dwCurrentMode |= CAMMODE_IPC;
                app.CaptureRequest().m_dwReceiveMsg = c.request == kShortData ? 47000 : 47003;
                // Offset 24 of the extended record is its video limit.
                (c.request == kExtendedAtShortOffset ? app.CaptureRequest().m_ipcRequest.dwVideoLimitSize
                                                     : app.CaptureRequest().m_ipcRequest.nDataType) = 2;
            }
            // Exactly enough fits; a byte less does not.
            SetFreeMemory(c.total);
            DWORD total = 0;
            EXPECT_TRUE(app.MemoryPlan().CalMemRequired(c.driver, c.mask, &total));
            EXPECT_EQ(total, c.total);
            SetFreeMemory(c.total - 1);
            // The pointer for the total is optional: with null the call only answers whether the
            // plan fits.
            EXPECT_FALSE(app.MemoryPlan().CalMemRequired(c.driver, c.mask, nullptr));
        }
    });
    EXPECT_TRUE(Logged("  +CalMemRequired(1)"));
    EXPECT_TRUE(Logged("[Dir-IR] : nSaveBuSize : 1945600, nbmpPreview : 768000, nbmpMV : 0, nbmpDating : 0"));
    EXPECT_TRUE(Logged("[Dir-IR] : Profile() : 0, nDriverRequired : 655360, nBurstRequired : 0, nPanoramaRequired : 0"));
    // The two figures are the free memory and the planned total, in that order. They are equal in
    // the call that fits, and the free memory is one byte short in the call that fails.
    EXPECT_TRUE(Logged("  -CalMemRequired() 4341760 4341760"));
    EXPECT_TRUE(Logged("  -CalMemRequired() 4341759 4341760"));
    EXPECT_TRUE(Logged("  -CalMemRequired() = FALSE"));
}

// A profile index past the loaded table, even one with a slot of the ten behind it, is no
// profile: the slot may hold a profile of an earlier table.
TEST_F(MemoryPlanTest, AnIndexPastTheLoadedProfilesPlansAsNoProfile) {
    struct Case {
        int count;
        int index;
    };
    const Case cases[] = {{1, 1}, {1, 9}, {3, 3}, {3, 7}};
    constexpr DWORD kNoProfileSave = 102400;
    RunPlanned([&](CZuCameraApp& app) {
        // Every slot holds a burst profile of size 0x80, so reading one past the count would show
        // at once: the driver's share would be 1966080 instead of 655360, and ten frames would add
        // 6144000.
        for (CaptureProfile& profile : app.Settings().m_profiles) {
            profile.dwKind = CAPTYPE_BURST;
            profile.dwSizeCode[1] = 0x80;
        }
        SetBurstCount(app, 10);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "index " << c.index << " of " << c.count);
            app.Settings().m_nProfileCount = c.count;
            app.Settings().SetProfile(c.index);
            EXPECT_EQ(app.MemoryPlan().CalSaveBufferSize(), kNoProfileSave);
            // No size code: the driver's smaller need; no kind: no frames.
            const DWORD total = kNoProfileSave + 655360 + 972800;
            SetFreeMemory(total);
            DWORD planned = 0;
            EXPECT_TRUE(app.MemoryPlan().CalMemRequired(1, 0x11, &planned));
            EXPECT_EQ(planned, total);
        }
    });
}

// The canvas grows along one axis by each further shot less its overlap. For three shots of 640 x
// 480 at 40 percent the overlap is 256, so the width is 640 + 2 x 384 = 1408; downwards it is 192,
// giving 480 + 2 x 288 = 1056. A single shot keeps its own size, and no shots give an empty
// canvas. The function is static, so no camera process is needed.
TEST_F(MemoryPlanTest, APanoramaCanvasGrowsByTheShotsLessTheirOverlap) {
    struct Case {
        CamSize shot;
        DWORD shots;
        DWORD ratio;
        DWORD direction;
        CamSize canvas;
    };
    const Case cases[] = {
        {CamSize(640, 480), 3, 40, 0, CamSize(1408, 480)},
        {CamSize(640, 480), 3, 40, 1, CamSize(1408, 480)},
        {CamSize(640, 480), 3, 40, 2, CamSize(640, 1056)},
        {CamSize(640, 480), 6, 25, 3, CamSize(640, 2280)},
        {CamSize(352, 288), 4, 33, 0, CamSize(1060, 288)},  // 352 x 33 / 100 = 116, cut down
        {CamSize(640, 480), 1, 40, 0, CamSize(640, 480)},
        {CamSize(640, 480), 0, 40, 0, CamSize(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shots << " shots, " << c.ratio << "%, direction " << c.direction);
        const CamSize canvas = CamMemoryPlan::PanoramaCanvas(c.shot, c.shots, c.ratio, c.direction);
        EXPECT_EQ(canvas.cx, c.canvas.cx);
        EXPECT_EQ(canvas.cy, c.canvas.cy);
    }
}

// The steps build on one another in one process, so their order matters: each starts from the
// arena the previous one left. PrepareBuffer takes the driver flag and the mask, and answers 0 for
// success.
TEST_F(MemoryPlanTest, PreparingTakesTheBuffersFromTheArenaAndDropsThemAllAtOnce) {
    SetFreeMemory(64 * kMB);
    RunPlanned([&](CZuCameraApp& app) {
        const DWORD start = FreeMemory();
        Select(app, CAPTYPE_PHOTO, 0x800);
        ASSERT_EQ(app.MemoryPlan().PrepareBuffer(1, 0xF), 0);
        EXPECT_EQ(app.MemoryPlan().m_nSaveBufSize, 1945600u);
        EXPECT_EQ(app.MemoryPlan().m_pSaveBuf, ArenaAt(app, 0));
        EXPECT_EQ(app.MemoryPlan().m_arena.UsedBytes(), 1945600u);
        // The drop is measured from the same start after each step. It is 1638400 after the size
        // change, not the sum of both sizes, which shows that the first buffer's memory was given
        // back.
        EXPECT_EQ(FreeMemory(), start - 1945600);
        EXPECT_EQ(app.MemoryPlan().m_apBurstBuf.Count(), 0) << "no frames for a photo";
        // A marker byte. Memory that is decommitted and committed again reads as zero, so a 0 here
        // after the next call proves a fresh buffer even though its address is the same.
        app.MemoryPlan().m_pSaveBuf[0] = 0x77;

        // A size change: the arena is emptied and the save buffer taken again at its base.
        Select(app, CAPTYPE_PHOTO, 0x40);
        ASSERT_EQ(app.MemoryPlan().PrepareBuffer(1, 0xD), 0);
        EXPECT_EQ(app.MemoryPlan().m_pSaveBuf, ArenaAt(app, 0));
        EXPECT_EQ(app.MemoryPlan().m_pSaveBuf[0], 0) << "decommitted in between";
        EXPECT_EQ(app.MemoryPlan().m_arena.UsedBytes(), 1638400u);
        EXPECT_EQ(FreeMemory(), start - 1638400);

        // A burst: ten frames after the save buffer, each 460800 bytes in whole pages.
        Select(app, CAPTYPE_BURST, 0x40);
        SetBurstCount(app, 10);
        ASSERT_EQ(app.MemoryPlan().PrepareBuffer(0, 0xD), 0);
        ASSERT_EQ(app.MemoryPlan().m_apBurstBuf.Count(), 10);
        // 460800 bytes are 112.5 pages, so each frame takes up 113 pages, or 462848 bytes.
        constexpr DWORD kFrame = 462848;
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(app.MemoryPlan().m_apBurstBuf.Get(i), ArenaAt(app, 1638400 + static_cast<DWORD>(i) * kFrame)) << i;
        }
        EXPECT_EQ(app.MemoryPlan().m_arena.UsedBytes(), 1638400 + 10 * kFrame);
        // Marks the last frame, so that the two calls in review can tell kept memory from fresh
        // memory.
        static_cast<ce::BYTE*>(app.MemoryPlan().m_apBurstBuf.Get(9))[0] = 0x42;

        EXPECT_EQ(app.MemoryPlan().m_nSportJpegBufSize, 0u) << "the sport kind's only";

        // Back from a launched program while the sequence is reviewed: the frames and the save
        // buffer stay, and so does their memory.
        app.Modes().m_dwCurrentMode = CAMMODE_REVIEW;
        // The absence of bit 0x1 is what counts: 0xA leaves the arena alone in review, while 0xB
        // further down adds the bit and the marker is gone.
        ASSERT_EQ(app.MemoryPlan().PrepareBuffer(0, 0xA), 0);
        EXPECT_EQ(app.MemoryPlan().m_apBurstBuf.Count(), 10);
        EXPECT_EQ(static_cast<ce::BYTE*>(app.MemoryPlan().m_apBurstBuf.Get(9))[0], 0x42);
        EXPECT_EQ(app.MemoryPlan().m_pSaveBuf, ArenaAt(app, 0));
        EXPECT_EQ(app.MemoryPlan().m_arena.UsedBytes(), 1638400 + 10 * kFrame);

        // Asking for the save buffer in review empties the arena: the frames are taken afresh.
        ASSERT_EQ(app.MemoryPlan().PrepareBuffer(0, 0xB), 0);
        EXPECT_EQ(app.MemoryPlan().m_apBurstBuf.Count(), 10);
        EXPECT_EQ(static_cast<ce::BYTE*>(app.MemoryPlan().m_apBurstBuf.Get(9))[0], 0);
        EXPECT_EQ(app.MemoryPlan().m_arena.UsedBytes(), 1638400 + 10 * kFrame);

        // A panorama: the save buffer, then the canvas the plan laid out.
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
        Select(app, CAPTYPE_PANORAMA, 0x40);
        SetPanorama(app, 3, 40, 0);
        ASSERT_EQ(app.MemoryPlan().PrepareBuffer(0, 0x1), 0);
        EXPECT_EQ(app.MemoryPlan().m_nPanoramaWidth, 1408);
        EXPECT_EQ(app.MemoryPlan().m_nPanoramaHeight, 480);
        EXPECT_EQ(app.MemoryPlan().m_apBurstBuf.Count(), 0);
        EXPECT_EQ(app.MemoryPlan().m_pSaveBuf, ArenaAt(app, 0));
        EXPECT_EQ(app.MemoryPlan().m_pPanoramaBuf, ArenaAt(app, 2560000));
        // The buffer is larger than the picture: 51200 pixels are added to the 675840 of the
        // canvas, at two bytes each. That makes 1454080 bytes, exactly 355 pages, so no rounding
        // shows in the sum.
        EXPECT_EQ(app.MemoryPlan().m_arena.UsedBytes(), 2560000u + (1408 * 480 + 51200) * 2);

        // Leaving the kind forgets the canvas buffer.
        Select(app, CAPTYPE_PHOTO, 0x40);
        ASSERT_EQ(app.MemoryPlan().PrepareBuffer(0, 0x1), 0);
        EXPECT_EQ(app.MemoryPlan().m_pPanoramaBuf, nullptr);
        EXPECT_EQ(app.MemoryPlan().m_arena.UsedBytes(), 1638400u);
    });
    EXPECT_TRUE(Logged("  +AllocateBuffer()"));
    // The log gives a burst frame as 614400 bytes, the figure the plan uses, while the frames
    // checked above lie 462848 bytes apart.
    EXPECT_TRUE(Logged("sport  +malloc0(614400)++"));
    EXPECT_TRUE(Logged("sport  +malloc9(614400)--"));
    EXPECT_TRUE(Logged("sport  +m_apBurstBuf.Add(9)--"));
    EXPECT_TRUE(Logged("m_pPanoramaBuf  +malloc(1454080)++"));
    EXPECT_TRUE(Logged("  -AllocateBuffer() = TRUE"));
}

// The plan counts the canvas of the panorama settings at the capture size; emptying the arena
// takes the canvas and the shots already on it, so the next shot starts a new panorama.
TEST_F(MemoryPlanTest, APanoramaIsPlannedFromItsSettingsAndEndsWithTheArena) {
    SetFreeMemory(64 * kMB);
    RunPlanned([&](CZuCameraApp& app) {
        Select(app, CAPTYPE_PANORAMA, 0x40);
        SetPanorama(app, 4, 40, 3);
        DWORD planned = 0;
        // Mask 0 still counts the canvas, because it follows the kind. Direction 3 stacks the
        // shots, 480 + 3 x 288 = 1344 rows, so the buffer is (860160 + 51200) x 2 = 1822720 bytes.
        ASSERT_TRUE(app.MemoryPlan().CalMemRequired(0, 0, &planned));
        EXPECT_EQ(app.MemoryPlan().m_nPanoramaWidth, 640);
        EXPECT_EQ(app.MemoryPlan().m_nPanoramaHeight, 1344);
        EXPECT_EQ(planned, (640u * 1344 + 51200) * 2 + 972800);

        ASSERT_EQ(app.MemoryPlan().PrepareBuffer(0, 0x1), 0);
        ASSERT_NE(app.MemoryPlan().m_pPanoramaBuf, nullptr);
        // Acts as if two shots were already on the canvas. This counter lives in the options of
        // the modes, apart from the number of shots to take in the preferences, and it has to fall
        // back to 0 when the canvas goes.
        app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_PANORAMA_SHOTS_SHIFT, 5, 2);
        ASSERT_EQ(app.MemoryPlan().PrepareBuffer(0, 0x1), 0);
        EXPECT_NE(app.MemoryPlan().m_pPanoramaBuf, nullptr) << "a new canvas";
        EXPECT_EQ(CamBits(app.Modes().m_dwOptions, OPT_PANORAMA_SHOTS_SHIFT, 5), 0u) << "with no shot on it";
    });
}

// The review bitmap holds two screen frames at 16 bits; letting it go forgets a stored review
// picture that lay in it.
// The sport kind's conversion buffer holds two bytes a pixel of the capture size, taken with the
// kind's buffers and let go with the next allocation of another kind.
TEST_F(MemoryPlanTest, TheSportKindTakesItsConversionBuffer) {
    SetFreeMemory(64 * kMB);
    RunPlanned([&](CZuCameraApp& app) {
        // The sizes are 614400 bytes for 640 x 480 and then 153600 for 320 x 240. The second round
        // follows without a reset, so it also shows that the buffer is sized anew for a smaller
        // picture.
        for (const DWORD sizeCode : {DWORD{0x40}, DWORD{0x10}}) {
            SCOPED_TRACE(sizeCode);
            Select(app, CAPTYPE_SPORT, sizeCode);
            ASSERT_EQ(app.MemoryPlan().PrepareBuffer(0, 0xD), 0);
            const DWORD pixels = sizeCode == 0x40 ? 640 * 480 : 320 * 240;
            EXPECT_EQ(app.MemoryPlan().m_nSportJpegBufSize, pixels * 2);
            EXPECT_NE(app.MemoryPlan().m_pSportJpegBuf, nullptr);
        }
        Select(app, CAPTYPE_PHOTO, 0x40);
        ASSERT_EQ(app.MemoryPlan().PrepareBuffer(0, 0xD), 0);
        EXPECT_EQ(app.MemoryPlan().m_nSportJpegBufSize, 0u);
        EXPECT_EQ(app.MemoryPlan().m_pSportJpegBuf, nullptr);
    });
}

// Bit 0x4 asks for this bitmap, and 0xB does not contain it. The 1600 rows are two screens of 800,
// one above the other.
TEST_F(MemoryPlanTest, TheReviewBitmapHoldsTwoScreenFrames) {
    SetFreeMemory(64 * kMB);
    RunPlanned([&](CZuCameraApp& app) {
        Select(app, CAPTYPE_PHOTO, 0x40);
        ASSERT_EQ(app.MemoryPlan().PrepareBuffer(0, 0xB), 0);
        EXPECT_EQ(app.StillRoad().m_dibReview.pBits, nullptr) << "not asked for";
        ASSERT_EQ(app.MemoryPlan().PrepareBuffer(0, 0x5), 0);
        // A reference, because later calls replace or free the bitmap inside this same object and
        // the checks need its current bits pointer.
        const CamDIB& review = app.StillRoad().m_dibReview;
        ASSERT_NE(review.pBits, nullptr);
        ce::DIBSECTION section{};
        ASSERT_NE(ce::GetObject(review.hBitmap, sizeof section, &section), 0);
        EXPECT_EQ(section.dsBm.bmWidth, 480);
        EXPECT_EQ(section.dsBm.bmHeight, 1600);
        EXPECT_EQ(section.dsBm.bmBitsPixel, 16);

        // The review picture is remembered as a bare pointer into the bitmap. Asking with bit 0x4
        // again makes the bitmap anew, so the pointer has to be forgotten even though a bitmap
        // exists afterwards.
        app.Review().m_pReviewFrame = static_cast<const ce::BYTE*>(review.pBits);
        ASSERT_EQ(app.MemoryPlan().PrepareBuffer(0, 0x5), 0);
        EXPECT_EQ(app.Review().m_pReviewFrame, nullptr);
        ASSERT_NE(review.pBits, nullptr);
        app.Review().m_pReviewFrame = static_cast<const ce::BYTE*>(review.pBits) + 1;
        ASSERT_EQ(app.MemoryPlan().PrepareBuffer(0, 0x1), 0);
        EXPECT_NE(app.Review().m_pReviewFrame, nullptr) << "kept while the bitmap stays";
        app.Review().m_pReviewFrame = static_cast<const ce::BYTE*>(review.pBits);
        app.Modes().FreeThumbnailList();
        EXPECT_EQ(review.pBits, nullptr) << "gone with the thumbnails";
        EXPECT_EQ(app.Review().m_pReviewFrame, nullptr);
    });
    EXPECT_TRUE(Logged("    SendBmpToMV() = 1"));
    EXPECT_TRUE(Logged("    bmpMV = 480 1600"));
}

// AllocateBuffer is called directly here, without the emptying that PrepareBuffer does first. It
// answers 1 for success and 0 for failure, the reverse of PrepareBuffer. The second call must
// neither replace the buffer that is still set nor commit more memory.
TEST_F(MemoryPlanTest, ASaveBufferStillHeldFailsTheAllocation) {
    SetFreeMemory(64 * kMB);
    RunPlanned([&](CZuCameraApp& app) {
        Select(app, CAPTYPE_PHOTO, 0x40);
        ASSERT_EQ(app.MemoryPlan().AllocateBuffer(0x1), 1);
        ce::BYTE* held = app.MemoryPlan().m_pSaveBuf;
        EXPECT_EQ(app.MemoryPlan().AllocateBuffer(0x1), 0);
        EXPECT_EQ(app.MemoryPlan().m_pSaveBuf, held);
        EXPECT_EQ(app.MemoryPlan().m_arena.UsedBytes(), 1638400u) << "nothing more was committed";
    });
}

// Both failures end alike, and the answer decides only whether the memory tool is launched at
// exit. Twenty frames plan to 1638400 + 12288000 + 972800 = 14899200, well under 64 MB. Behind the
// save buffer, though, fourteen frames reach 8118272 bytes, and a fifteenth would pass the arena's
// 8388608.
TEST_F(MemoryPlanTest, ShortMemoryAsksToOpenTheTaskManagerAndClosesTheCamera) {
    struct Case {
        const char* what;
        DWORD freeBytes;
        DWORD burstCount;
        int answer;
        const char* line;
    };
    const Case cases[] = {
        // 1638400 + 972800 planned.
        {"the plan does not fit, yes", 2611199, 0, ce::IDYES, "[Dir-IR] : PrepareBuffer : Memory is not enough"},
        {"the plan does not fit, no", 2611199, 0, ce::IDNO, "[Dir-IR] : PrepareBuffer : Memory is not enough"},
        // Twenty frames are planned within the free memory but do not fit into the 8 MB range.
        {"the arena runs out", 64 * kMB, 20, ce::IDYES, "[Dir-IR] : Doesn't allocate memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFreeMemory(c.freeBytes);
        // Old entries and boxes have to go first, or Logged could match a line of the previous
        // case and the count of one box would be wrong.
        device().debug().Clear();
        device().messageBoxes().ClearShown();
        DWORD modeDuringBox = 0;
        RunPlanned([&](CZuCameraApp& app) {
            // The answerer runs while the box is up, which is when CAMMODE_LOWMEM_BOX is expected
            // in the mode, so the mode is noted here and compared later. It refers to the body's
            // app, so it is taken off again before the body ends.
            device().messageBoxes().SetAnswerer([&](const ce::MessageBoxRecord&) {
                modeDuringBox = app.Modes().CurrentMode();
                return c.answer;
            });
            Select(app, c.burstCount ? CAPTYPE_BURST : CAPTYPE_PHOTO, 0x40);
            SetBurstCount(app, c.burstCount);
            app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
            EXPECT_EQ(app.MemoryPlan().PrepareBuffer(0, 0xD), 46040);
            EXPECT_NE(app.Modes().m_dwStateFlags & STATE_CLOSE_REQUESTED, 0u);
            EXPECT_EQ(app.Commands().m_nMsgBoxAction, 2005);
            EXPECT_EQ(app.MainWindow().m_bLaunchMemoryToolAtExit, c.answer == ce::IDYES ? 1u : 0u);
            EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW) << "the box's bit goes with it";
            device().messageBoxes().SetAnswerer(nullptr);
        });
        EXPECT_EQ(modeDuringBox, CAMMODE_PREVIEW | CAMMODE_LOWMEM_BOX);
        EXPECT_TRUE(Logged(c.line));
        EXPECT_TRUE(Logged("[Camera]: Low memory and can't launch camera"));
        const auto shown = device().messageBoxes().Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption, u"Camera");
        EXPECT_EQ(shown[0].type & ce::MB_TYPEMASK, ce::MB_YESNO);
        EXPECT_EQ(shown[0].answer, c.answer);
    }
}

}  // namespace
}  // namespace camera::test
