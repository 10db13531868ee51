// Recordings end to end on the simulated phone (virtual clock): the camera driver's recording
// run feeds the recorder from its own thread as the camera's recording callback does, the
// sound comes from the phone's wave input (its counter tone), and what is written is read back
// with ffprobe, ffmpeg and libjpeg-turbo; stream recordings are compared byte for byte with
// libavformat's own file of the same muxing.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>

#include "device/camera_driver/camera_driver.h"
#include "device/camera_driver/scene_source.h"
#include "device/camera_driver/stream_muxer.h"
#include "device/exports/camera_driver_api.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/kernel.h"
#include "platform/kernel/kernel_service.h"
#include "platform/modules.h"
#include "recording/av_recorder.h"
#include "recording/avi_writer.h"
#include "tests/device/driver_run_fixture.h"
#include "tests/recording/recording_fixture.h"

namespace ce::test {
namespace {

// Runs whole recordings through the camera driver and the recorder, then checks what is on disk. A
// test opens and starts an AVRecorder, StartDriver begins the driver's run, and OnRecordData,
// called on the driver's thread, finds the test's Feed through g_feed and passes blocks on with
// Put. The driver is ended before the recorder is stopped, and the Feed's plain fields are read
// after that. AVI files are walked through their index, and the totals found there build the
// header the file must match. Stream files are compared with a reference muxed from the frame
// numbers that FrameScene noted during the run.
constexpr const WCHAR* kCard = u"Storage Card";

// How the callback hands the driver's blocks on: as they come, or rearranged to reach the
// stream writer's two hard cases with blocks that still make the same file.
enum class Arrangement {
    AsMade,
    // An appended block held back until the next one has gone: that one lies past the end.
    HeldBack,
    // An appended block's first half first, then the whole: it starts inside what was written
    // and runs past its end.
    Overlapping,
};

// What the recording callback works with; the driver's callbacks are plain functions.
struct Feed {
    // Null makes OnRecordData ignore blocks. StartDriver sets it, and the tests clear it after
    // each recording because the recorder is a local that dies before the next one.
    AVRecorder* recorder = nullptr;
    HWND window = nullptr;
    // The camera's memory watch: below this much free memory the limit is posted with -31.
    DWORD memoryLimit = 0;
    Arrangement arrangement = Arrangement::AsMade;

    // Shared with the test's thread while the driver runs, hence atomic, as is limitMet.
    std::atomic<bool> started{false};
    std::atomic<bool> limitMet{false};
    // The driver thread's alone while the run goes on.
    std::vector<DWORD> values;
    // Counts calls of PutVideoFrame, not blocks from the driver: a block split by Overlapping adds
    // two. The stream test compares it with the number of batches posted.
    std::uint32_t puts = 0;
    std::vector<int> putErrors;
    // The recorder's written counter just before and just after the first put of a recording.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> writtenAroundFirst;
    // One past the furthest byte handed on, reading a block's value as its file offset. That
    // reading fits stream recordings; for AVI the value is a frame time, and AsMade makes no use
    // of the end.
    std::uint64_t end = 0;
    std::uint32_t blocks = 0;
    // A copy of the block kept back and its offset. The bytes are copied because they are used in
    // a later callback, after the driver's own call has returned.
    std::optional<std::pair<std::vector<BYTE>, DWORD>> held;
    // Set once the wanted rearrangement has really happened, which also stops further picks. The
    // stream test requires it, so a run that offered no suitable block fails instead of passing
    // unnoticed.
    bool rearranged = false;

    // For the next recording.
    void Reset(Arrangement next = Arrangement::AsMade, DWORD nextMemoryLimit = 0) {
        // Leaves recorder and window alone: StartDriver sets the first for each recording and
        // SetUp the second for the whole test. To be called between runs, since the plain fields
        // belong to the driver's thread during one.
        memoryLimit = nextMemoryLimit;
        arrangement = next;
        started = false;
        limitMet = false;
        values.clear();
        puts = 0;
        putErrors.clear();
        writtenAroundFirst.reset();
        end = 0;
        blocks = 0;
        held.reset();
        rearranged = false;
    }
};
// The way from the plain callback function to the fixture's Feed. It must be set before a run
// begins and stay set until the run has ended, as OnRecordData dereferences it without a check.
Feed* g_feed = nullptr;

// Hands one block to the recorder and notes the result. A refused block still counts in puts and
// values and still moves the end; its error code is kept for the test to look at later.
void Put(Feed& feed, const BYTE* block, DWORD length, DWORD value) {
    const AVFrameInfo info{0, value};
    const std::uint32_t before = feed.recorder->GetWrittenFrames();
    const int result = feed.recorder->PutVideoFrame(block, length, &info);
    if (!feed.writtenAroundFirst) feed.writtenAroundFirst.emplace(before, feed.recorder->GetWrittenFrames());
    if (result != AVREC_OK) feed.putErrors.push_back(result);
    ++feed.puts;
    feed.values.push_back(value);
    // The maximum, because a block may rewrite earlier bytes: after 50 bytes at 100 the end is
    // 150, and 8 bytes at 20 leave it there. The sum is made in 64 bits so that two large DWORDs
    // cannot wrap.
    feed.end = std::max<std::uint64_t>(feed.end, std::uint64_t{value} + length);
}

// The camera's recording callback, as far as the recorder sees it.
void OnRecordData(BYTE* block, DWORD length, DWORD value) {
    Feed& feed = *g_feed;
    if (!feed.recorder || length == 0) return;
    // The exchange lets the first non-empty block of a recording, and no later one, start the
    // recorder, before that block is put.
    if (!feed.started.exchange(true)) feed.recorder->Record();
    // Posts the limit once per recording, and not before the recorder has counted a frame. The
    // flag is set ahead of the message, and the test's thread reads it to know that it can stop
    // lowering the memory.
    if (feed.memoryLimit && !feed.limitMet.load()) {
        MEMORYSTATUS status{};
        GlobalMemoryStatus(&status);
        if (status.dwAvailPhys < feed.memoryLimit && feed.recorder->GetFrameCount() > 0) {
            feed.limitMet = true;
            PostMessage(feed.window, kLimitMessage, static_cast<WPARAM>(AVREC_E_NOMEM), 0);
        }
    }
    // True when the block starts exactly where the furthest one ended: with the end at 500, a
    // block at 500 is appended, while one at 40 rewrites and one at 600 leaves a gap.
    const bool appended = value == feed.end;
    // The increment stands first so that blocks are counted whatever the other conditions say. The
    // fourth block is the earliest that can be picked, and 16 bytes or more means that its half is
    // never empty.
    const bool pick = ++feed.blocks > 3 && appended && length >= 16 && !feed.rearranged;
    switch (feed.arrangement) {
    case Arrangement::AsMade: Put(feed, block, length, value); break;
    // Swaps two neighbouring blocks. With 400 to 499 held and the next block at 500, the next goes
    // first and lies past the written end, then the held one fills the gap. If the next block
    // starts elsewhere, the held one goes first, so the driver's order stands and a later block
    // can be picked.
    case Arrangement::HeldBack:
        if (feed.held) {
            const auto held = std::move(*feed.held);
            // Emptied before the puts, so the next callback finds nothing held and may pick again
            // if this pair did not follow on.
            feed.held.reset();
            const bool follows = value == held.second + held.first.size();
            if (!follows) Put(feed, held.first.data(), static_cast<DWORD>(held.first.size()), held.second);
            Put(feed, block, length, value);
            if (follows) Put(feed, held.first.data(), static_cast<DWORD>(held.first.size()), held.second);
            feed.rearranged = follows;
        } else if (pick) {
            feed.held.emplace(std::vector<BYTE>(block, block + length), value);
            // The end moves on as if the block had been put, although the recorder has not seen it
            // yet.
            feed.end = std::uint64_t{value} + length;
        } else {
            Put(feed, block, length, value);
        }
        break;
    // For 100 bytes at 400, the first put writes 400 to 449; the second starts at 400 again,
    // inside what is written, and runs on to 499. The bytes put twice are the same, so the file's
    // contents do not change.
    case Arrangement::Overlapping:
        if (pick) {
            Put(feed, block, length / 2, value);
            feed.rearranged = true;
        }
        Put(feed, block, length, value);
        break;
    }
}

// A scene that depends on the frame number alone, so that its frames can be made again for the
// reference; it keeps the numbers the driver asked for at the recording's size (the preview
// draws it too, at its own).
class FrameScene : public phone::SceneSource {
public:
    FrameScene(LONG width, LONG height) : width_(width), height_(height) {}
    // The first argument is ignored, so the picture rests on the frame number and the view alone.
    // The method is const, which is why the list and its mutex are mutable.
    void Render(DWORD, DWORD frame, const phone::SceneView& view, std::vector<WORD>& pixels) const override {
        Draw(frame, view, pixels);
        // Drawing at another size leaves no trace in the list. A preview frame noted here would
        // put a frame into the reference that the recording does not have.
        if (view.width != width_ || view.height != height_) return;
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
    }
    // Static, so the reference can be drawn without a driver or a scene object. It must stay free
    // of clock and state: the same number has to give the same pixels in both files.
    static void Draw(DWORD frame, const phone::SceneView& view, std::vector<WORD>& pixels) {
        pixels.resize(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height));
        for (LONG y = 0; y < view.height; ++y) {
            for (LONG x = 0; x < view.width; ++x) {
                const auto r = static_cast<WORD>((x + 3 * frame) & 31);
                const auto g = static_cast<WORD>((y + 2 * frame) & 63);
                const auto b = static_cast<WORD>(((x ^ y) >> 2) & 31);
                // Packs five bits of red, six of green and five of blue. Frame 2 at x 10, y 5
                // gives r = 16, g = 9 and b = 15 >> 2 = 3, so the pixel is 32768 + 288 + 3 =
                // 33059.
                pixels[static_cast<std::size_t>(y * view.width + x)] = static_cast<WORD>(r << 11 | g << 5 | b);
            }
        }
    }
    std::vector<DWORD> frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    const LONG width_, height_;
    mutable std::mutex mutex_;
    mutable std::vector<DWORD> frames_;
};

// Turns ffprobe's fractions into a number: "30000/1001" gives about 29.97. Text without a slash or
// with a zero denominator, such as "0/0", gives 0, which fails a comparison with a real rate.
double Rate(const std::string& fraction) {
    const auto slash = fraction.find('/');
    if (slash == std::string::npos) return 0;
    const double den = std::atof(fraction.c_str() + slash + 1);
    return den == 0 ? 0 : std::atof(fraction.substr(0, slash).c_str()) / den;
}

// Decodes the whole file and throws the pictures and sound away, with ffmpeg reporting errors
// only. An empty result therefore means that the decoder had nothing to complain of.
std::string DecodeErrors(const std::filesystem::path& file) {
    return RunTool({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "null", "-"}, true).output;
}

// The header an AVI of these parameters and contents must start with, built from the layout.
class HeaderImage {
public:
    // The array type accepts a literal of four letters and its terminating zero, so a code of
    // another length does not compile. The zero is not written.
    void Code(const char (&code)[5]) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(code[i]));
    }
    void U32(std::uint32_t v) {
        // Shifts out the low byte first, so the image is little-endian whatever the host's own
        // byte order.
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U16(std::uint16_t v) {
        bytes_.push_back(static_cast<std::uint8_t>(v));
        bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Totals that IndexedChunks gathers and ExpectedHeader writes out. The lengths are those in the
// index, rounded up to four bytes, not the exact chunk lengths.
struct AviContents {
    std::uint32_t frames = 0;
    std::uint32_t largestVideo = 0;
    std::uint32_t largestAudio = 0;
    std::uint64_t audioBytes = 0;
    // Starts at 4 because a list's size includes its four-letter type, here "movi". Each chunk
    // then adds its padded length and 8 bytes of chunk header.
    std::uint32_t moviSize = 4;
};

// The fields are appended in file order, so moving a line moves every byte after it. With the
// sizes used here the header comes to 348 bytes with sound and 236 without.
std::vector<std::uint8_t> ExpectedHeader(const AVRecorderParams& p, const AviContents& c, std::size_t fileSize) {
    const bool audio = p.audioEnabled != 0;
    // Whole microseconds per frame, rounded down: 66666 at 15 fps and 33333 at 30. The frame rate
    // must not be zero.
    const std::uint32_t us = 1000000 / p.frameRate;
    const auto align = static_cast<std::uint16_t>(p.bitsPerSample / 8 * p.channels);
    HeaderImage h;
    h.Code("RIFF");
    // A RIFF size leaves out the code and the size field themselves, hence 8 less than the file.
    h.U32(static_cast<std::uint32_t>(fileSize - 8));
    h.Code("AVI ");
    h.Code("LIST");
    // 192 is 4 for "hdrl", 64 for the avih chunk and 124 for the video stream's list. Sound adds
    // its own list of 8 + 92 = 100 bytes. The JUNK chunk after the lists is not part of either
    // number.
    h.U32(audio ? 292 : 192);
    h.Code("hdrl");
    h.Code("avih");
    h.U32(56);
    for (const std::uint32_t v : {us, 2 * us, 0u, 0x10010u, c.frames, 0u, audio ? 2u : 1u,
                                  std::max(c.largestAudio, c.largestVideo), p.width, p.height, 0u, 0u, 0u, 0u}) {
        h.U32(v);
    }
    h.Code("LIST");
    // 4 for "strl", 8 + 56 for strh and 8 + 40 for strf. A field added to or taken from either
    // chunk changes this size and that of the list around it.
    h.U32(116);
    h.Code("strl");
    h.Code("strh");
    h.U32(56);
    h.Code("vids");
    h.Code("mjpg");
    h.U32(0);
    h.U16(0);
    h.U16(0);
    // The rate is stored as 1000000 over the frame time, so at 15 fps a reader sees 1000000 /
    // 66666, about 15.0002. The tolerance of 0.01 in CheckAvi allows for that rounding.
    for (const std::uint32_t v : {0u, us, 1000000u, 0u, c.frames, c.largestVideo, 10000u, 0u}) h.U32(v);
    for (const std::uint32_t v : {0u, 0u, p.width, p.height}) h.U16(static_cast<std::uint16_t>(v));
    h.Code("strf");
    h.U32(40);
    h.U32(40);
    h.U32(p.width);
    h.U32(p.height);
    h.U16(1);
    h.U16(24);
    h.Code("MJPG");
    h.U32(p.width * p.height * 3);
    h.Zeros(16);
    if (audio) {
        h.Code("LIST");
        h.U32(92);
        h.Code("strl");
        h.Code("strh");
        h.U32(56);
        h.Code("auds");
        h.U32(0);
        h.U32(0);
        h.U16(0);
        h.U16(0);
        // The stream's length counts sample blocks, not bytes: 16000 bytes of 16-bit mono have an
        // align of 2 and give 8000.
        for (const std::uint32_t v : {0u, 1u, std::uint32_t{p.sampleRate}, 0u, static_cast<std::uint32_t>(c.audioBytes / align),
                                      c.largestAudio, 10000u, std::uint32_t{align}}) {
            h.U32(v);
        }
        h.Zeros(8);
        h.Code("strf");
        h.U32(16);
        h.U16(1);
        h.U16(p.channels);
        h.U32(p.sampleRate);
        h.U32(std::uint32_t{align} * p.sampleRate);
        h.U16(align);
        h.U16(p.bitsPerSample);
        h.Code("JUNK");
        h.U32(16);
        h.Zeros(16);
    } else {
        h.Code("JUNK");
        h.U32(4);
        h.Zeros(4);
    }
    h.Code("LIST");
    h.U32(c.moviSize);
    h.Code("movi");
    return h.bytes();
}

class DriverRecordingTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        phone::DeviceSettings settings;
        settings.sensorDelayMs = 0;
        BootPhone(settings);
        const HMODULE module = LoadLibrary(CAMERA_DRIVER_DLL);
        ASSERT_NE(module, nullptr);
        const auto bind = [module](auto& entry, const WCHAR* name) {
            ASSERT_TRUE(BindProc(module, name, entry));
        };
        // Each name must be exported by the driver module with the signature of the member it is
        // bound to, since the calls go through these pointers.
        bind(init_, u"Camera_Init");
        bind(begin_, u"Camera_Begin");
        bind(end_, u"Camera_End");
        bind(setRecordParams_, u"Camera_SetRecordParams");
        DWORD error = 0;
        ASSERT_TRUE(init_(CAMERA_INDEX_MAIN, &error));
        // The camera's main storage serves most recordings; the card is there for the case that
        // takes it out in the middle of one.
        ASSERT_TRUE(device().files().InsertCard(kCard));
        feed_.window = window_;
        g_feed = &feed_;
    }
    void TearDown() override {
        // A failed ASSERT can leave a test with the driver still recording. The run has to end
        // while g_feed is set, because the callback uses it on the driver's thread.
        if (driver().recording()) end_();
        g_feed = nullptr;
        RecordingTest::TearDown();
    }

    phone::CameraDriver& driver() { return phone::CameraDriver::Of(device()); }

    // Camera_SetRecordParams and Camera_Begin in the video kind, the callback feeding `recorder`.
    void StartDriver(AVRecorder& recorder, DWORD flags, DWORD width, DWORD height, DWORD rate) {
        // Set before the run begins, as the first callback may come before begin_ returns. The
        // recorder must already have been opened and started by the caller.
        feed_.recorder = &recorder;
        RecordParam record = VideoRecord(flags, width, height, rate, frameSize_);
        ASSERT_TRUE(setRecordParams_(&record));

        CameraStartParam start = VideoStart(&OnRecordData);
        ASSERT_TRUE(begin_(&start));
        ASSERT_TRUE(driver().recording());
    }

    // QVGA motion JPEG without sound.
    AVRecorderParams SmallAvi() const {
        AVRecorderParams params = AviParams();
        params.width = 320;
        params.height = 240;
        params.audioEnabled = 0;
        return params;
    }

    PFN_Camera_Init init_ = nullptr;
    PFN_Camera_Begin begin_ = nullptr;
    PFN_Camera_End end_ = nullptr;
    PFN_Camera_SetRecordParams setRecordParams_ = nullptr;
    DWORD frameSize_ = 0;
    Feed feed_;
};

// The screen's preview area as the layer shows it through a surface of the key colour.
std::vector<WORD> PreviewArea(Device& device) {
    // Paints the area in the key colour first, because the preview layer shows where the surface
    // has that colour. Without the fill the result would hold whatever was drawn there before.
    const HDC dc = GetDC(nullptr);
    const HBRUSH key = CreateSolidBrush(kScreenKeyColor);
    const RECT all{0, 0, 480, 640};
    FillRect(dc, &all, key);
    DeleteObject(key);
    ReleaseDC(nullptr, dc);
    const std::vector<WORD> composed = device.screen().Compose();
    // 640 rows of 480 pixels, 307200 in all, taken from the top of the composed screen.
    return {composed.begin(), composed.begin() + 640 * 480};
}

// The preview goes on while the driver records, in every format, and ends with the run.
TEST_F(DriverRecordingTest, ThePreviewRunsOnWhileTheDriverRecords) {
    struct Case {
        const char* what;
        DWORD flags;
        std::uint16_t writerType;
        AVRecorderParams params;
    };
    const Case cases[] = {
        {"AVI", RECORD_FLAG_AVI | RECORD_FLAG_NO_SOUND, AVREC_WRITER_AVI, SmallAvi()},
        {"MP4", RECORD_FLAG_MP4 | RECORD_FLAG_NO_SOUND, AVREC_WRITER_STREAM, StreamParams()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        feed_.Reset();
        AVRecorder recorder;
        ASSERT_EQ(recorder.Open(c.writerType, 1), AVREC_OK);
        ASSERT_EQ(recorder.Start(u"\\My Documents\\clip", &c.params), AVREC_OK);
        StartDriver(recorder, c.flags, c.params.width, c.params.height, 15);
        // Gives the preview time to come up before it is looked at and its frames are counted.
        Sleep(100);
        EXPECT_TRUE(device().screen().HasPreview());
        const DWORD frames = driver().previewFrames();
        const std::vector<WORD> first = PreviewArea(device());
        Sleep(1000);
        // One frame fewer than a full second's worth is accepted, since the second need not begin
        // on a frame boundary.
        EXPECT_GE(driver().previewFrames() - frames, phone::CameraDriver::kPreviewFrameRate - 1);
        EXPECT_NE(PreviewArea(device()), first) << "the scene moves on the screen";
        // More than half of the pixels, 153600 of 307200, must not be black, so an empty layer
        // cannot pass for a picture.
        EXPECT_GT(std::count_if(first.begin(), first.end(), [](WORD p) { return p != 0; }), 480 * 640 / 2);
        ASSERT_TRUE(end_());
        EXPECT_FALSE(device().screen().HasPreview());
        // Cancelled, because this test is about the preview and both cases use the same path.
        EXPECT_EQ(recorder.Stop(AVREC_STOP_CANCEL), AVREC_OK);
        feed_.recorder = nullptr;
    }
}

// What a recording's window saw, and how it ended.
struct Outcome {
    int stop = 0;
    int errors = 0;
    int limits = 0;
    std::optional<WPARAM> limitParam;
    phone::RecordStats driver;
    std::uint32_t dropped = 0;
    std::size_t refused = 0;  // frames the recorder did not take
};

class AviRecordingTest : public DriverRecordingTest {
protected:
    // Records until `stopAt` ms or the first report to the window, with `during` called every
    // 100 ms; the driver ends first, then the recorder, as the camera ends a recording.
    Outcome Record(const WCHAR* path, const AVRecorderParams& params, DWORD stopAt, int stopMode,
                   const std::function<void(DWORD)>& during = nullptr) {
        Outcome out;
        AVRecorder recorder;
        // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
        // function that returns an Outcome.
        EXPECT_EQ(recorder.Open(AVREC_WRITER_AVI, 1), AVREC_OK);
        EXPECT_EQ(recorder.Start(path, &params), AVREC_OK);
        StartDriver(recorder, RECORD_FLAG_AVI | (params.audioEnabled ? RECORD_FLAG_SOUND : RECORD_FLAG_NO_SOUND),
                    params.width, params.height, params.frameRate);
        const DWORD begin = GetTickCount();
        for (bool reported = false; !reported;) {
            Sleep(100);
            const DWORD now = GetTickCount() - begin;
            if (during) during(now);
            MSG msg;
            // The two messages are used as the ends of the filter range, so kErrorMessage must not
            // be greater than kLimitMessage. The queue is drained before the loop ends, so several
            // reports found in one round are all counted.
            while (PeekMessage(&msg, window_, kErrorMessage, kLimitMessage, PM_REMOVE)) {
                if (msg.message == kErrorMessage) {
                    ++out.errors;
                } else if (msg.message == kLimitMessage) {
                    ++out.limits;
                    // The first report's parameter is kept. In the case of short memory it tells
                    // the callback's own message, with AVREC_E_NOMEM, from other limits.
                    if (!out.limitParam) out.limitParam = msg.wParam;
                }
                reported = true;
            }
            // Tested after the messages, so a report that arrives in the last round still counts.
            if (now >= stopAt) break;
        }
        // The driver stops handing over blocks before the recorder closes the file. The refused
        // blocks are counted below, when the driver's thread no longer adds to the list.
        EXPECT_TRUE(end_());
        out.driver = driver().recordStats();
        out.dropped = recorder.GetDroppedFrames();
        out.stop = recorder.Stop(stopMode);
        feed_.recorder = nullptr;
        out.refused = feed_.putErrors.size();
        return out;
    }
};

struct Chunk {
    std::string code;
    std::vector<std::uint8_t> data;
};

// The movi list's chunks through the index, each checked against the chunk in the file.
std::vector<Chunk> IndexedChunks(const std::vector<std::uint8_t>& avi, std::uint32_t headerLength, AviContents& c) {
    std::vector<Chunk> chunks;
    // Index offsets count from the "movi" code, which fills the first four bytes. The first chunk
    // therefore has offset 4 and lies at headerLength - 4 + 4, right behind the header.
    std::uint32_t offset = 4;
    for (const IndexEntry& entry : ReadIndex(avi)) {
        EXPECT_EQ(entry.offset, offset) << "chunks follow each other";
        EXPECT_EQ(entry.flags, CAviWriter::kIndexFlags);
        const std::size_t at = headerLength - 4 + entry.offset;
        // Checked before the chunk is read. The loop ends here because the totals and offsets
        // after a bad entry would mean nothing.
        if (at + 8 + entry.length > avi.size()) {
            ADD_FAILURE() << "an index entry past the end of the file";
            break;
        }
        EXPECT_EQ(std::string(avi.begin() + static_cast<std::ptrdiff_t>(at), avi.begin() + static_cast<std::ptrdiff_t>(at) + 4),
                  entry.code);
        const std::uint32_t length = Le32(avi, at + 4);
        // The chunk holds the exact length and the index the one padded to four bytes: 1001 in the
        // file goes with 1004 in the index.
        EXPECT_EQ((length + 3) / 4 * 4, entry.length);
        chunks.push_back({entry.code, std::vector<std::uint8_t>(avi.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                                                avi.begin() + static_cast<std::ptrdiff_t>(at + 8 + length))});
        // Whatever is not a "00dc" video chunk is taken to be sound.
        if (entry.code == "00dc") {
            ++c.frames;
            c.largestVideo = std::max(c.largestVideo, entry.length);
        } else {
            c.largestAudio = std::max(c.largestAudio, entry.length);
            c.audioBytes += entry.length;
        }
        offset += entry.length + 8;
        c.moviSize += entry.length + 8;
    }
    return chunks;
}

// Everything a kept AVI of these parameters must show to independent readers.
void CheckAvi(const std::filesystem::path& file, const AVRecorderParams& params, std::uint32_t minFrames,
              std::uint32_t maxFrames) {
    const std::vector<std::uint8_t> avi = ReadHostFile(file);
    const std::uint32_t headerLength = params.audioEnabled ? CAviWriter::kAudioHeaderLength : CAviWriter::kVideoHeaderLength;
    ASSERT_GT(avi.size(), headerLength);
    // Must be filled by IndexedChunks before the expected header is built, as the frame count,
    // largest chunks and list size come from it.
    AviContents contents;
    const std::vector<Chunk> chunks = IndexedChunks(avi, headerLength, contents);
    const std::vector<std::uint8_t> expected = ExpectedHeader(params, contents, avi.size());
    ASSERT_EQ(expected.size(), headerLength);
    for (std::size_t i = 0; i < headerLength; ++i) {
        ASSERT_EQ(avi[i], expected[i]) << "header byte " << i;
    }
    // The header's last 4 bytes are already in moviSize, hence the minus 4; 8 bytes of index
    // header and 16 per entry follow. With a 348-byte header and padded chunks of 1004 and 800,
    // moviSize is 1824 and the file 344 + 1824 + 8 + 32 = 2208 bytes.
    EXPECT_EQ(avi.size(), headerLength - 4 + contents.moviSize + 8 + 16 * chunks.size()) << "the index ends the file";
    EXPECT_GE(contents.frames, minFrames);
    EXPECT_LE(contents.frames, maxFrames);

    const auto video = Probe(file, "v:0");
    EXPECT_EQ(video.at("codec_name"), "mjpeg");
    EXPECT_EQ(video.at("width"), std::to_string(params.width));
    EXPECT_EQ(video.at("height"), std::to_string(params.height));
    EXPECT_NEAR(Rate(video.at("r_frame_rate")), params.frameRate, 0.01);
    EXPECT_EQ(video.at("nb_read_frames"), std::to_string(contents.frames));
    EXPECT_EQ(DecodeErrors(file), "");
    // Frame times as a reader sees them.
    const ToolRun packets = RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts",
                                     "-of", "csv=p=0", file.string()});
    std::istringstream lines(packets.output);
    // Below any first time, so a recording may begin at 0. Equal times pass; a step back fails.
    long previous = -1;
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        const long pts = std::atol(line.c_str());
        EXPECT_GE(pts, previous) << "frame times never go back";
        previous = pts;
    }
    EXPECT_EQ(count, contents.frames);

    for (const Chunk& chunk : chunks) {
        if (chunk.code != "00dc") continue;
        ASSERT_EQ(JpegSize(chunk.data.data(), chunk.data.size()),
                  std::make_pair(static_cast<int>(params.width), static_cast<int>(params.height)));
    }
    if (!params.audioEnabled) {
        EXPECT_TRUE(Probe(file, "a:0").empty());
        return;
    }
    const auto sound = Probe(file, "a:0");
    EXPECT_EQ(sound.at("codec_name"), "pcm_s16le");
    EXPECT_EQ(sound.at("sample_rate"), "8000");
    EXPECT_EQ(sound.at("channels"), "1");
    // The decoded sound is the counter tone the input made, its first 200 ms silenced.
    const std::string pcm = RunTool({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a:0", "-f", "s16le", "-"}).output;
    // No byte may be lost or added between the chunks and the decoded sound. The samples are
    // indexed by position below, so the length has to be right first.
    ASSERT_EQ(pcm.size(), contents.audioBytes);
    std::vector<std::int16_t> samples(pcm.size() / 2);
    std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
    // 200 ms at 8000 samples a second is 1600. The check also keeps the range below inside the
    // vector.
    ASSERT_GT(samples.size(), 1600u);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.begin() + 1600, [](std::int16_t s) { return s == 0; }));
    std::size_t wrong = 0;
    for (std::size_t i = 1600; i < samples.size(); ++i) {
        // Sample i must hold i, wrapped to 16 bits: sample 40000 reads -25536. A buffer lost or
        // written twice shifts the sound after it, so it shows up as a large count of wrong
        // samples.
        if (samples[i] != static_cast<std::int16_t>(i & 0xFFFF)) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << "sample 1600 reads " << samples[1600];
}

TEST_F(AviRecordingTest, RecordingsFromTheDriverReadBackWhole) {
    struct Case {
        const char* what;
        DWORD rate;
        bool sound;
        std::uint16_t limitType;
        std::uint32_t limitValue;
        DWORD lowMemoryAt;  // ms; 0: never
        DWORD stopAt;
        int stopMode;
        int result;
        std::uint32_t minFrames, maxFrames;  // 0, 0: no file
    };
    // The frame ranges sit around rate times length: 10 s at 15 fps is 150 frames, so 148 to 152
    // pass. Limited recordings have a later stopAt of 20 s, so the limit's report should end them
    // first.
    const Case cases[] = {
        {"10 s of VGA at 15 fps with 8 kHz sound", 15, true, AVREC_LIMIT_NONE, 0, 0, 10000, AVREC_STOP, AVREC_OK, 148, 152},
        {"30 fps", 30, true, AVREC_LIMIT_NONE, 0, 0, 10000, AVREC_STOP, AVREC_OK, 296, 302},
        {"video only", 15, false, AVREC_LIMIT_NONE, 0, 0, 5000, AVREC_STOP, AVREC_OK, 73, 77},
        // 3.25 s of frames, none at or past the limit.
        {"time-limited", 15, true, AVREC_LIMIT_TIME, 3000, 0, 20000, AVREC_STOP, AVREC_LIMIT_REACHED, 45, 49},
        {"size-limited", 15, true, AVREC_LIMIT_SIZE, 2000000, 0, 20000, AVREC_STOP, AVREC_LIMIT_REACHED, 10, 150},
        {"cancelled", 15, true, AVREC_LIMIT_NONE, 0, 0, 3000, AVREC_STOP_CANCEL, AVREC_OK, 0, 0},
        // The camera's memory watch ends it; the recorder finishes the file as for a stop.
        {"memory running short", 15, true, AVREC_LIMIT_NONE, 0, 4000, 20000, AVREC_STOP, AVREC_OK, 58, 66},
    };
    const WCHAR* path = u"\\My Documents\\clip.avi";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AVRecorderParams params = AviParams();
        params.frameRate = c.rate;
        params.audioEnabled = c.sound;
        params.limitType = c.limitType;
        params.limitValue = c.limitValue;
        MEMORYSTATUS memory{};
        GlobalMemoryStatus(&memory);
        const DWORD total = memory.dwTotalPhys;
        const DWORD free = memory.dwAvailPhys;
        // 12 MB as the watch's threshold; the phone's free memory is later lowered to 8 MB, which
        // lies below it. Zero turns the watch off.
        feed_.Reset(Arrangement::AsMade, c.lowMemoryAt ? 12u << 20 : 0);
        // If memory were short from the start, the limit would be posted at once and not at the
        // chosen time.
        ASSERT_GT(free, feed_.memoryLimit);
        const Outcome out = Record(path, params, c.stopAt, c.stopMode, [&](DWORD now) {
            if (c.lowMemoryAt && now >= c.lowMemoryAt && !feed_.limitMet.load()) {
                device().kernel().SetPhysicalMemory(total, 8u << 20);
            }
        });
        // Put back before the next case, which reads the free memory again and needs it above the
        // threshold.
        if (c.lowMemoryAt) device().kernel().SetPhysicalMemory(total, free);
        EXPECT_EQ(out.stop, c.result);
        EXPECT_EQ(out.errors, 0);
        EXPECT_EQ(out.refused, 0u);
        // A limit message must come in the limited and short-memory cases and must not come in the
        // others.
        EXPECT_EQ(out.limits > 0, c.result == AVREC_LIMIT_REACHED || c.lowMemoryAt != 0);
        if (c.lowMemoryAt) {
            EXPECT_EQ(out.limitParam, static_cast<WPARAM>(AVREC_E_NOMEM));
        }
        // The first callback starts the recorder without holding the driver's thread.
        EXPECT_EQ(out.driver.droppedFrames, 0u);
        // For AVI the values are frame times; two equal ones count as sorted.
        EXPECT_TRUE(std::is_sorted(feed_.values.begin(), feed_.values.end())) << "the driver's frame times";
        if (c.maxFrames == 0) {
            // A cancelled recording must leave no file, so there is nothing to read back or
            // delete.
            EXPECT_EQ(GetFileAttributes(path), INVALID_FILE_ATTRIBUTES);
            continue;
        }
        CheckAvi(Host(path), params, c.minFrames, c.maxFrames);
        if (c.limitType == AVREC_LIMIT_SIZE) {
            const auto size = std::filesystem::file_size(Host(path));
            EXPECT_LT(size, c.limitValue);
            // The limit of 2000000 must be used reasonably well: more than 1500000 bytes, so
            // stopping far too early fails too.
            EXPECT_GT(size, c.limitValue * 3 / 4);
        }
        EXPECT_TRUE(DeleteFile(path));
    }
}


TEST_F(AviRecordingTest, AFullOrRemovedCardEndsWithTheErrorAndNeverASuccess) {
    struct Case {
        const char* what;
        const WCHAR* path;
        void (*fault)(Device&);
    };
    const Case cases[] = {
        {"main storage full", u"\\My Documents\\clip.avi",
         [](Device& d) {
             StorageFaults full;
             full.full = true;
             d.files().SetFaults(u"\\", full);
         }},
        {"card taken out", u"\\Storage Card\\clip.avi", [](Device& d) { d.files().EjectCard(kCard); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        feed_.Reset();
        AVRecorderParams params = AviParams();
        bool faulted = false;
        const Outcome out = Record(c.path, params, 20000, AVREC_STOP, [&](DWORD now) {
            // The callback runs every 100 ms; the exchange makes the fault happen once, at the
            // first call from 3 s on.
            if (now >= 3000 && !std::exchange(faulted, true)) c.fault(device());
        });
        device().files().ClearFaults();
        // The card goes back in, so its file can be looked at.
        if (device().files().Cards().empty()) {
            // True for the ejected card only; the main-storage case still has its card in.
            ASSERT_TRUE(device().files().InsertCard(kCard));
        }
        // The recording was ended with an ordinary AVREC_STOP, so the write error has to come from
        // the recorder itself.
        EXPECT_EQ(out.stop, AVREC_E_WRITE);
        EXPECT_GE(out.errors, 1);
        EXPECT_EQ(out.limits, 0);
        // What is left, unfinished, is read as far as it was written.
        ASSERT_NE(GetFileAttributes(c.path), INVALID_FILE_ATTRIBUTES);
        const std::filesystem::path file = Host(c.path);
        const auto video = Probe(file, "v:0");
        ASSERT_TRUE(video.count("nb_read_frames")) << RunTool({"ffprobe", "-v", "error", file.string()}, true).output;
        // About 45 frames are made in the 3 s before the fault; 30 leaves room for those that had
        // not reached the file.
        EXPECT_GE(std::atoi(video.at("nb_read_frames").c_str()), 30);
        EXPECT_EQ(DecodeErrors(file), "");
        EXPECT_TRUE(DeleteFile(c.path));
    }
}


TEST_F(DriverRecordingTest, StreamRecordingsEqualLibavformatsOwnFileOfTheSameMuxing) {
    struct Case {
        const char* what;
        DWORD flags;
        DWORD width, height;
        std::uint16_t writerType, subtype;
        phone::StreamContainer container;
        bool sound;
        Arrangement arrangement;
        const char* extension;
    };
    const Case cases[] = {
        {"MP4 with sound", RECORD_FLAG_MP4 | RECORD_FLAG_SOUND, 320, 240, AVREC_WRITER_STREAM, 1,
         phone::StreamContainer::Mp4, true, Arrangement::AsMade, "mp4"},
        {"3GP", RECORD_FLAG_3GP | RECORD_FLAG_SOUND, 176, 144, AVREC_WRITER_STREAM_3GP, 1,
         phone::StreamContainer::ThreeGp, true, Arrangement::AsMade, "3gp"},
        {"3G2", RECORD_FLAG_MP4 | RECORD_FLAG_SOUND_3G2, 176, 144, AVREC_WRITER_STREAM, 3,
         phone::StreamContainer::ThreeG2, true, Arrangement::AsMade, "3g2"},
        {"a block past the end", RECORD_FLAG_MP4 | RECORD_FLAG_NO_SOUND, 176, 144, AVREC_WRITER_STREAM, 1,
         phone::StreamContainer::Mp4, false, Arrangement::HeldBack, "mp4"},
        {"a block over the end", RECORD_FLAG_MP4 | RECORD_FLAG_NO_SOUND, 176, 144, AVREC_WRITER_STREAM, 1,
         phone::StreamContainer::Mp4, false, Arrangement::Overlapping, "mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Widens the extension letter by letter and takes exactly three, so each case's extension
        // must have that length.
        const std::u16string path = u"\\My Documents\\clip." + std::u16string(c.extension, c.extension + 3);
        auto scene = std::make_shared<FrameScene>(static_cast<LONG>(c.width), static_cast<LONG>(c.height));
        // A new scene for each case starts with an empty frame list. It has to be in place before
        // StartDriver, or the first frames would come from another scene.
        driver().SetScene(scene);
        feed_.Reset(c.arrangement);

        AVRecorder recorder;
        ASSERT_EQ(recorder.Open(c.writerType, c.subtype), AVREC_OK);
        AVRecorderParams params = StreamParams();
        params.width = c.width;
        params.height = c.height;
        ASSERT_EQ(recorder.Start(path.c_str(), &params), AVREC_OK);
        EXPECT_EQ(recorder.GetWrittenFrames(), 0u);
        StartDriver(recorder, c.flags, c.width, c.height, 15);
        Sleep(2000);
        ASSERT_TRUE(end_());
        EXPECT_EQ(recorder.Stop(AVREC_STOP), AVREC_OK);
        feed_.recorder = nullptr;
        EXPECT_TRUE(feed_.putErrors.empty());
        // The counter stands at 0 until the first put and at 3 right after it.
        EXPECT_EQ(feed_.writtenAroundFirst, std::make_pair(0u, 3u));
        EXPECT_EQ(recorder.GetPostedBatches(WM_AVREC_STREAM_BATCH), feed_.puts) << "one batch a block";
        EXPECT_EQ(recorder.GetPostedBatches(WM_AVREC_VIDEO_BATCH) + recorder.GetPostedBatches(WM_AVREC_AUDIO_BATCH), 0u);
        if (c.arrangement != Arrangement::AsMade) {
            EXPECT_TRUE(feed_.rearranged) << "the driver's blocks gave no chance to";
        }
        if (c.arrangement == Arrangement::HeldBack) {
            // Shows that the writer really met the block beyond the end, and did not just happen
            // to produce the right file.
            EXPECT_NE(DebugText().find("past the end"), std::string::npos);
        }

        // The same frames muxed by libavformat straight into a file.
        const std::filesystem::path reference = folder() / (std::string("reference.") + c.extension);
        {
            // These must match what the driver muxes with. A different bit rate, size or sound
            // setting would give a different file even from the same frames.
            phone::StreamMuxer::Settings settings;
            settings.container = c.container;
            settings.width = static_cast<int>(c.width);
            settings.height = static_cast<int>(c.height);
            settings.frameRate = 15;
            settings.bitRate = 384000;
            settings.sound = c.sound;
            phone::StreamMuxer muxer(settings, reference.string());
            phone::SceneView view;
            view.sensorWidth = view.width = static_cast<LONG>(c.width);
            view.sensorHeight = view.height = static_cast<LONG>(c.height);
            view.crop = RECT{0, 0, view.width, view.height};
            std::vector<WORD> pixels;
            const std::vector<DWORD> frames = scene->frames();
            ASSERT_GE(frames.size(), 25u);
            // Uses the numbers the driver asked for, not a count from zero, so a number it skipped
            // is skipped here too and the times agree.
            for (const DWORD frame : frames) {
                FrameScene::Draw(frame, view, pixels);
                muxer.AddFrame(pixels, frame);
            }
            // Completes the reference before it is read back below; the block also ends the
            // muxer's life by then.
            muxer.Finish();
        }
        const std::filesystem::path file = Host(path.c_str());
        const std::vector<std::uint8_t> recorded = ReadHostFile(file);
        const std::vector<std::uint8_t> expected = ReadHostFile(reference);
        // Without this, two empty files would compare as equal.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(recorded.size(), expected.size());
        EXPECT_TRUE(recorded == expected) << "the recording differs from libavformat's file";
        EXPECT_EQ(recorder.writer()->GetFileSize(), recorded.size()) << "the writer's end is the file's";
        EXPECT_EQ(DecodeErrors(file), "");
        EXPECT_EQ(Probe(file, "v:0").at("nb_read_frames"), std::to_string(scene->frames().size()));
        EXPECT_EQ(Probe(file, "a:0").empty(), !c.sound);
        EXPECT_TRUE(DeleteFile(path.c_str()));
    }
}

}  // namespace
}  // namespace ce::test
