// The start-up animation and the resource loader. The animation draws with a manager and cache
// of its own into the compose bitmap, which the window thread leaves alone until the animation
// is stopped, and copies each picture into the frame buffer. The loader shares the
// application's image cache (locked on its own) and publishes each icon's picture whole.
#include "app/startup_threads.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/osd_set_tables.h"
#include "app/painting.h"
#include "app/settings.h"
#include "display/frame_buffer.h"
#include "display/osd_manager.h"
#include "display/osd_res_manager.h"
#include "display/resource_libraries.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/window.h"

using namespace ce;
using ce::Log;

namespace {

// Runs two workers beside the window thread, one drawing the start-up pictures and one filling the
// image cache. Each start method clears its worker's stop flag and creates a thread whose body
// calls back into this object through the application pointer. The window thread later collects
// them with StopAnimationThread and WaitLoadRcThread, and EndWorkers waits for whatever is left.
// The stop flags and thread handles are the state the methods share, so a flag has to be set
// before its thread is waited for.
constexpr DWORD kAnimationDelayMs = 10;
constexpr DWORD kAnimationStopWaitMs = 30000;
constexpr DWORD kLoadRcWaitMs = 120000;
constexpr int kPriorityHighest = 1;
constexpr int kPriorityAboveNormal = 2;
constexpr int kPriorityBelowNormal = 4;
constexpr int kPriorityIdle = 7;
constexpr int kScreenWidth = 480;
constexpr int kScreenHeight = 800;
constexpr int kAnimationPictures = 10;

// The screen's part of the frame buffer, every pixel `pixel`; only an RGB565 one is written.
void FillFrameBuffer(const CZuFrameBufferInfo& info, WORD pixel) {
    // A frame buffer of another depth or without an address is skipped, since the loop below
    // writes exactly two bytes a pixel.
    if (info.wFormat != FORMAT_565 || info.wBPP != 16 || !info.pFramePointer) return;
    const int width = std::min(info.cxPixels, kScreenWidth);
    const int height = std::min(info.cyPixels, kScreenHeight);
    auto* frame = static_cast<BYTE*>(info.pFramePointer);
    for (int y = 0; y < height; ++y) {
        // Both strides count bytes, so the address is worked out on a BYTE pointer, and each pixel
        // is copied with memcpy because nothing here promises that it is aligned for a WORD.
        BYTE* row = frame + static_cast<std::ptrdiff_t>(y) * info.cyStride;
        for (int x = 0; x < width; ++x) std::memcpy(row + static_cast<std::ptrdiff_t>(x) * info.cxStride, &pixel, 2);
    }
}

// Waits for a worker; one that does not end in time is left running.
bool Joined(HANDLE thread, DWORD ms) { return WaitForSingleObject(thread, ms) == WAIT_OBJECT_0; }

}  // namespace

void CamStartupThreads::EndWorkers() {
    // Both flags go up before the first wait, so the workers wind down side by side. At worst the
    // waits add up to 30 + 30 + 120 = 180 s.
    m_bStopAnimation = 1;
    m_bStopLoadRc = 1;
    for (HANDLE* thread : {&m_htAnimation, &m_htUnstopped, &m_htLoadRc}) {
        if (!*thread) continue;
        Joined(*thread, thread == &m_htLoadRc ? kLoadRcWaitMs : kAnimationStopWaitMs);
        CloseHandle(*thread);
        *thread = nullptr;
    }
}

DWORD CamStartupThreads::StartupAnimThread(void* app) {
    static_cast<CZuCameraApp*>(app)->StartupThreads().PlayStartupAnimation(kAnimationDelayMs);
    return 1;
}

DWORD CamStartupThreads::LoadResourceThread(void* app) {
    CZuCameraApp& camera = *static_cast<CZuCameraApp*>(app);
    // The return value becomes the thread's exit code, which WaitLoadRcThread reads as success or
    // failure.
    return camera.StartupThreads().LoadResources(camera.MainWindow().m_hResourceDll);
}

bool CamStartupThreads::StartAnimationThread() {
    // Cleared before the thread exists: a stop left from an earlier run would end the new thread
    // at once, and clearing it later could wipe out a fresh request.
    m_bStopAnimation = 0;
    m_htAnimation = CreateThread(nullptr, 0, &StartupAnimThread, &App(), 0, nullptr);
    if (!m_htAnimation) return false;
    SetThreadPriority(m_htAnimation, kPriorityAboveNormal);
    return true;
}

HANDLE CamStartupThreads::TakeAnimationThread() {
    const HANDLE thread = m_htAnimation;
    m_htAnimation = nullptr;
    return thread;
}

void CamStartupThreads::PlayStartupAnimation(DWORD delayMs) {
    CZuOSDResManager cache;
    CZuOSDManager manager;
    CamPainting& painting = Painting();
    const CamDIB& compose = painting.m_dibCompose;
    const CamDIB& scratch = painting.m_dibScratch;
    const CamDIB& turned = painting.m_dibTurned;
    if (!compose.hBitmap || !compose.pBits || !scratch.hBitmap || !scratch.pBits || !turned.hBitmap ||
        !turned.pBits || !(Modes().m_dwOptions & OPT_FIRST_ACTIVATION)) {
        Log(u"\"[Dir-IR]: Can't create animation.\"");
        return;
    }
    const HWND window = MainWindow().m_hWnd;
    const HDC windowDc = GetDC(window);
    const HDC memory = CreateCompatibleDC(windowDc);
    // The window's DC serves only as the model for the memory DC, so it goes back at once.
    ReleaseDC(window, windowDc);
    if (!memory) return;
    HGDIOBJ kept = nullptr;
    HMODULE module = nullptr;
    CZuFrameBufferInfo frameBuffer{};
    int mode = ZUGAPI_NONE;
    const auto stopped = [this] { return m_bStopAnimation.load() != 0; };
    const auto inFront = [window] { return GetForegroundWindow() == window; };

    // The steps sit in a lambda so that an early return still reaches the cleanup below. There
    // mode, module and kept tell how far the steps got, and only what was really acquired is
    // undone.
    [&] {
        if (!ZuGapiOpen(nullptr, &frameBuffer, &mode)) {
            Log(u"\"[Dir-IR]: Animation gapi open failed\"");
            return;
        }
        if (stopped()) return;
        Log(u"\"[Dir-IR Startup]: %d Ani befor load RC\"", GetTickCount());
        const DWORD loadStart = GetTickCount();
        module = ZuLoadStartupResources();
        Log(u"\"[Dir-IR]: Load Vaskelo_Startup.dll %d\"", GetTickCount() - loadStart);
        if (!module) {
            Log(u"\"[Dir-IR]: Load ani rc failed\"");
            return;
        }
        Log(u"\"[Dir-IR Startup]: %d Ani after load RC\"", GetTickCount());

        if (stopped()) return;
        const CamOsdSetTables& set = AnimationOsdSet();
        const CZuOSDCommonRecord& first = set.common.front();
        // The first picture's rectangle is the clip for the whole animation. Parts of later
        // pictures outside it are not copied to the screen.
        CamRect clip(first.x0, first.y0, first.x0 + first.width, first.y0 + first.height);
        Log(u"\"[Dir-IR Startup]: %d Ani befor setup Ani UI\"", GetTickCount());
        if (!manager.Create(window, module, kAnimationPictures, set.common.data(), set.icons.data(), set.texts.data(),
                            set.bars.data(), &cache)) {
            Log(u"TEXT(\"[Dir-IR] Setup Ani osd mgr failed\")");
            return;
        }
        manager.SetOrientation(0, 0, false);
        manager.SetScreenSize(kScreenWidth, kScreenHeight);

        if (stopped()) return;
        DWORD aniColor = 0;
        CamRegReadDword(u"SOFTWARE\\Orlix\\Camera\\General\\AniColor", &aniColor, HKEY_LOCAL_MACHINE);
        const WORD background = aniColor ? 0xFFFF : 0x0000;
        Log(u"\"[Dir-IR Startup]: %d Ani after setup Ani UI\"", GetTickCount());
        kept = SelectObject(memory, compose.hBitmap);
        // Writing to the frame buffer bypasses the window system, so without this test the fill
        // would paint over another program's window.
        if (inFront()) FillFrameBuffer(frameBuffer, background);
        // The set-up ran above normal priority; the playing itself gives way to the window thread,
        // which is starting the camera meanwhile.
        SetThreadPriority(GetCurrentThread(), kPriorityBelowNormal);

        CZuOSDDrawContext context;
        context.hdcTarget = memory;
        context.pClip = &clip;
        context.hScratch = scratch.hBitmap;
        context.pScratchBits = scratch.pBits;
        context.nScratchExtra = scratch.nPadding;
        context.hTurned = turned.hBitmap;
        context.pTurnedBits = turned.pBits;
        context.nTurnedExtra = turned.nPadding;
        // The padding is in pixels and the stride in bytes: with no padding, 480 * 2 = 960.
        const int composeStride = (kScreenWidth + compose.nPadding) * 2;
        int shown = 0;
        for (int i = 0; i < kAnimationPictures; ++i) {
            // Losing the foreground ends the animation for good; it does not resume when the
            // window comes back.
            if (stopped() || !inFront()) break;
            const DWORD start = GetTickCount();
            Log(u"\"[Dir-IR Startup]: %d Ani before draw Ani : %d\"", start, i);
            if (!manager.DrawItem(context, i, u"")) break;
            if (frameBuffer.pFramePointer && compose.pBits) {
                ZuFrameBufferWrite(frameBuffer, clip, static_cast<const WORD*>(compose.pBits), composeStride);
            }
            Log(u"\"[Dir-IR] : Start Ani %d process time : %d\"", i + 1, GetTickCount() - start);
            Log(u"\"[Dir-IR Startup]: %d Ani after draw Ani : %d\"", GetTickCount(), i);
            ++shown;
            Sleep(delayMs);
        }
        // Only a complete run clears the screen. One cut short leaves the display alone, as
        // something else may be about to draw there.
        if (shown == kAnimationPictures && inFront()) FillFrameBuffer(frameBuffer, background);
    }();

    // GDI lets a bitmap be selected into one DC at a time, so the compose bitmap has to leave this
    // DC before the window thread can draw with it.
    if (kept) SelectObject(memory, kept);
    DeleteDC(memory);
    if (mode != ZUGAPI_NONE) ZuGapiClose(mode);
    if (module) ZuFreeResources(module);
    manager.FreeAll();
}

void CamStartupThreads::StopAnimationThread() {
    if (!m_htAnimation) return;
    Log(u"\"+++[Dir-IR] : Stop and Exit animation thread\"");
    const HANDLE thread = TakeAnimationThread();
    // The animation runs below normal priority. Raising it lets it reach its next look at the stop
    // flag soon, while this thread only waits.
    SetThreadPriority(thread, kPriorityHighest);
    m_bStopAnimation = 1;
    const bool ended = Joined(thread, kAnimationStopWaitMs);
    // The thread is not killed: it stays asked to stop, goes at its next picture, and the
    // end of the program waits for it.
    if (ended) {
        CloseHandle(thread);
        // Cleared only once the thread has ended. In the other branch the flag must stay set, or
        // the late thread would carry on drawing.
        m_bStopAnimation = 0;
    } else {
        Log(u"\"[Dir-IR Startup]: %d Stop and Terminate animation thread\"", GetTickCount());
        KeepUnstoppedAnimation(thread);
    }
    Log(u"\"---[Dir-IR] : Stop and Exit animation thread\"");
}

bool CamStartupThreads::StartLoadRcThread() {
    m_bStopLoadRc = 0;
    m_htLoadRc = CreateThread(nullptr, 0, &LoadResourceThread, &App(), 0, nullptr);
    if (!m_htLoadRc) {
        Log(u"\"[Dir-IR]: Create load RC thread failed\"");
        return false;
    }
    // The loader uses only spare processor time until WaitLoadRcThread needs its result and raises
    // it.
    SetThreadPriority(m_htLoadRc, kPriorityIdle);
    return true;
}

DWORD CamStartupThreads::LoadResources(HMODULE module) {
    Log(u"\"[Dir-IR]: ++ Load resource\"");
    const DWORD start = GetTickCount();
    CamOsdScreen& osd = OsdScreen();
    // The steps run in order and the first failure skips the rest. The stop flag itself is handed
    // down, so a request made during a long load can still be seen.
    const bool loaded = module && osd.LoadDeferredImages(OSDSET_MAIN, module, m_bStopLoadRc) &&
                        osd.LoadDeferredImages(OSDSET_MENU, module, m_bStopLoadRc) && LoadControlPanelRC(module);
    const DWORD result = loaded ? 1 : 0;
    // A loader given up on is waited for by nobody.
    if (!Settings().m_bShowUIAfterLaunch && !m_bStopLoadRc) {
        // Sent after a failed load too, because the outcome travels in the exit code. It is
        // posted, not sent: the window thread may be blocked waiting for this very thread.
        PostMessage(MainWindow().m_hWnd, camera::WM_OSD_RESOURCES_LOADED, 0, 0);
    }
    Log(u"\"[Dir-IR]: -- Load resource time : %d, result: %d\"", GetTickCount() - start, result);
    return result;
}

DWORD CamStartupThreads::LoadControlPanelRC(HMODULE module) {
    struct Group {
        std::initializer_list<UINT> ids;
        const WCHAR* failed;
    };
    const Group groups[] = {
        {{1210, 1201, 1292, 1250, 1251, 1207}, u"\"[Dir-IR] : Load Quick control RC failed.\""},
        {{1535, 1536, 1540, 1537, 1538, 1542, 1539, 1541, 1544, 1543}, u"\"[Dir-IR] : Load Mode control RC failed.\""},
        {{1545, 1546}, u"\"[Dir-IR] : Load control panel RC failed.\""},
    };
    const DWORD start = GetTickCount();
    bool loaded = module != nullptr;
    for (const Group& group : groups) {
        if (!module) break;
        for (const UINT id : group.ids) {
            CamDibBitmap* picture = nullptr;
            // The picture pointer is dropped; the call is made to get the picture into the cache.
            // A failure leaves the rest of its group unloaded, but the next groups are still
            // tried.
            if (!OsdScreen().m_OsdResManager.GetImage(&picture, id, module)) {
                Log(group.failed);
                loaded = false;
                break;
            }
        }
    }
    Log(u"\"[Dir-IR]: Perfom Load control panel RC time: %d\"", GetTickCount() - start);
    return loaded ? 1 : 0;
}

int CamStartupThreads::WaitLoadRcThread(BOOL showBox) {
    if (!m_htLoadRc) return 1;
    if (Modes().m_dwCurrentMode & CAMMODE_SUSPENDED) {
        Log(u"\"[Dir-IR]: At suspend mode, we don't check resource state\"");
        // The handle stays open here, so a call after the suspend can still collect the loader.
        return 1;
    }
    Log(u"\"[Dir-IR]: +++ Wait load rc thread\"");
    SetThreadPriority(m_htLoadRc, kPriorityHighest);
    // Not killed when late: asked to stop, and counted as failed.
    if (!Joined(m_htLoadRc, kLoadRcWaitMs)) m_bStopLoadRc = 1;
    DWORD exitCode = 0;
    // A loader still running reports STILL_ACTIVE, which is 259 and would pass for success, so it
    // is turned into 0.
    if (!GetExitCodeThread(m_htLoadRc, &exitCode) || exitCode == STILL_ACTIVE) exitCode = 0;
    CloseHandle(m_htLoadRc);
    // Cleared before the failure is handled, so a second call finds no loader and returns 1
    // instead of reporting the failure again.
    m_htLoadRc = nullptr;
    Log(u"\"[Dir-IR]: --- Wait load rc thread, ExitCode: %d\"", exitCode);
    if (exitCode == 0) {
        Modes().AddState(STATE_CLOSE_REQUESTED);
        if (showBox) {
            OsdScreen().ShowSetupFailure();
        } else {
            Log(u"\"[Dir-IR]: Load resource fail, close camera directly\"");
            PostMessage(MainWindow().m_hWnd, WM_CLOSE, 0, 0);
        }
    }
    return static_cast<int>(exitCode);
}
