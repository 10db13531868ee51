// A recording's begin and end: the driver's record byte for byte, the recorder's block, the
// limits (the 64-bit mends), the recording callbacks' limit paths and events, and a recording
// on the phone with the device's driver and recorder from the capture key to a playable AVI.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "app/cam_gfunc.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/camera_strings.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/message_ids.h"
#include "app/osd_screen.h"
#include "app/recording.h"
#include "app/settings.h"
#include "app/storage.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "device/note_prj.h"
#include "foundation/cam_path.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/format.h"
#include "platform/gdi/screen.h"
#include "platform/kernel/kernel_service.h"
#include "platform/window.h"
#include "platform/window/message_box_host.h"
#include "recording/av_recorder.h"
#include "recording/stream_writer.h"
#include "tests/app/camera_modes_fixture.h"
#include "tests/app/recording_osd.h"
#include "tests/support/command_run.h"

namespace camera::test {
namespace {

constexpr ce::DWORD kStates = CAMMODE_IDLE | CAMMODE_PREVIEW | CAMMODE_RECORDING | CAMMODE_CAPTURING;

std::string RunCommand(const std::string& command) { return ce::test::RunCommandLine(command).output; }

CaptureProfile VideoProfile(ce::DWORD kind, ce::DWORD limitFlags, ce::DWORD limitSize) {
    CaptureProfile p{};
    p.nKeyIndex = 1;
    p.dwKind = kind;
    p.dwProperty = PROP_VIDEO | PROP_CHECK_SPACE;
    p.dwCaptureFormat = 8;
    p.dwSizeCode[1] = 16;
    p.dwLimitFlags = limitFlags;
    p.dwRecLimitSize = limitSize;
    return p;
}

class RecordingTest : public CameraModesTest {
protected:
    // Profile 1 a QVGA video profile of the kind, current; the settings' recording values.
    static void SetUpVideo(CZuCameraApp& app, ce::BYTE format, bool sound, const CaptureProfile& profile) {
        app.Settings().m_profiles[1] = profile;
        app.Settings().SetProfile(1);
        app.Settings().m_prefs.byRecordFormat = format;
        app.Settings().m_prefs.wVideoSizeCode = 16;
        app.Settings().m_prefs.dwVideoFrameRate = 15;
        app.Settings().m_prefs.byAudioBits = 16;
        app.Settings().m_prefs.dwAudioSampleRate = 8000;
        app.Settings().m_prefs.dwWordA = CamSetBits(app.Settings().m_prefs.dwWordA, PREFA_CHANNELS_SHIFT, 2, 1);
        app.Settings().m_prefs.dwWordA = sound ? app.Settings().m_prefs.dwWordA | PREFA_RECORD_AUDIO : app.Settings().m_prefs.dwWordA & ~PREFA_RECORD_AUDIO;
        app.Estimates().m_dwRemainRecordSec = 100;
        app.Timers().m_bStorageChecked = 1;
        app.Estimates().UpdatePreviewRect();
    }
    std::u16string Text(ce::UINT id) { return CameraStringTable().at(id); }
};

void PutWord(std::vector<ce::BYTE>& bytes, std::size_t offset, ce::DWORD value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<ce::BYTE>(value >> (8 * i));
}

// The record's bytes up to the driver's out word, over format x sound x limit x kind 9, against
// the layout written out from the offsets: size, flags, size, bit rate, rate, limit, root, 96112.
TEST_F(RecordingTest, TheDriversRecordIsByteExact) {
    enum Limit { kNone, kTime, kSize };
    InCamera([&](CZuCameraApp& app) {
        const ce::DWORD formatFlag[] = {4, 1, 2, 1};
        for (ce::BYTE format = 0; format < 4; ++format) {
            for (const bool sound : {false, true}) {
                for (const Limit limit : {kNone, kTime, kSize}) {
                    for (const ce::DWORD kind : {CAPTYPE_VIDEO, CAPTYPE_VIDEO_SHARE}) {
                        SCOPED_TRACE(testing::Message() << "format " << int(format) << " sound " << sound << " limit "
                                                        << limit << " kind " << kind);
                        const ce::DWORD flags = limit == kNone ? 0 : limit == kTime ? 3 : 1;
                        const CaptureProfile profile = VideoProfile(kind, flags, 100);
                        SetUpVideo(app, format, sound, profile);
                        const auto limits = CamRecording::ComputeRecordLimits(profile, 50u << 20);
                        RecordParam param;
                        app.Recording().FillRecordParam(param, CamSize(320, 240), limits, CamString(u"\\Storage Card\\"));

                        std::vector<ce::BYTE> expected(0x22C, 0);
                        PutWord(expected, 0x000, 564);
                        ce::DWORD f = formatFlag[format];
                        f |= (!sound && kind != CAPTYPE_VIDEO_SHARE) ? 0x80 : format == 3 ? 0x20 : 0x10;
                        f |= limit == kTime ? 0x900 : 0xA00;
                        PutWord(expected, 0x004, f);
                        PutWord(expected, 0x008, 320);
                        PutWord(expected, 0x00C, 240);
                        // No bit rate in the registry: AVI has none (64000), the others the large size's 128000.
                        PutWord(expected, 0x010, format == 0 ? 64000 : 128000);
                        PutWord(expected, 0x014, 15);
                        PutWord(expected, 0x018, limit == kTime ? 0x100 : 0x200);
                        const ce::DWORD freeSize = (50u << 20) - 1024000;
                        PutWord(expected, 0x01C, limit == kTime ? 100000 : limit == kSize ? 98 * 1024 : freeSize);
                        const std::u16string root = u"\\Storage Card\\";
                        for (std::size_t i = 0; i < root.size(); ++i) {
                            expected[0x20 + 2 * i] = static_cast<ce::BYTE>(root[i]);
                            expected[0x21 + 2 * i] = static_cast<ce::BYTE>(root[i] >> 8);
                        }
                        PutWord(expected, 0x228, 96112);
                        std::vector<ce::BYTE> actual(0x22C);
                        std::memcpy(actual.data(), &param, actual.size());
                        EXPECT_EQ(actual, expected);
                        EXPECT_EQ(param.pLastFrame, nullptr);
                        ASSERT_EQ(param.pdwFrameSize, &app.Recording().m_dwRecFrameSize);
                        // The preview rectangle of QVGA video is 480 x 640.
                        EXPECT_EQ(*param.pdwFrameSize, 320u * 480u * 3u);
                    }
                }
            }
        }
        // Turned with a rotated sensor source at the key; the bit rate's bounds.
        SetUpVideo(app, 0, true, VideoProfile(CAPTYPE_VIDEO, 0, 0));
        app.Settings().m_bChangeOsdOrientation = 1;
        app.Recording().m_nKeySensorRotation = 2;
        RecordParam param;
        app.Recording().FillRecordParam(param, CamSize(320, 240), CamRecording::RecordLimits{}, CamString(u"\\"));
        EXPECT_EQ(param.dwFlags & RECORD_FLAG_ROTATED, RECORD_FLAG_ROTATED);
        struct Rate {
            ce::DWORD stored;
            ce::DWORD sent;
        };
        for (const Rate rate : {Rate{2048, 64000}, Rate{2049, 2049}, Rate{300000, 300000}, Rate{384001, 384000}}) {
            SCOPED_TRACE(rate.stored);
            Registry("[HKEY_LOCAL_MACHINE\\Software\\Orlix\\Camera\\Recparam\\Mp4Large]\n\"BitRate\"=dword:" +
                     [&] { char t[16]; std::snprintf(t, sizeof t, "%08x", rate.stored); return std::string(t); }() +
                     "\n");
            SetUpVideo(app, 1, true, VideoProfile(CAPTYPE_VIDEO, 0, 0));
            app.Recording().FillRecordParam(param, CamSize(320, 240), CamRecording::RecordLimits{}, CamString(u"\\"));
            EXPECT_EQ(param.dwBitRate, rate.sent);
        }
    });
}

// The limits in 64 bits: the 2 KB margin only above 2 KB, the 1024000-byte margin of the free
// space, and what does not fit 32 bits saturates.
TEST_F(RecordingTest, LimitsAreComputedWideAndSaturate) {
    struct Case {
        const char* name;
        ce::DWORD flags;
        ce::DWORD size;
        ce::ULONGLONG free;
        std::uint16_t recorderType;
        std::uint32_t recorderValue;
        ce::DWORD driverType;
        ce::DWORD driverValue;
    };
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    constexpr ce::ULONGLONG kPlenty = 8ull << 30;
    const Case cases[] = {
        {"100 KB, plenty of space", 1, 100, kPlenty, AVREC_LIMIT_SIZE, 98 * 1024, 0x200, 98 * 1024},
        {"0 KB", 1, 0, kPlenty, AVREC_LIMIT_SIZE, 0, 0x200, 0},
        {"1 KB", 1, 1, kPlenty, AVREC_LIMIT_SIZE, 1024, 0x200, 1024},
        {"2 KB", 1, 2, kPlenty, AVREC_LIMIT_SIZE, 2048, 0x200, 2048},
        {"limit above the free space", 1, 5000, 3024000, AVREC_LIMIT_SIZE, 2000000, 0x200, 4998 * 1024},
        {"limit exactly the free space", 1, 100, 1024000 + 100 * 1024, AVREC_LIMIT_SIZE, 100 * 1024, 0x200, 98 * 1024},
        {"limit a byte below the free space", 1, 100, 1024000 + 100 * 1024 + 1, AVREC_LIMIT_SIZE, 98 * 1024, 0x200,
         98 * 1024},
        {"limit past 4 GiB", 1, 0xFFFFFFFF, 16ull << 40, AVREC_LIMIT_SIZE, kMax, 0x200, kMax},
        {"no limit, huge free space", 0, 0, 16ull << 40, AVREC_LIMIT_SIZE, kMax, 0x200, kMax},
        {"no limit, below the margin", 0, 0, 1000, AVREC_LIMIT_SIZE, 1000, 0x200, 1000},
        {"30 s", 3, 30, kPlenty, AVREC_LIMIT_TIME, 30000, 0x100, 30000},
        {"time past 32 bits", 3, 0xFFFFFFFF, kPlenty, AVREC_LIMIT_TIME, kMax, 0x100, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto limits = CamRecording::ComputeRecordLimits(VideoProfile(CAPTYPE_VIDEO, c.flags, c.size), c.free);
        EXPECT_EQ(limits.recorderType, c.recorderType);
        EXPECT_EQ(limits.recorderValue, c.recorderValue);
        EXPECT_EQ(limits.driverType, c.driverType);
        EXPECT_EQ(limits.driverValue, c.driverValue);
    }
}

// The recorder's block as the settings and the profile fill it.
TEST_F(RecordingTest, TheRecordersBlockIsFilledFromTheSettings) {
    InCamera([&](CZuCameraApp& app) {
        Registry("[HKEY_LOCAL_MACHINE\\Software\\Orlix\\Camera\\Recparam\\AVILarge]\n\"ATimetoWrite\"=dword:00000190\n"
                 "\"VTimetoWrite\"=dword:00000258\n");
        for (const ce::BYTE format : {ce::BYTE{0}, ce::BYTE{2}}) {
            SCOPED_TRACE(int(format));
            SetUpVideo(app, format, true, VideoProfile(CAPTYPE_VIDEO, 3, 60));
            const auto limits = CamRecording::ComputeRecordLimits(app.Settings().m_profiles[1], 8ull << 30);
            const AVRecorderParams p = app.Recording().FillRecorderParams(CamSize(320, 240), limits);
            EXPECT_EQ(p.errorMessage, 1524u);
            EXPECT_EQ(p.limitMessage, 1525u);
            EXPECT_EQ(p.notifyWindow, app.MainWindow().m_hWnd);
            EXPECT_EQ(p.audioEnabled, 1);
            EXPECT_EQ(p.videoEnabled, 1);
            EXPECT_EQ(p.channels, 1);
            EXPECT_EQ(p.bitsPerSample, 16);
            EXPECT_EQ(p.sampleRate, 8000);
            EXPECT_EQ(p.audioBufferCount, 0);
            EXPECT_EQ(p.videoPoolCount, 0);
            if (format == 0) {
                EXPECT_EQ(p.audioWriteInterval, 400u);
                EXPECT_EQ(p.videoWriteInterval, 600u);
            }
            EXPECT_EQ(p.width, 320u);
            EXPECT_EQ(p.height, 240u);
            EXPECT_EQ(p.frameRate, 15u);
            EXPECT_EQ(p.format, format == 0 ? 0x100 : 0x1000);
            EXPECT_EQ(p.quality, 2);
            EXPECT_EQ(p.limitType, AVREC_LIMIT_TIME);
            EXPECT_EQ(p.limitValue, 60000u);
            EXPECT_EQ(p.priority, 3u);
            EXPECT_EQ(p.noWriterThread, 0u);
        }
        SetUpVideo(app, 0, false, VideoProfile(CAPTYPE_VIDEO, 0, 0));
        EXPECT_EQ(app.Recording().FillRecorderParams(CamSize(320, 240), {}).audioEnabled, 0);
    });
}

// The driver's size-limit event stops the recording; any other event is only logged. (No
// record carries the event callback's address: the driver's test hook registers it.)
TEST_F(RecordingTest, OnlyTheSizeLimitEventStopsTheRecording) {
    InCamera([&](CZuCameraApp& app) {
        struct Case {
            ce::DWORD type, value;
            bool stops;
        };
        for (const Case c : {Case{32, 34, true}, Case{32, 33, false}, Case{33, 34, false}}) {
            SCOPED_TRACE(testing::Message() << c.type << "/" << c.value);
            CamRecording::RecordEventCBFcn(c.type, c.value);
            std::vector<ce::WPARAM> posted;
            ce::MSG msg{};
            while (ce::PeekMessage(&msg, app.MainWindow().m_hWnd, ce::WM_COMMAND, ce::WM_COMMAND, ce::PM_REMOVE)) {
                posted.push_back(msg.wParam);
            }
            EXPECT_EQ(posted, c.stops ? std::vector<ce::WPARAM>{IDC_CMD_STOPCAPTURE} : std::vector<ce::WPARAM>{});
            EXPECT_TRUE(Logged("Receive callback for recording, Type = " + std::to_string(c.type) +
                               ", Value = " + std::to_string(c.value)));
        }
    });
}

// After a recorder error the recording's file is kept only when it is still whole: the memory
// limit (-31), a plain failure (-1) and the three errors of the end of a write (-114, -115,
// -151); any other error discards it. Its neighbours show a bound that slipped.
TEST(RecordingRulesTest, OnlyTheErrorsOfAWholeFileKeepIt) {
    const std::pair<int, bool> cases[] = {
        {-31, true},  {-1, true},   {-114, true},  {-115, true},  {-151, true},  {-30, false},
        {-32, false}, {-2, false},  {-113, false}, {-116, false}, {-150, false}, {-152, false},
        {0, false},   {1, false},
    };
    for (const auto& [error, keeps] : cases) EXPECT_EQ(CamRecording::KeepsFileAfterError(error), keeps) << error;
}

// The frame-rate read-out: drawn in the window's font into its rectangle of the main window,
// its line centred there and cut off at the rectangle's right edge. The font is smaller than
// the rectangle so that the centring shows; the reference is the same text set at the centred
// line's top-left.
TEST_F(RecordingTest, TheFrameRateIsDrawnInItsRectangle) {
    constexpr ce::RECT kRect{54, 238, 130, 260};
    struct Case {
        const char* name;
        ce::DWORD count;
        ce::DWORD elapsedMs;
        std::u16string text;
        bool cut;  // too long for the rectangle
    };
    const Case cases[] = {{"15 a second", 15, 1000, u"FPS 15.0", false},
                          {"a count far too high", 20000000, 1, u"FPS 20000000000.0", true}};
    InCamera([&](CZuCameraApp& app) {
        const ce::HWND window = app.MainWindow().m_hWnd;
        ce::LOGFONT font{};
        font.lfHeight = -10;
        app.MainWindow().m_hFont = ce::CreateFontIndirect(&font);
        ASSERT_NE(app.MainWindow().m_hFont, nullptr);
        // The screen after `draw` on a white window, and where it is not white.
        const auto drawn = [&](const std::function<void(ce::HDC)>& draw, ce::RECT& ink) {
            const ce::HDC dc = ce::GetDC(window);
            const ce::RECT all{0, 0, 480, 800};
            const ce::HBRUSH white = ce::CreateSolidBrush(ce::RGB(255, 255, 255));
            ce::FillRect(dc, &all, white);
            ce::DeleteObject(white);
            draw(dc);
            ce::ReleaseDC(window, dc);
            std::vector<ce::WORD> screen = device().screen().Compose();
            ink = ce::RECT{480, 800, -1, -1};
            for (int y = 0; y < 800; ++y) {
                for (int x = 0; x < 480; ++x) {
                    if (screen[static_cast<std::size_t>(y) * 480 + x] == 0xFFFF) continue;
                    ink = ce::RECT{std::min<ce::LONG>(ink.left, x), std::min<ce::LONG>(ink.top, y),
                                   std::max<ce::LONG>(ink.right, x), std::max<ce::LONG>(ink.bottom, y)};
                }
            }
            return screen;
        };
        for (const Case& c : cases) {
            ce::RECT ink{};
            app.DriverConnection().m_dwFrameStartTick = ce::GetTickCount() - c.elapsedMs;
            const std::vector<ce::WORD> screen = drawn([&](ce::HDC) { app.Recording().DrawFPS(c.count); }, ink);
            ce::RECT expectedInk{};
            const std::vector<ce::WORD> expected = drawn(
                [&](ce::HDC dc) {
                    ce::SelectObject(dc, app.MainWindow().m_hFont);
                    ce::TEXTMETRIC metrics{};
                    ASSERT_TRUE(ce::GetTextMetrics(dc, &metrics));
                    const int top = kRect.top + (kRect.bottom - kRect.top - metrics.tmHeight) / 2;
                    ce::ExtTextOut(dc, kRect.left, top, ce::ETO_CLIPPED, &kRect, c.text.c_str(),
                                   static_cast<ce::UINT>(c.text.size()), nullptr);
                },
                expectedInk);
            ASSERT_LE(expectedInk.left, expectedInk.right);
            EXPECT_GT(expectedInk.top, kRect.top + 2) << c.name << ": the font leaves room to centre";
            EXPECT_TRUE(screen == expected)
                << c.name << ": ink " << ink.left << "," << ink.top << " - " << ink.right << "," << ink.bottom
                << ", expected " << expectedInk.left << "," << expectedInk.top << " - " << expectedInk.right << ","
                << expectedInk.bottom;
            EXPECT_EQ(ink.right == kRect.right - 1, c.cut) << c.name << ": cut at the right edge";
            EXPECT_EQ(app.DriverConnection().m_dwFrameCount.load(), 0u) << c.name;
        }
        ce::DeleteObject(app.MainWindow().m_hFont);
        app.MainWindow().m_hFont = nullptr;
    });
}

// Each record format's writer, file type, recorder format and driver flag.
TEST_F(RecordingTest, EachRecordFormatHasItsWriterAndFlags) {
    struct Case {
        ce::DWORD format;
        std::uint16_t writerType, writerSubtype;
        ce::DWORD fileType;
        std::uint16_t recorderFormat;
        ce::DWORD driverFlag;
    };
    const Case cases[] = {
        {0, 1, 1, 8, 0x100, 4}, {1, 2, 1, 0x10, 0x1000, 1}, {2, 4, 1, 0x20, 0x1000, 2},
        {3, 2, 3, 0x1000, 0x1000, 1}, {4, 2, 1, 0x10, 0x1000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const auto& info = CamRecording::RecordFormatInfoOf(c.format);
        EXPECT_EQ(info.writerType, c.writerType);
        EXPECT_EQ(info.writerSubtype, c.writerSubtype);
        EXPECT_EQ(info.fileType, c.fileType);
        EXPECT_EQ(info.recorderFormat, c.recorderFormat);
        EXPECT_EQ(info.driverFlag, c.driverFlag);
    }
}

// Leaving a recording puts out the video light of a video profile that allows it.
TEST_F(RecordingTest, LeavingARecordingPutsOutTheVideoLight) {
    struct Case {
        ce::DWORD property;
        ce::DWORD flashBits;
        bool lightOff;
    };
    const Case cases[] = {{PROP_VIDEO | PROP_FLASH_MAIN, 0x2, true},
                          {PROP_VIDEO | PROP_FLASH_MAIN, 0x1, false},
                          {PROP_VIDEO, 0x2, false},
                          {PROP_STILL | PROP_FLASH_MAIN, 0x2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.property << " " << c.flashBits);
        InFreshCamera([&](CZuCameraApp& app) {
            ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
            CaptureProfile profile = VideoProfile(CAPTYPE_VIDEO, 0, 0);
            profile.dwProperty = c.property;
            SetUpVideo(app, 0, true, profile);
            app.DriverConnection().m_dwFlashBits = c.flashBits;
            app.Modes().m_dwCurrentMode = CAMMODE_RECORDING;
            driver().calls().Clear();
            app.Recording().OnLeaveRecVideo();
            EXPECT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_IDLE);
            EXPECT_EQ(Calls("Camera_FlashLight"),
                      c.lightOff ? std::vector<std::string>{"Camera_FlashLight(2) = 1"} : std::vector<std::string>{});
        });
    }
}

// The frame-rate overlay reads a rate every 20 frames counted (or at once with the driver's
// count) and starts counting again from that moment.
TEST_F(RecordingTest, TheFrameRateIsReadEveryTwentyFrames) {
    InCamera([&](CZuCameraApp& app) {
        auto& connection = app.DriverConnection();
        connection.m_dwFrameCount = 0;
        connection.m_dwFrameStartTick = ce::GetTickCount();
        const ce::DWORD start = connection.m_dwFrameStartTick;
        ce::Sleep(1000);
        for (int i = 1; i < 20; ++i) app.Recording().DrawFPS(0);
        EXPECT_EQ(connection.m_dwFrameCount.load(), 19u);
        EXPECT_EQ(connection.m_dwFrameStartTick, start);
        app.Recording().DrawFPS(0);
        EXPECT_EQ(connection.m_dwFrameCount.load(), 0u);
        EXPECT_EQ(connection.m_dwFrameStartTick, ce::GetTickCount());
        ce::Sleep(500);
        app.Recording().DrawFPS(7);
        EXPECT_EQ(connection.m_dwFrameCount.load(), 0u);
        EXPECT_EQ(connection.m_dwFrameStartTick, ce::GetTickCount());
    });
}

// The recording callback's limits at their bounds: memory exactly at the recording limit and
// free space exactly the meta-data reserve are both still enough.
TEST_F(RecordingTest, TheCallbacksLimitsAtTheirBounds) {
    struct Case {
        const char* name;
        ce::DWORD memoryAbove;  // the limit over the available memory
        ce::LONGLONG reserveAbove;  // the reserve over the free space
        bool memoryShort;
        bool stops;
    };
    const Case cases[] = {
        {"both exactly enough", 0, 0, false, false},
        {"memory a byte short", 1, -1000000, true, false},
        {"space a byte short", 0, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            // A fixed free space: the host's own changes all the time.
            ASSERT_TRUE(device().files().SetQuota(u"\\", 64ull << 20));
            SetUpVideo(app, 0, true, VideoProfile(CAPTYPE_VIDEO, 0, 0));
            app.Storage().SetupSavePath(0);
            ASSERT_EQ(app.MemoryPlan().AllocateBuffer(CamMemoryPlan::BUF_SAVE), 1);
            AVRecorder recorder;
            app.Recording().m_pRecorder = &recorder;
            app.Recording().m_bRecLimitMet = 0;
            app.Modes().m_dwStateFlags |= STATE_FIRST_FRAME;
            ce::ULARGE_INTEGER free{};
            ASSERT_TRUE(ce::GetDiskFreeSpaceEx(CamPathAddSlash(app.Storage().m_strStoragePath), nullptr, nullptr, &free));
            app.Recording().m_qwDiskReserve = static_cast<ce::ULONGLONG>(static_cast<ce::LONGLONG>(free.QuadPart) + c.reserveAbove);
            ce::MEMORYSTATUS memory{};
            ce::GlobalMemoryStatus(&memory);
            app.Settings().m_dwRecMemLimit = memory.dwAvailPhys + c.memoryAbove;
            std::vector<ce::BYTE> block(1024, 0x11);
            CamRecording::RecordCBFcn(block.data(), static_cast<ce::DWORD>(block.size()), 0);
            const auto lines = LogLines();
            EXPECT_EQ(std::any_of(lines.begin(), lines.end(),
                                  [](const std::string& line) { return line.ends_with("Just receive 1st callback"); }),
                      c.memoryShort);
            std::vector<ce::WPARAM> posted;
            ce::MSG msg{};
            while (ce::PeekMessage(&msg, app.MainWindow().m_hWnd, ce::WM_COMMAND, ce::WM_COMMAND, ce::PM_REMOVE)) {
                posted.push_back(msg.wParam);
            }
            EXPECT_EQ(posted, c.stops ? std::vector<ce::WPARAM>{IDC_CMD_STOPCAPTURE} : std::vector<ce::WPARAM>{});
            app.Recording().m_pRecorder = nullptr;
        });
    }
}

class PhoneRecordingTest : public RecordingTest {
protected:
    // In preview on the main memory with an AVI video profile.
    void EnterVideoPreview(CZuCameraApp& app, const CaptureProfile& profile) {
        SetUpVideo(app, 0, true, profile);
        app.Settings().m_strVideoPrefix = u"VIDEO";
        app.Storage().SetupSavePath(0);
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        ASSERT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);
        driver().SetRecordEventCallback(&CamRecording::RecordEventCBFcn);
    }
    std::filesystem::path Host(const CamString& path) { return device().files().HostPath(path.CStr()); }
    std::vector<ce::WPARAM> PostedCommands(ce::HWND window) {
        std::vector<ce::WPARAM> ids;
        ce::MSG msg{};
        while (ce::PeekMessage(&msg, window, ce::WM_COMMAND, ce::WM_COMMAND, ce::PM_REMOVE)) ids.push_back(msg.wParam);
        return ids;
    }
};

// The capture key in the video kind records from the driver's frames until the stop command:
// a playable motion-JPEG AVI with sound in the pictures folder, its frames decoding to the
// record size, the last capture; the driver's record as the settings say.
TEST_F(PhoneRecordingTest, TheCaptureKeyRecordsAPlayableAvi) {
    InCamera([&](CZuCameraApp& app) {
        EnterVideoPreview(app, VideoProfile(CAPTYPE_VIDEO, 0, 0));
        app.Recording().OnCaptureButton();
        ASSERT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_RECORDING) << ce::WideToUtf8(app.Recording().m_strRecError.CStr());
        ASSERT_NE(app.Recording().m_pRecorder, nullptr);
        EXPECT_TRUE(driver().recording());
        const auto record = driver().recordParams();
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->dwFlags, RECORD_FLAG_AVI | RECORD_FLAG_SOUND | RECORD_FLAG_SIZE_LIMIT);
        EXPECT_EQ(record->dwWidth, 320u);
        EXPECT_EQ(app.Recording().m_pRecLastFrame, record->pLastFrame);
        EXPECT_EQ(app.Settings().m_prefs.dwKeepBacklight, 1u);
        const CamString file = app.Recording().m_strRecFile;
        const std::u16string name = file.CStr();
        EXPECT_EQ(name.rfind(std::u16string(app.Storage().m_strStoragePath.CStr()) + u"\\VIDEO", 0), 0u) << ce::WideToUtf8(name);
        EXPECT_EQ(name.substr(name.size() - 4), u".avi") << ce::WideToUtf8(name);

        ce::Sleep(5000);
        EXPECT_GT(app.Recording().m_pRecorder->GetWrittenFrames(), 2u);
        EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_STOPCAPTURE, 0), 0);
        EXPECT_EQ(app.Recording().m_pRecorder, nullptr);
        EXPECT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_PREVIEW);
        EXPECT_FALSE(driver().recording());
        EXPECT_TRUE(app.Storage().m_strLastCapture == file);
        EXPECT_GE(app.Recording().m_dwLastRecordMs, 4000u);

        const std::filesystem::path host = Host(file);
        ASSERT_TRUE(std::filesystem::exists(host));
        const std::string probe = RunCommand("ffprobe -v error -show_entries stream=codec_name,width,height,sample_rate "
                                             "-of default=noprint_wrappers=1 '" + host.string() + "' 2>&1");
        EXPECT_NE(probe.find("codec_name=mjpeg"), std::string::npos) << probe;
        EXPECT_NE(probe.find("width=320"), std::string::npos) << probe;
        EXPECT_NE(probe.find("height=240"), std::string::npos) << probe;
        EXPECT_NE(probe.find("codec_name=pcm_s16le"), std::string::npos) << probe;
        EXPECT_EQ(probe.find("rror"), std::string::npos) << probe;
        // The user's stop keeps the sound up to the end: the input's counter tone runs on to the
        // last sample.
        const std::string pcm = RunCommand("ffmpeg -v error -i '" + host.string() + "' -map 0:a:0 -f s16le - 2>/dev/null");
        std::vector<std::int16_t> samples(pcm.size() / 2);
        std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
        ASSERT_GT(samples.size(), 8000u);
        std::size_t broken = 0;
        for (std::size_t i = samples.size() - 3200; i < samples.size(); ++i) {
            broken += static_cast<std::uint16_t>(samples[i] - samples[i - 1]) != 1;
        }
        EXPECT_EQ(broken, 0u) << "the last sample reads " << samples.back();

        // One frame out of the file, decoded by libjpeg-turbo to the record size.
        const std::filesystem::path frame = host.parent_path() / "frame.jpg";
        RunCommand("ffmpeg -v error -y -i '" + host.string() + "' -frames:v 1 -c:v copy -f image2 '" +
                   frame.string() + "' 2>&1");
        std::ifstream in(frame, std::ios::binary);
        const std::vector<unsigned char> jpeg((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(jpeg.empty());
        tjhandle decoder = tjInitDecompress();
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        ASSERT_EQ(tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colorspace), 0);
        std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
        EXPECT_EQ(tjDecompress2(decoder, jpeg.data(), jpeg.size(), rgb.data(), width, 0, height, TJPF_RGB, 0), 0);
        tjDestroy(decoder);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 240);
        std::filesystem::remove(frame);
    });
}

// With the review after capture on, a stop shows the clip's review; its time brings the preview
// back, from which the next recording starts.
TEST_F(PhoneRecordingTest, AClipsReviewGivesWayToThePreview) {
    InCamera([&](CZuCameraApp& app) {
        EnterVideoPreview(app, VideoProfile(CAPTYPE_VIDEO, 0, 0));
        app.Settings().m_prefs.dwWordA |= PREFA_REVIEW;
        app.Settings().SetReviewTime(3000);
        std::vector<CamString> files;
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            app.Recording().OnCaptureButton();
            ASSERT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_RECORDING);
            files.push_back(app.Recording().m_strRecFile);
            ce::Sleep(2000);
            EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_STOPCAPTURE, 0), 0);
            EXPECT_EQ(app.Modes().CurrentMode() & (kStates | CAMMODE_REVIEW), CAMMODE_IDLE | CAMMODE_REVIEW);
            ce::Sleep(3250);
            app.Timers().OnTimer(kTimerReviewDuration);
            EXPECT_EQ(app.Modes().CurrentMode() & (kStates | CAMMODE_REVIEW), CAMMODE_PREVIEW);
            EXPECT_EQ(driver().state(), phone::CameraDriver::State::Running);
        }
        EXPECT_FALSE(files[0] == files[1]);
        for (const CamString& file : files) EXPECT_TRUE(std::filesystem::exists(Host(file)));
    });
}

// An MP4 recording is written under its temporary name and takes its own at the stop; what
// recordings that never finished left under such names, on main memory and on a card, goes when
// the camera view is entered, and nothing else does.
TEST_F(PhoneRecordingTest, AStreamRecordingTakesItsNameWhenItIsFinished) {
    device().modules().Register(phone::FlashCardLibraryImage(phone::kFlashCardLibraryName));
    ASSERT_TRUE(device().files().InsertCard(u"Storage Card"));
    InCamera([&](CZuCameraApp& app) {
        EnterVideoPreview(app, VideoProfile(CAPTYPE_VIDEO, 0, 0));
        app.Settings().m_prefs.byRecordFormat = 1;
        app.Recording().OnCaptureButton();
        ASSERT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_RECORDING);
        const std::u16string file = app.Recording().m_strRecFile.CStr();
        ASSERT_EQ(file.substr(file.size() - 4), u".mp4");
        const std::u16string temp = file + kStreamTempSuffix;
        ce::Sleep(2000);
        EXPECT_FALSE(std::filesystem::exists(Host(CamString(file.c_str()))));
        const std::filesystem::path hostTemp = Host(CamString(temp.c_str()));
        ASSERT_TRUE(std::filesystem::exists(hostTemp));
        EXPECT_GT(std::filesystem::file_size(hostTemp), 0u);
        EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_STOPCAPTURE, 0), 0);
        EXPECT_FALSE(std::filesystem::exists(Host(CamString(temp.c_str()))));
        const std::filesystem::path host = Host(CamString(file.c_str()));
        const std::string probe = RunCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" +
                                             host.string() + "' 2>&1");
        EXPECT_EQ(probe, "video\naudio\n");

        // In the save folder and in the deepest save folders there are: a profile's folder, a
        // date folder and the video-share folder below the documents folder.
        const std::u16string suffix = kStreamTempSuffix;
        const std::vector<std::u16string> left = {
            u"\\My Documents\\VIDEO_050.3gp" + suffix,
            u"\\My Documents\\Videos\\2026-01-01 00001\\Video Share\\VS_20260101_001.3G2" + suffix,
            u"\\Storage Card\\DCIM\\100MEDIA\\VIDEO0001.mp4" + suffix,
            u"\\Storage Card\\My Documents\\Videos\\2026-01-01 00001\\Video Share\\VS_20260101_002.mp4" +
                suffix,
        };
        const std::vector<std::u16string> kept = {
            u"\\My Documents\\notes" + suffix,
            u"\\My Documents\\VIDEO_052.mp4",
            u"\\Storage Card\\VIDEO_053.avi" + suffix,
        };
        for (const auto& names : {left, kept}) {
            for (const std::u16string& name : names) {
                ASSERT_TRUE(CamGFunc::CreateFolderPath(name.substr(0, name.rfind(u'\\')).c_str()));
                const ce::HANDLE made = ce::CreateFile(name.c_str(), ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS,
                                                       ce::FILE_ATTRIBUTE_NORMAL, nullptr);
                ASSERT_NE(made, ce::INVALID_HANDLE_VALUE) << ce::WideToUtf8(name);
                ce::CloseHandle(made);
            }
        }
        app.Modes().ExitCameraView();
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        const auto exists = [](const std::u16string& name) {
            return ce::GetFileAttributes(name.c_str()) != ce::INVALID_FILE_ATTRIBUTES;
        };
        for (const std::u16string& name : left) EXPECT_FALSE(exists(name)) << ce::WideToUtf8(name);
        for (const std::u16string& name : kept) EXPECT_TRUE(exists(name)) << ce::WideToUtf8(name);
        EXPECT_TRUE(std::filesystem::exists(host));
    });
}

// A stop without review finds the card it recorded to gone: the storage index goes to main
// memory and the storage switch steps on from there, to the next storage there is.
// With the camera's own box the stop does no more once the box is up; its answer goes back to
// the preview.
TEST_F(PhoneRecordingTest, AStopWithTheCardGoneStepsOnFromMainMemory) {
  for (const bool ownBox : {false, true}) {
    SCOPED_TRACE(ownBox ? "the camera's box" : "the platform's box");
    TearDown();
    SetUp();
    device().modules().Register(phone::FlashCardLibraryImage(phone::kFlashCardLibraryName));
    for (const char16_t* card : {u"SD2", u"Storage Card"}) {
        // A card the case before left in stays in.
        ASSERT_TRUE(device().files().InsertCard(card) || ce::GetLastError() == ce::ERROR_ALREADY_EXISTS);
    }
    InCamera([&](CZuCameraApp& app) {
        CZuOSDMsgBox* box = ownBox ? &MakeMessageBox(app) : nullptr;
        if (ownBox) {
            ASSERT_TRUE(app.OsdScreen().SetupOsdControls(OSDSET_MAIN));
        }
        app.Storage().m_storageList.Enumerate();
        ASSERT_EQ(ce::WideToUtf8(app.Storage().m_storageList.GetName(2).CStr()), "Storage Card");
        app.Storage().SetStorageIndex(2);
        EnterVideoPreview(app, VideoProfile(CAPTYPE_VIDEO, 0, 0));
        if (!ownBox) DropMessageBox(app);
        app.Settings().m_prefs.dwWordA &= ~PREFA_REVIEW;
        ASSERT_EQ(ce::WideToUtf8(app.Storage().m_strStoragePath.CStr()), "\\Storage Card\\My Documents");
        app.Recording().OnCaptureButton();
        ASSERT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_RECORDING);
        ce::Sleep(3000);
        ASSERT_GT(app.Recording().m_pRecorder->GetWrittenFrames(), 2u);
        ASSERT_TRUE(device().files().EjectCard(u"Storage Card"));
        EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_STOPCAPTURE, 0), 0);
        EXPECT_EQ(app.Recording().m_pRecorder, nullptr);
        // The clip on the card was lost with it, and says so.
        const auto shown = device().messageBoxes().Shown();
        if (!ownBox) {
            EXPECT_EQ(app.Storage().StorageIndex(), 1);
            EXPECT_EQ(ce::WideToUtf8(app.Storage().m_strStorageName.CStr()), "SD2");
            EXPECT_EQ(ce::WideToUtf8(app.Storage().m_strStoragePath.CStr()), "\\SD2\\My Documents");
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, Text(30027) + u" " + Text(30014));
            return;
        }
        EXPECT_TRUE(shown.empty());
        ASSERT_TRUE(box->IsShown());
        EXPECT_EQ(BoxText(*box, kMsgBoxTitle), Text(35000));
        EXPECT_EQ(BoxText(*box, kMsgBoxBody), Text(30027) + u" " + Text(30014));
        EXPECT_EQ(box->GetItem(0).value, 35012);
        EXPECT_EQ(app.Commands().m_nMsgBoxAction, kMsgBoxBackToCamera);
        EXPECT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_IDLE) << "no preview before the answer";
        app.Keys().OnKeyDown(ce::VK_RETURN, 1, 0);
        EXPECT_FALSE(box->IsShown());
        EXPECT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_PREVIEW);
        EXPECT_EQ(app.Commands().m_nMsgBoxAction, 0);
    });
  }
}

// A card pulled mid-recording: the next block finds no free space on it, and the line that
// says so gives the meta-data reserve the recording's begin set from the card's free space.
TEST_F(PhoneRecordingTest, ACardPulledMidRecordingLogsTheReserveItsBeginSet) {
    device().modules().Register(phone::FlashCardLibraryImage(phone::kFlashCardLibraryName));
    ASSERT_TRUE(device().files().InsertCard(u"Storage Card"));
    ASSERT_TRUE(device().files().SetQuota(u"\\Storage Card", 64u << 20));
    InCamera([&](CZuCameraApp& app) {
        app.Storage().m_storageList.Enumerate();
        app.Storage().SetStorageIndex(1);
        EnterVideoPreview(app, VideoProfile(CAPTYPE_VIDEO, 0, 0));
        ASSERT_EQ(ce::WideToUtf8(app.Storage().m_strStoragePath.CStr()), "\\Storage Card\\My Documents");
        ce::ULARGE_INTEGER free{};
        ASSERT_TRUE(ce::GetDiskFreeSpaceEx(u"\\Storage Card\\", nullptr, nullptr, &free));
        app.Recording().OnCaptureButton();
        ASSERT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_RECORDING);
        ce::Sleep(1000);
        ASSERT_GT(app.Recording().m_pRecorder->GetWrittenFrames(), 0u);
        ASSERT_TRUE(device().files().EjectCard(u"Storage Card"));
        ce::Sleep(1000);
        const std::string line = ce::WideToUtf8(
            ce::Format(u"[Dir-IR] : Reserved meta data size is not enough : nDiskFree : 0, MetaData size : %I64u",
                       (free.QuadPart / 100) * 5 + 1024000));
        EXPECT_TRUE(Logged(line)) << line;
        EXPECT_EQ(PostedCommands(app.MainWindow().m_hWnd), std::vector<ce::WPARAM>{IDC_CMD_STOPCAPTURE});
        EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_STOPCAPTURE, 0), 0);
        EXPECT_EQ(app.Recording().m_pRecorder, nullptr);
    });
}

// A recording the driver never fed (its record refused, so no frame comes) is discarded when
// it ends: no file, no last capture.
TEST_F(PhoneRecordingTest, ARecordingTheDriverNeverFedIsDiscarded) {
    InCamera([&](CZuCameraApp& app) {
        EnterVideoPreview(app, VideoProfile(CAPTYPE_VIDEO, 0, 0));
        driver().calls().SetOverride("Camera_SetRecordParams", {0, std::nullopt, phone::CallRecorder::kEveryCall});
        app.Recording().OnCaptureButton();
        ASSERT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_RECORDING);
        const CamString file = app.Recording().m_strRecFile;
        ASSERT_TRUE(std::filesystem::exists(Host(file)));
        ce::Sleep(3000);
        EXPECT_EQ(app.Recording().m_pRecorder->GetWrittenFrames(), 0u);
        // The stop command waits for frames; leaving the mode ends it.
        EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_STOPCAPTURE, 0), 0);
        EXPECT_NE(app.Recording().m_pRecorder, nullptr);
        app.Modes().LeaveCurrentMode();
        EXPECT_EQ(app.Recording().m_pRecorder, nullptr);
        EXPECT_EQ(app.Recording().m_bAbortSave, 1u);
        const auto lines = LogLines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("    +RecordEnd()(", 0) == 0 &&
                   line.find(") m_nIsStopRecByUser 0,m_bAbortSave 1") != std::string::npos;
        }));
        EXPECT_FALSE(std::filesystem::exists(Host(file)));
        EXPECT_TRUE(app.Storage().m_strLastCapture.IsEmpty());
        EXPECT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_IDLE);
    });
}

// A recording shows the no-sound mark during a call or with sound off, and hides the show
// buttons.
TEST_F(PhoneRecordingTest, TheNoSoundMarkShowsDuringACallOrWithoutSound) {
    struct Case {
        const char* name;
        bool audio;
        ce::DWORD calls;
        bool mark;
    };
    const Case cases[] = {{"sound, no call", true, 0, false}, {"no sound", false, 0, true}, {"in a call", true, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            EnterVideoPreview(app, VideoProfile(CAPTYPE_VIDEO, 0, 0));
            CamRegWriteDword(u"System\\State\\Phone\\Active Call Count", c.calls, ce::HKEY_LOCAL_MACHINE);
            ce::DWORD& wordA = app.Settings().m_prefs.dwWordA;
            wordA = c.audio ? (wordA | PREFA_RECORD_AUDIO) : (wordA & ~PREFA_RECORD_AUDIO);
            RecordingOsd osd;
            CZuOSDManager* kept = app.Painting().m_pOsdMgr;
            app.Painting().SetOsdMgr(&osd);
            app.Recording().OnCaptureButton();
            ASSERT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_RECORDING);
            EXPECT_EQ(osd.shown.count(7053) != 0 && osd.shown[7053], c.mark);
            for (int id : {7149, 7150, 7151}) EXPECT_FALSE(osd.shown.count(id) == 0 || osd.shown[id]) << id;
            app.Modes().LeaveCurrentMode();
            app.Painting().SetOsdMgr(kept);
            CamRegWriteDword(u"System\\State\\Phone\\Active Call Count", 0, ce::HKEY_LOCAL_MACHINE);
        });
    }
}

// A recording keeps 5 % of the storage's free space at its begin, and 1024000 bytes more, for
// its meta data.
TEST_F(PhoneRecordingTest, TheMetaDataReserveIsFivePercentAndTheMargin) {
    ASSERT_TRUE(device().files().SetQuota(u"\\", 64ull << 20));
    InCamera([&](CZuCameraApp& app) {
        EnterVideoPreview(app, VideoProfile(CAPTYPE_VIDEO, 0, 0));
        ce::ULARGE_INTEGER free{};
        ASSERT_TRUE(ce::GetDiskFreeSpaceEx(u"\\", nullptr, nullptr, &free));
        app.Recording().OnCaptureButton();
        ASSERT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_RECORDING);
        EXPECT_EQ(app.Recording().m_qwDiskReserve, free.QuadPart / 100 * 5 + 1024000);
        app.Modes().LeaveCurrentMode();
    });
}

// The callback's limits while recording: memory below the recording limit posts the limit
// message with -31 once (only logged before the first frame); free space below the meta-data
// reserve posts the stop command once.
TEST_F(PhoneRecordingTest, TheCallbackStopsOnLowMemoryOrMetaDataSpace) {
    enum Kind { kMemory, kDisk };
    for (const Kind kind : {kMemory, kDisk}) {
        SCOPED_TRACE(kind == kMemory ? "memory" : "disk");
        InFreshCamera([&](CZuCameraApp& app) {
            EnterVideoPreview(app, VideoProfile(CAPTYPE_VIDEO, 0, 0));
            app.Recording().OnCaptureButton();
            ASSERT_EQ(app.Modes().CurrentMode() & kStates, CAMMODE_RECORDING);
            ce::Sleep(1000);
            EXPECT_TRUE(PostedCommands(app.MainWindow().m_hWnd).empty());
            if (kind == kMemory) {
                app.Settings().m_dwRecMemLimit = 0xFFFFFFFF;
            } else {
                app.Recording().m_qwDiskReserve = ~0ull;
            }
            ce::Sleep(1000);
            if (kind == kMemory) {
                std::vector<ce::WPARAM> limits;
                ce::MSG msg{};
                while (ce::PeekMessage(&msg, app.MainWindow().m_hWnd, WM_RECORDER_LIMIT_REACHED, WM_RECORDER_LIMIT_REACHED,
                                       ce::PM_REMOVE)) {
                    if (msg.wParam != 0) limits.push_back(msg.wParam);
                }
                EXPECT_EQ(limits, std::vector<ce::WPARAM>{static_cast<ce::WPARAM>(-31)});
                app.Commands().OnEncoderMessage(WM_RECORDER_LIMIT_REACHED, -31);
                EXPECT_TRUE(app.Recording().m_strRecError == CamString(Text(46040).c_str()));
            }
            EXPECT_EQ(PostedCommands(app.MainWindow().m_hWnd), std::vector<ce::WPARAM>{IDC_CMD_STOPCAPTURE});
            app.Settings().m_dwRecMemLimit = 0;
            EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_STOPCAPTURE, 0), 0);
            EXPECT_EQ(app.Recording().m_pRecorder, nullptr);
            // A memory stop keeps the file and says why.
            if (kind == kMemory) {
                const CZuOSDMsgBox& box = *app.Commands().m_pMsgBox;
                ASSERT_TRUE(box.IsShown());
                EXPECT_EQ(BoxText(box, kMsgBoxBody), Text(30028) + u" " + Text(46040));
            }
            EXPECT_TRUE(std::filesystem::exists(Host(app.Recording().m_strRecFile)));
        });
    }
}

}  // namespace
}  // namespace camera::test
