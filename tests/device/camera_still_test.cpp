// The driver's still run and its encoder: a photo comes in two calls of the still callback on
// the driver's thread (the review frame at the turned screen size, then the full frame at the
// crop size, line-packed 4:2:0 with Cr before Cb), the second only after the first returned,
// each delayed or the second withheld as a test asks, on the phone's clock; Camera_EncodeJPEG
// turns, cuts and encodes such a frame at the quality letter's level.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>
#include <libyuv/convert_from_argb.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "device/camera_driver/camera_driver.h"
#include "device/camera_driver/scene_source.h"
#include "device/exports/camera_driver_api.h"
#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "tests/device/driver_run_fixture.h"
#include "tests/support/command_run.h"
#include "tests/support/device_fixture.h"

namespace {

using phone::CameraDriver;
using phone::StillPlan;

// What the still callback saw; the callback is a plain function, so it reaches the test's
// record through this one pointer.
struct StillCalls {
    struct Call {
        ce::BYTE* frame = nullptr;
        std::vector<ce::BYTE> bytes;
        ce::DWORD length = 0, length2 = 0;
        ce::DWORD enteredMs = 0, returnedMs = 0;
        ce::DWORD threadId = 0;
    };
    std::mutex mutex;
    std::vector<Call> calls;
    ce::HANDLE arrived = nullptr;     // set at each call
    ce::HANDLE releaseFirst = nullptr;  // the first call returns once it is set, when holdFirst
    bool holdFirst = false;
};
StillCalls* g_calls = nullptr;

void OnStill(ce::BYTE* frame, ce::DWORD length, ce::DWORD length2) {
    StillCalls& s = *g_calls;
    std::size_t index;
    {
        std::lock_guard lock(s.mutex);
        StillCalls::Call call;
        call.frame = frame;
        call.bytes.assign(frame, frame + length);
        call.length = length;
        call.length2 = length2;
        call.enteredMs = ce::GetTickCount();
        call.threadId = ce::GetCurrentThreadId();
        s.calls.push_back(std::move(call));
        index = s.calls.size() - 1;
    }
    ce::SetEvent(s.arrived);
    if (index == 0 && s.holdFirst) ce::WaitForSingleObject(s.releaseFirst, ce::INFINITE);
    std::lock_guard lock(s.mutex);
    s.calls[index].returnedMs = ce::GetTickCount();
}

// A still of the main camera: the whole 2592 x 1944 sensor, the screen at (0, 80) 480 x 640.
CameraStartParam Still(ce::LONG cropWidth = 2592, ce::LONG cropHeight = 1944, ce::LONG screenWidth = 480,
                       ce::LONG screenHeight = 640) {
    return StillStart(&OnStill, cropWidth, cropHeight, screenWidth, screenHeight);
}

// A planar picture's planes, taken out of a line-packed frame (Cr, Cb pairs).
struct Planes {
    int width = 0, height = 0;
    std::vector<ce::BYTE> y, cb, cr;
};

Planes Unpack(const ce::BYTE* frame, int w, int h) {
    Planes p{w, h, {frame, frame + w * h}, {}, {}};
    const ce::BYTE* pairs = frame + w * h;
    for (int i = 0; i < w * h / 4; ++i) {
        p.cr.push_back(pairs[2 * i]);
        p.cb.push_back(pairs[2 * i + 1]);
    }
    return p;
}

Planes Decode(const ce::BYTE* jpeg, ce::DWORD size) {
    Planes p;
    tjhandle tj = tjInitDecompress();
    int subsamp = -1, colorspace = 0;
    if (tjDecompressHeader3(tj, jpeg, size, &p.width, &p.height, &subsamp, &colorspace) == 0 && subsamp == TJSAMP_420) {
        const int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
        p.y.resize(static_cast<std::size_t>(p.width) * p.height);
        p.cb.resize(static_cast<std::size_t>(cw) * ch);
        p.cr.resize(p.cb.size());
        unsigned char* planes[3] = {p.y.data(), p.cb.data(), p.cr.data()};
        int strides[3] = {p.width, cw, cw};
        if (tjDecompressToYUVPlanes(tj, jpeg, size, planes, p.width, strides, p.height, 0) != 0) p = {};
    } else {
        p = {};
    }
    tjDestroy(tj);
    return p;
}

double Psnr(const std::vector<ce::BYTE>& a, const std::vector<ce::BYTE>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

double Psnr(const Planes& a, const Planes& b) {
    std::vector<ce::BYTE> all = a.y, other = b.y;
    all.insert(all.end(), a.cb.begin(), a.cb.end());
    all.insert(all.end(), a.cr.begin(), a.cr.end());
    other.insert(other.end(), b.cb.begin(), b.cb.end());
    other.insert(other.end(), b.cr.begin(), b.cr.end());
    return Psnr(all, other);
}

// What a command printed, stdout and stderr together.
std::string ToolOutput(const std::string& command) { return ce::test::RunCommandLine(command + " 2>&1").output; }

class CameraStillTest : public DriverRunTest {
protected:
    void SetUp() override {
        DriverRunTest::SetUp();
        calls.arrived = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
        calls.releaseFirst = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
        g_calls = &calls;
    }
    void TearDown() override {
        ce::SetEvent(calls.releaseFirst);
        end();
        g_calls = nullptr;
        ce::CloseHandle(calls.arrived);
        ce::CloseHandle(calls.releaseFirst);
        DriverRunTest::TearDown();
    }
    CameraDriver& driver() { return CameraDriver::Of(device()); }
    // Waits on the phone's clock for the next call.
    bool NextCall(ce::DWORD ms = 20000) { return ce::WaitForSingleObject(calls.arrived, ms) == ce::WAIT_OBJECT_0; }
    std::vector<StillCalls::Call> Calls() {
        std::lock_guard lock(calls.mutex);
        return calls.calls;
    }
    // A whole photo of the given start record, the run ended.
    std::vector<StillCalls::Call> Photo(CameraStartParam param) {
        EXPECT_TRUE(begin(&param));
        EXPECT_TRUE(NextCall());
        EXPECT_TRUE(NextCall());
        EXPECT_TRUE(end());
        return Calls();
    }
    // The record as the program fills it for the frame.
    JpegEncodeParam Record(ce::BYTE* frame, ce::LONG w, ce::LONG h, ce::DWORD rotation = JPEG_ENCODE_ROTATE_0,
                           ce::DWORD letter = 'U') {
        jpegSize = 0;
        return {JPEG_ENCODE_PARAM_SIZE, JPEG_ENCODE_FLAG | rotation, frame, w, h, w, h, letter, nullptr, &jpegSize};
    }

    StillCalls calls;
    ce::DWORD jpegSize = 0;
};

TEST_F(CameraStillTest, DeliversTheReviewFrameThenTheFullFrame) {
    const struct {
        const char* what;
        CameraStartParam param;
        phone::FrameSize review, full;
    } cases[] = {
        {"the 5 MP sensor on a 480 x 640 screen", Still(), {640, 480}, {2592, 1944}},
        {"a zoom area on a wide screen", Still(1280, 768, 384, 640), {640, 384}, {1280, 768}},
        {"a small picture", Still(352, 272, 240, 320), {320, 240}, {352, 272}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        calls.calls.clear();
        const std::vector<StillCalls::Call> got = Photo(c.param);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].length, phone::LinePackedBytes(c.review));
        EXPECT_EQ(got[1].length, phone::LinePackedBytes(c.full));
        for (const StillCalls::Call& call : got) {
            EXPECT_EQ(call.length2, 0u);
            EXPECT_NE(call.threadId, ce::GetCurrentThreadId()) << "called on the driver's thread";
        }
        EXPECT_EQ(got[0].threadId, got[1].threadId);

        // The colour bars across the top, as full-range (JPEG) BT.601 Y, Cr, Cb: the layout and
        // the order of the chroma pair show in every frame.
        const struct {
            int bar;
            int y, cr, cb;
        } bars[] = {{0, 255, 128, 128}, {1, 226, 149, 0}, {2, 179, 1, 171}, {3, 150, 21, 44},
                    {4, 105, 235, 212}, {5, 76, 255, 85}, {6, 29, 107, 255}};
        for (int i = 0; i < 2; ++i) {
            const phone::FrameSize size = i == 0 ? c.review : c.full;
            const Planes planes = Unpack(got[i].bytes.data(), size.width, size.height);
            for (const auto& bar : bars) {
                SCOPED_TRACE(testing::Message() << "frame " << i << ", bar " << bar.bar);
                const int x = (2 * bar.bar + 1) * size.width / 16 & ~1;
                EXPECT_NEAR(planes.y[static_cast<std::size_t>(2 * size.width) + x], bar.y, 4);
                EXPECT_NEAR(planes.cr[static_cast<std::size_t>(size.width / 2) + x / 2], bar.cr, 4);
                EXPECT_NEAR(planes.cb[static_cast<std::size_t>(size.width / 2) + x / 2], bar.cb, 4);
            }
        }
    }
}

TEST_F(CameraStillTest, RefusesAStillOfAnOddOrEmptySize) {
    const CameraStartParam cases[] = {Still(2591, 1944), Still(2592, 1943), Still(2592, 1944, 479, 640),
                                      Still(2592, 1944, 1, 640)};
    for (CameraStartParam param : cases) {
        EXPECT_FALSE(begin(&param));
        EXPECT_EQ(driver().state(), CameraDriver::State::Initialised);
    }
    EXPECT_FALSE(NextCall(1000));
}

// The program reads the review frame while it holds the first call; the driver waits.
TEST_F(CameraStillTest, TheSecondCallComesOnlyAfterTheFirstReturned) {
    calls.holdFirst = true;
    CameraStartParam param = Still();
    ASSERT_TRUE(begin(&param));
    ASSERT_TRUE(NextCall());
    EXPECT_FALSE(NextCall(8000)) << "no second call while the first is held";
    ASSERT_EQ(Calls().size(), 1u);
    ce::SetEvent(calls.releaseFirst);
    ASSERT_TRUE(NextCall());
    const std::vector<StillCalls::Call> got = Calls();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_GE(got[0].returnedMs - got[0].enteredMs, 8000u);
    EXPECT_GE(got[1].enteredMs, got[0].returnedMs);
    EXPECT_TRUE(end());
    EXPECT_FALSE(NextCall(20000)) << "one photo, two calls";
}

TEST_F(CameraStillTest, DelaysOrWithholdsTheCallsAsAsked) {
    const struct {
        const char* what;
        StillPlan plan;
        ce::DWORD firstAfter;  // ms after Camera_Begin
        ce::DWORD gap;         // ms from the first call's return to the second
        bool second;
    } cases[] = {
        {"no delay", {}, 0, 0, true},
        {"a late first call", {3000, 0, false}, 3000, 0, true},
        {"a late second call", {0, 4000, false}, 0, 4000, true},
        {"both late", {1500, 12000, false}, 1500, 12000, true},
        {"the second withheld", {0, 0, true}, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        calls.calls.clear();
        driver().SetStillPlan(c.plan);
        CameraStartParam param = Still(640, 480);
        const ce::DWORD began = ce::GetTickCount();
        ASSERT_TRUE(begin(&param));
        ASSERT_TRUE(NextCall());
        EXPECT_EQ(NextCall(), c.second);
        const std::vector<StillCalls::Call> got = Calls();
        ASSERT_EQ(got.size(), c.second ? 2u : 1u);
        EXPECT_GE(got[0].enteredMs - began, c.firstAfter);
        EXPECT_LT(got[0].enteredMs - began, c.firstAfter + 100);
        if (c.second) {
            EXPECT_GE(got[1].enteredMs - got[0].returnedMs, c.gap);
            EXPECT_LT(got[1].enteredMs - got[0].returnedMs, c.gap + 100);
        }
        EXPECT_TRUE(end());
    }
}

// Camera_End before a call is due: it never comes, and End does not wait for its time.
TEST_F(CameraStillTest, EndingTheRunCancelsACallNotYetMade) {
    const StillPlan plans[] = {{30000, 0, false}, {0, 30000, false}};
    for (const StillPlan& plan : plans) {
        calls.calls.clear();
        driver().SetStillPlan(plan);
        CameraStartParam param = Still(640, 480);
        ASSERT_TRUE(begin(&param));
        if (plan.firstDelayMs == 0) {
            ASSERT_TRUE(NextCall());
        }
        ce::Sleep(1000);
        const ce::DWORD before = ce::GetTickCount();
        EXPECT_TRUE(end());
        EXPECT_LT(ce::GetTickCount() - before, 100u);
        EXPECT_FALSE(NextCall(60000));
        EXPECT_EQ(Calls().size(), plan.firstDelayMs == 0 ? 1u : 0u);
    }
}

// The full frame is read after Camera_End: it stays as it was until the next Camera_Begin.
TEST_F(CameraStillTest, TheFramesOutliveTheRun) {
    const std::vector<StillCalls::Call> got = Photo(Still(640, 480));
    ASSERT_EQ(got.size(), 2u);
    ce::Sleep(5000);
    for (const StillCalls::Call& call : got) {
        EXPECT_TRUE(std::equal(call.bytes.begin(), call.bytes.end(), call.frame));
    }
}

// The driver's encoder on its own full frame: the JPEG decodes to the frame.
TEST_F(CameraStillTest, EncodesTheFullFrameFaithfully) {
    const std::vector<StillCalls::Call> got = Photo(Still());
    ASSERT_EQ(got.size(), 2u);
    JpegEncodeParam record = Record(got[1].frame, 2592, 1944);
    ASSERT_TRUE(encode(&record));
    ASSERT_NE(record.pJpeg, nullptr);
    ASSERT_GT(jpegSize, 0u);
    const Planes decoded = Decode(record.pJpeg, jpegSize);
    ASSERT_EQ(decoded.width, 2592);
    ASSERT_EQ(decoded.height, 1944);
    EXPECT_GE(Psnr(decoded, Unpack(got[1].frame, 2592, 1944)), 30.0);
}

// Each letter its level: a higher one keeps more, in a larger file.
TEST_F(CameraStillTest, TheQualityLetterSetsTheLevel) {
    const std::vector<StillCalls::Call> got = Photo(Still(1280, 960));
    ASSERT_EQ(got.size(), 2u);
    const Planes frame = Unpack(got[1].frame, 1280, 960);
    ce::DWORD lastSize = 0;
    double lastPsnr = 0;
    for (const ce::DWORD letter : {'A', 'K', 'U', 'Z'}) {
        SCOPED_TRACE(static_cast<char>(letter));
        JpegEncodeParam record = Record(got[1].frame, 1280, 960, JPEG_ENCODE_ROTATE_0, letter);
        ASSERT_TRUE(encode(&record));
        const Planes decoded = Decode(record.pJpeg, jpegSize);
        const double psnr = Psnr(decoded, frame);
        EXPECT_GT(jpegSize, lastSize);
        EXPECT_GT(psnr, lastPsnr);
        EXPECT_GE(psnr, 30.0);
        lastSize = jpegSize;
        lastPsnr = psnr;
    }
}

// The rotation bit turns the picture; a smaller output is the frame's centre.
TEST_F(CameraStillTest, TurnsAndCutsAsTheRecordSays) {
    const int w = 640, h = 480;
    const std::vector<StillCalls::Call> got = Photo(Still(w, h));
    ASSERT_EQ(got.size(), 2u);
    const Planes frame = Unpack(got[1].frame, w, h);
    // Where the turned picture's pixel (x, y) comes from in the frame.
    struct Source {
        int x, y;
    };
    const struct {
        const char* what;
        ce::DWORD rotation;
        int outW, outH;
        Source (*from)(int x, int y, int w, int h, int outW, int outH);
    } cases[] = {
        {"none", JPEG_ENCODE_ROTATE_0, w, h, [](int x, int y, int, int, int, int) { return Source{x, y}; }},
        {"a quarter clockwise", JPEG_ENCODE_ROTATE_90, h, w,
         [](int x, int y, int, int h_, int, int) { return Source{y, h_ - 1 - x}; }},
        {"a quarter counter-clockwise", JPEG_ENCODE_ROTATE_270, h, w,
         [](int x, int y, int w_, int, int, int) { return Source{w_ - 1 - y, x}; }},
        {"half", JPEG_ENCODE_ROTATE_180, w, h,
         [](int x, int y, int w_, int h_, int, int) { return Source{w_ - 1 - x, h_ - 1 - y}; }},
        {"the centre", JPEG_ENCODE_ROTATE_0, 320, 240,
         [](int x, int y, int w_, int h_, int ow, int oh) { return Source{x + (w_ - ow) / 2, y + (h_ - oh) / 2}; }},
        {"the centre turned", JPEG_ENCODE_ROTATE_90, 240, 320,
         [](int x, int y, int, int h_, int ow, int oh) {
             const int tx = x + (h_ - ow) / 2, ty = y + (640 - oh) / 2;  // in the turned 480 x 640
             return Source{ty, h_ - 1 - tx};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JpegEncodeParam record = Record(got[1].frame, w, h, c.rotation);
        record.nOutputWidth = c.outW;
        record.nOutputHeight = c.outH;
        ASSERT_TRUE(encode(&record));
        const Planes decoded = Decode(record.pJpeg, jpegSize);
        ASSERT_EQ(decoded.width, c.outW);
        ASSERT_EQ(decoded.height, c.outH);
        std::vector<ce::BYTE> expected;
        for (int y = 0; y < c.outH; ++y) {
            for (int x = 0; x < c.outW; ++x) {
                const Source s = c.from(x, y, w, h, c.outW, c.outH);
                expected.push_back(frame.y[static_cast<std::size_t>(s.y) * w + s.x]);
            }
        }
        EXPECT_GE(Psnr(decoded.y, expected), 30.0);
    }
}

// A frame of two waves, one across and one down at other periods: every turn and a shift of
// one pixel show in it, and JPEG keeps it well.
std::vector<ce::BYTE> WaveFrame(int w, int h) {
    std::vector<ce::BYTE> frame(static_cast<std::size_t>(w) * h * 3 / 2, 128);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double wave = 128 + 50 * std::sin(std::numbers::pi * x / 4) + 50 * std::sin(std::numbers::pi * y / 6);
            frame[static_cast<std::size_t>(y) * w + x] = static_cast<ce::BYTE>(std::lround(wave));
        }
    }
    return frame;
}

// Each rotation bit gives its own turn and no other; a cut whose centre lies at an odd offset
// starts at the even one before it, so that the chroma pairs stay whole.
TEST_F(CameraStillTest, EachRotationBitTurnsItsOwnWay) {
    const int w = 640, h = 480;
    std::vector<ce::BYTE> frame = WaveFrame(w, h);
    struct Source {
        int x, y;
    };
    const struct Turn {
        const char* what;
        ce::DWORD bit;
        bool quarter;
        Source (*from)(int x, int y);  // where the turned picture's pixel comes from
    } turns[] = {
        {"none", JPEG_ENCODE_ROTATE_0, false, [](int x, int y) { return Source{x, y}; }},
        {"half", JPEG_ENCODE_ROTATE_180, false, [](int x, int y) { return Source{w - 1 - x, h - 1 - y}; }},
        {"a quarter clockwise", JPEG_ENCODE_ROTATE_90, true, [](int x, int y) { return Source{y, h - 1 - x}; }},
        {"a quarter counter-clockwise", JPEG_ENCODE_ROTATE_270, true,
         [](int x, int y) { return Source{w - 1 - y, x}; }},
    };
    for (const Turn& turn : turns) {
        // Trimmed by 2, the cut's centre offsets are 1 and it starts at 0.
        for (const int trim : {0, 2}) {
            SCOPED_TRACE(testing::Message() << turn.what << ", trimmed by " << trim);
            const int outW = (turn.quarter ? h : w) - trim, outH = (turn.quarter ? w : h) - trim;
            JpegEncodeParam record = Record(frame.data(), w, h, turn.bit);
            record.nOutputWidth = outW;
            record.nOutputHeight = outH;
            ASSERT_TRUE(encode(&record));
            const Planes decoded = Decode(record.pJpeg, jpegSize);
            ASSERT_EQ(decoded.width, outW);
            ASSERT_EQ(decoded.height, outH);
            for (const Turn& other : turns) {
                if (other.quarter != turn.quarter) continue;
                std::vector<ce::BYTE> expected;
                for (int y = 0; y < outH; ++y) {
                    for (int x = 0; x < outW; ++x) {
                        const Source s = other.from(x, y);
                        expected.push_back(frame[static_cast<std::size_t>(s.y) * w + s.x]);
                    }
                }
                if (&other == &turn) {
                    EXPECT_GE(Psnr(decoded.y, expected), 30.0);
                } else {
                    EXPECT_LT(Psnr(decoded.y, expected), 25.0) << "looks turned " << other.what;
                }
            }
        }
    }
}

TEST_F(CameraStillTest, RefusesARecordItCannotEncode) {
    std::vector<ce::BYTE> frame(640 * 480 * 3 / 2, 128);
    using Change = void (*)(JpegEncodeParam&);
    const struct {
        const char* what;
        Change change;
    } cases[] = {
        {"the 64-bit size", [](JpegEncodeParam& r) { r.dwSize = sizeof(JpegEncodeParam); }},
        {"no flag 2", [](JpegEncodeParam& r) { r.dwFlags = JPEG_ENCODE_ROTATE_0; }},
        {"no rotation bit", [](JpegEncodeParam& r) { r.dwFlags = JPEG_ENCODE_FLAG; }},
        {"two rotation bits", [](JpegEncodeParam& r) { r.dwFlags |= JPEG_ENCODE_ROTATE_90; }},
        {"the none and half bits", [](JpegEncodeParam& r) { r.dwFlags |= JPEG_ENCODE_ROTATE_180; }},
        {"a bit below the rotation bits", [](JpegEncodeParam& r) { r.dwFlags = JPEG_ENCODE_FLAG | 0x800; }},
        {"a bit above them", [](JpegEncodeParam& r) { r.dwFlags = JPEG_ENCODE_FLAG | 0x10000; }},
        {"flag 3", [](JpegEncodeParam& r) { r.dwFlags = 3 | JPEG_ENCODE_ROTATE_0; }},
        {"no frame", [](JpegEncodeParam& r) { r.pFrame = nullptr; }},
        {"an odd width", [](JpegEncodeParam& r) { r.nFrameWidth = 639, r.nOutputWidth = 639; }},
        {"an odd output width", [](JpegEncodeParam& r) { r.nOutputWidth = 639; }},
        {"an odd output height", [](JpegEncodeParam& r) { r.nOutputHeight = 479; }},
        {"no height", [](JpegEncodeParam& r) { r.nFrameHeight = 0, r.nOutputHeight = 0; }},
        {"an output wider than the frame", [](JpegEncodeParam& r) { r.nOutputWidth = 642; }},
        {"an output of the unturned size", [](JpegEncodeParam& r) { r.dwFlags = JPEG_ENCODE_FLAG | JPEG_ENCODE_ROTATE_90; }},
        {"another letter", [](JpegEncodeParam& r) { r.dwQuality = 'u'; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JpegEncodeParam record = Record(frame.data(), 640, 480);
        c.change(record);
        jpegSize = 7;
        EXPECT_FALSE(encode(&record));
        EXPECT_EQ(record.pJpeg, nullptr);
        EXPECT_EQ(jpegSize, c.what == std::string("the 64-bit size") ? 7u : 0u);
    }
    JpegEncodeParam record = Record(frame.data(), 640, 480);
    record.pdwJpegSize = nullptr;
    EXPECT_FALSE(encode(&record));
    EXPECT_EQ(record.pJpeg, nullptr);
}

// The owner record handed over before the still goes into the JPEG's EXIF segment, with the
// phone's make, model and time and the output size.
TEST_F(CameraStillTest, TheJpegCarriesTheOwnerRecordsExif) {
    const ce::SYSTEMTIME taken{2009, 5, 4, 7, 13, 45, 9, 0};
    ASSERT_TRUE(ce::SetLocalTime(&taken));
    ExifInfoParam owner{};
    owner.dwSize = EXIF_INFO_PARAM_SIZE;
    owner.dwFlashFired = 1;
    const std::u16string name = u"J\u00f6rg \u015amith";  // the second letter beyond Windows-1252
    name.copy(owner.szOwnerName, name.size());
    owner.sFixedOne = 1;
    const auto exifInfo = ce::FromFarProc<PFN_Camera_JPEG_EXIF_INFO>(
        ce::GetProcAddress(ce::LoadLibrary(CAMERA_DRIVER_DLL), u"Camera_JPEG_EXIF_INFO"));
    ASSERT_NE(exifInfo, nullptr);
    ASSERT_TRUE(exifInfo(&owner));

    const std::vector<StillCalls::Call> got = Photo(Still(640, 480));
    ASSERT_EQ(got.size(), 2u);
    JpegEncodeParam record = Record(got[1].frame, 640, 480, JPEG_ENCODE_ROTATE_90);
    record.nOutputWidth = 480;
    record.nOutputHeight = 640;
    ASSERT_TRUE(encode(&record));
    ASSERT_GT(jpegSize, 4u);
    EXPECT_EQ(std::vector<ce::BYTE>(record.pJpeg, record.pJpeg + 4), (std::vector<ce::BYTE>{0xFF, 0xD8, 0xFF, 0xE1}));
    const Planes decoded = Decode(record.pJpeg, jpegSize);
    EXPECT_EQ(decoded.width, 480);
    EXPECT_EQ(decoded.height, 640);

    if (std::system("command -v exiftool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no exiftool";
    const std::string path = (folder() / "driver.jpg").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(record.pJpeg), jpegSize);
    const std::string tags = ToolOutput("exiftool -j -G1 -a -n -charset exif=cp1252 '" + path + "'");
    for (const char* tag : {R"("IFD0:Make": "Orlix")", R"("IFD0:Model": "Orlix Phone")", R"("IFD0:Orientation": 1)",
                            R"("IFD0:ModifyDate": "2009:05:07 13:45:09")", "\"IFD0:Artist\": \"J\xc3\xb6rg ?mith\"",
                            R"("ExifIFD:ExifVersion": "0220")", R"("ExifIFD:DateTimeOriginal": "2009:05:07 13:45:09")",
                            R"("ExifIFD:CreateDate": "2009:05:07 13:45:09")", R"("ExifIFD:Flash": 1)",
                            R"("ExifIFD:ExifImageWidth": 480)", R"("ExifIFD:ExifImageHeight": 640)"})
        EXPECT_NE(tags.find(tag), std::string::npos) << tag << "\n" << tags;
    EXPECT_EQ(ToolOutput("exiftool -validate -warning -a '" + path + "'"), "Validate                        : OK\n");
}

// A test's failing encoder: the out fields stay as the program set them, whatever the result.
TEST_F(CameraStillTest, AnOverrideIsAFailingEncoder) {
    std::vector<ce::BYTE> frame(640 * 480 * 3 / 2, 128);
    for (const std::int64_t result : {0, 1}) {
        driver().calls().SetOverride("Camera_EncodeJPEG", {result, std::nullopt, 1});
        JpegEncodeParam record = Record(frame.data(), 640, 480);
        EXPECT_EQ(encode(&record), result);
        EXPECT_EQ(record.pJpeg, nullptr);
        EXPECT_EQ(jpegSize, 0u);
        EXPECT_TRUE(driver().calls().Calls().back().overridden);
    }
    JpegEncodeParam record = Record(frame.data(), 640, 480);
    EXPECT_TRUE(encode(&record)) << "the override answered one call each";
    EXPECT_GT(jpegSize, 0u);
}

// The test scene at `tick` as a line-packed frame, converted whole: the same as the driver's
// frame however the driver goes about it.
std::vector<ce::BYTE> SceneFrame(ce::DWORD tick, int w, int h) {
    phone::SceneView view;
    view.sensorWidth = view.width = w;
    view.sensorHeight = view.height = h;
    view.crop = ce::RECT{0, 0, w, h};
    std::vector<ce::WORD> rgb;
    phone::MakeTestScene()->Render(tick, 0, view, rgb);
    std::vector<ce::BYTE> argb(static_cast<std::size_t>(w) * h * 4), planes(static_cast<std::size_t>(w) * h * 3 / 2);
    ce::BYTE* y = planes.data();
    ce::BYTE* u = y + w * h;
    ce::BYTE* v = u + w * h / 4;
    libyuv::RGB565ToARGB(reinterpret_cast<const uint8_t*>(rgb.data()), w * 2, argb.data(), w * 4, w, h);
    libyuv::ARGBToJ420(argb.data(), w * 4, y, w, u, w / 2, v, w / 2, w, h);
    std::vector<ce::BYTE> frame(phone::LinePackedBytes({w, h}));
    libyuv::I420ToNV21(y, w, u, w / 2, v, w / 2, frame.data(), w, frame.data() + w * h, w, w, h);
    return frame;
}

// Photos one after another, larger and smaller, each run taking over the memory of the one
// before: each frame is the scene at the photo's moment, and each upright JPEG of the driver is
// TurboJPEG's of the frame with the driver's EXIF segment after the start of image.
TEST_F(CameraStillTest, EachPhotoOfARowIsItsOwnSceneAndTurboJpegsEncode) {
    const struct {
        CameraStartParam param;
        phone::FrameSize review, full;
        ce::DWORD letter;
        int quality;
    } photos[] = {
        {Still(), {640, 480}, {2592, 1944}, 'U', 85},
        {Still(352, 272, 240, 320), {320, 240}, {352, 272}, 'A', 65},
        {Still(1280, 768, 384, 640), {640, 384}, {1280, 768}, 'Z', 90},
        {Still(), {640, 480}, {2592, 1944}, 'K', 75},
    };
    tjhandle tj = tjInitCompress();
    for (std::size_t n = 0; n < std::size(photos); ++n) {
        const auto& photo = photos[n];
        SCOPED_TRACE(testing::Message() << "photo " << n);
        calls.calls.clear();
        ce::Sleep(1234);  // a moment of its own: the ball and the clock moved
        const std::vector<StillCalls::Call> got = Photo(photo.param);
        ASSERT_EQ(got.size(), 2u);
        const ce::DWORD tick = got[0].enteredMs;
        EXPECT_TRUE(got[0].bytes == SceneFrame(tick, photo.review.width, photo.review.height)) << "review frame";
        EXPECT_TRUE(got[1].bytes == SceneFrame(tick, photo.full.width, photo.full.height)) << "full frame";

        const int w = photo.full.width, h = photo.full.height;
        JpegEncodeParam record = Record(got[1].frame, w, h, JPEG_ENCODE_ROTATE_0, photo.letter);
        ASSERT_TRUE(encode(&record));
        const Planes planes = Unpack(got[1].frame, w, h);
        const unsigned char* in[3] = {planes.y.data(), planes.cb.data(), planes.cr.data()};
        const int strides[3] = {w, w / 2, w / 2};
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        ASSERT_EQ(tjCompressFromYUVPlanes(tj, in, w, strides, h, TJSAMP_420, &jpeg, &size, photo.quality, 0), 0);
        std::vector<ce::BYTE> wanted(jpeg, jpeg + size);
        tjFree(jpeg);
        ASSERT_GT(jpegSize, 4u);
        ASSERT_EQ(record.pJpeg[2], 0xFF);
        ASSERT_EQ(record.pJpeg[3], 0xE1) << "the EXIF segment follows the start of image";
        const std::size_t exif = 2 + 2 + (std::size_t{record.pJpeg[4]} << 8 | record.pJpeg[5]);
        std::vector<ce::BYTE> got2(record.pJpeg, record.pJpeg + 2);
        got2.insert(got2.end(), record.pJpeg + exif, record.pJpeg + jpegSize);
        EXPECT_TRUE(got2 == wanted) << "the JPEG is TurboJPEG's";
    }
    tjDestroy(tj);
}

}  // namespace
