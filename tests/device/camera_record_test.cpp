// The driver's recording runs: after Camera_SetRecordParams and Camera_Begin in the video kind
// the recording callback gets motion-JPEG frames (AVI) or the container's blocks with their
// offsets (MP4, 3GP, 3G2) on a driver thread at the record's rate on the phone's clock, until
// Camera_End; the event callback gets what a test raises; a test's faults drop, delay and slow
// the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "device/camera_driver/camera_driver.h"
#include "device/camera_driver/mjpeg_frame.h"
#include "device/exports/camera_driver_api.h"
#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "tests/device/driver_run_fixture.h"
#include "tests/support/command_run.h"
#include "tests/support/device_fixture.h"

namespace {

struct Delivery {
    std::vector<ce::BYTE> data;
    ce::DWORD value;
    ce::DWORD tick;
    ce::DWORD thread;
};

// What the driver's callbacks were given; the callbacks are plain functions.
struct Received {
    std::mutex mutex;
    std::vector<Delivery> blocks;
    std::vector<std::pair<ce::DWORD, ce::DWORD>> events;
    std::vector<ce::DWORD> eventThreads;
};
Received* g_received = nullptr;

void OnRecordData(ce::BYTE* block, ce::DWORD length, ce::DWORD value) {
    std::lock_guard lock(g_received->mutex);
    g_received->blocks.push_back({{block, block + length}, value, ce::GetTickCount(), ce::GetCurrentThreadId()});
}

void OnRecordEvent(ce::DWORD type, ce::DWORD value) {
    std::lock_guard lock(g_received->mutex);
    g_received->events.emplace_back(type, value);
    g_received->eventThreads.push_back(ce::GetCurrentThreadId());
}

std::string RunCommand(const std::string& command) { return ce::test::RunCommandLine(command).output; }

// ffprobe's key=value lines of each stream, by codec type ("video", "audio").
std::map<std::string, std::map<std::string, std::string>> ProbeStreams(const std::filesystem::path& file) {
    const std::string out = RunCommand("ffprobe -v error -count_frames -show_entries "
                                "stream=codec_type,codec_name,width,height,nb_read_frames,sample_rate "
                                "-of default=noprint_wrappers=0 '" + file.string() + "' 2>&1");
    std::map<std::string, std::map<std::string, std::string>> streams;
    std::map<std::string, std::string> current;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line == "[/STREAM]") {
            streams[current["codec_type"]] = current;
            current.clear();
        } else if (const auto eq = line.find('='); eq != std::string::npos) {
            current[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return streams;
}

class CameraRecordTest : public DriverRunTest {
protected:
    void SetUp() override {
        DriverRunTest::SetUp();
        g_received = &received;
        driver().SetRecordEventCallback(&OnRecordEvent);
    }
    void TearDown() override {
        if (driver().recording()) end();
        DriverRunTest::TearDown();
        g_received = nullptr;
    }

    // Sets the record and starts the video run; the blocks are in `received`.
    void StartRecording(ce::DWORD flags, ce::DWORD width, ce::DWORD height, ce::DWORD rate) {
        RecordParam record = VideoRecord(flags, width, height, rate, frameSize);
        setRecordParams(&record);
        ASSERT_NE(record.pLastFrame, nullptr);

        CameraStartParam start = VideoStart(&OnRecordData);
        ASSERT_TRUE(begin(&start));
        ASSERT_TRUE(driver().recording());
    }

    std::vector<Delivery> Blocks() {
        std::lock_guard lock(received.mutex);
        return received.blocks;
    }

    // The blocks written at their offsets, as a stream recording lays them into its file.
    std::filesystem::path WriteAtOffsets(const std::vector<Delivery>& blocks, const std::string& name) {
        const std::filesystem::path file = folder() / name;
        std::fstream out(file, std::ios::binary | std::ios::out | std::ios::trunc);
        out.close();
        out.open(file, std::ios::binary | std::ios::in | std::ios::out);
        for (const Delivery& block : blocks) {
            out.seekp(block.value);
            out.write(reinterpret_cast<const char*>(block.data.data()), static_cast<std::streamsize>(block.data.size()));
        }
        return file;
    }

    phone::CameraDriver& driver() { return phone::CameraDriver::Of(device()); }

    Received received;
    ce::DWORD frameSize = 0;
};

TEST_F(CameraRecordTest, AviFramesAreMotionJpegOfTheRecordSizeAtTheRate) {
    StartRecording(RECORD_FLAG_AVI | RECORD_FLAG_SOUND, 320, 240, 15);
    ce::Sleep(1000);
    ASSERT_TRUE(end());
    const std::vector<Delivery> frames = Blocks();
    // Slots 0 to 15 lie within the second, the last on its very end.
    ASSERT_GE(frames.size(), 15u);
    ASSERT_LE(frames.size(), 16u);
    EXPECT_EQ(driver().recordStats().frames, frames.size());
    EXPECT_EQ(driver().recordStats().droppedFrames, 0u);

    tjhandle decoder = tjInitDecompress();
    std::vector<unsigned char> rgb(320 * 240 * 3);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Delivery& frame = frames[i];
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_NE(frame.thread, ce::GetCurrentThreadId());
        ASSERT_GE(frame.data.size(), sizeof phone::MjpegFrameEncoder::kAvi1Header);
        EXPECT_TRUE(std::equal(std::begin(phone::MjpegFrameEncoder::kAvi1Header),
                               std::end(phone::MjpegFrameEncoder::kAvi1Header), frame.data.begin()));
        EXPECT_EQ(frame.value, i * 1000 / 15) << "the value is the frame's time in ms";
        int width = 0, height = 0, subsampling = 0, colourspace = 0;
        ASSERT_EQ(tjDecompressHeader3(decoder, frame.data.data(), frame.data.size(), &width, &height, &subsampling,
                                      &colourspace), 0);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 240);
        EXPECT_EQ(tjDecompress2(decoder, frame.data.data(), frame.data.size(), rgb.data(), 320, 0, 240, TJPF_RGB, 0), 0)
            << tjGetErrorStr2(decoder);
    }
    tjDestroy(decoder);
    EXPECT_NE(frames.front().data, frames.back().data) << "the scene moves";

    const std::size_t count = frames.size();
    ce::Sleep(1000);
    EXPECT_EQ(Blocks().size(), count) << "nothing comes after Camera_End";
    EXPECT_FALSE(driver().recording());
}

struct StreamCase {
    const char* name;
    ce::DWORD flags;
    ce::DWORD width, height;
    const char* videoCodec;
    bool sound;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name << " " << c.width << "x" << c.height; }

class CameraStreamRecordTest : public CameraRecordTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(CameraStreamRecordTest, BlocksAtTheirOffsetsMakeAFileFfprobeReads) {
    const StreamCase& c = GetParam();
    StartRecording(c.flags, c.width, c.height, 15);
    ce::Sleep(2000);
    const std::size_t beforeEnd = Blocks().size();
    ASSERT_TRUE(end());
    const std::vector<Delivery> blocks = Blocks();
    EXPECT_GT(blocks.size(), beforeEnd) << "the trailer comes with Camera_End";
    const phone::RecordStats stats = driver().recordStats();
    EXPECT_EQ(stats.callbacks, blocks.size());
    EXPECT_GE(stats.frames, 30u);

    std::uint64_t appended = 0;
    bool inPlace = false;
    for (const Delivery& block : blocks) {
        EXPECT_NE(block.thread, ce::GetCurrentThreadId());
        ASSERT_FALSE(block.data.empty());
        ASSERT_LE(block.data.size(), 153600u) << "a block fits the recorder's stream batch";
        if (block.value < appended) {
            inPlace = true;
        } else {
            EXPECT_EQ(block.value, appended) << "an appended block follows the data before it";
            appended = block.value + block.data.size();
        }
    }
    EXPECT_TRUE(inPlace) << "the muxer patches its header in place";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blocks.front().data.data()) + 4, 4), "ftyp");

    const std::filesystem::path file = WriteAtOffsets(blocks, std::string("clip.") + c.name);
    EXPECT_EQ(std::filesystem::file_size(file), appended);
    auto streams = ProbeStreams(file);
    ASSERT_TRUE(streams.count("video")) << RunCommand("ffprobe -v error '" + file.string() + "' 2>&1");
    EXPECT_EQ(streams["video"]["codec_name"], c.videoCodec);
    EXPECT_EQ(streams["video"]["width"], std::to_string(c.width));
    EXPECT_EQ(streams["video"]["height"], std::to_string(c.height));
    EXPECT_EQ(streams["video"]["nb_read_frames"], std::to_string(stats.frames));
    EXPECT_EQ(streams.count("audio"), c.sound ? 1u : 0u);
    if (c.sound) {
        EXPECT_EQ(streams["audio"]["codec_name"], "aac");
        EXPECT_EQ(streams["audio"]["sample_rate"], "8000");
    }
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + file.string() + "' -f null - 2>&1"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CameraStreamRecordTest,
    ::testing::Values(StreamCase{"mp4", RECORD_FLAG_MP4 | RECORD_FLAG_SOUND, 320, 240, "mpeg4", true},
                      StreamCase{"mp4", RECORD_FLAG_MP4 | RECORD_FLAG_NO_SOUND, 640, 480, "mpeg4", false},
                      StreamCase{"3gp", RECORD_FLAG_3GP | RECORD_FLAG_SOUND, 176, 144, "h263", true},
                      StreamCase{"3gp", RECORD_FLAG_3GP | RECORD_FLAG_SOUND, 320, 240, "mpeg4", true},
                      StreamCase{"3g2", RECORD_FLAG_MP4 | RECORD_FLAG_SOUND_3G2, 176, 144, "mpeg4", true}),
    [](const ::testing::TestParamInfo<StreamCase>& info) {
        return std::string(info.param.name) + "_" + std::to_string(info.param.width) + "x" +
               std::to_string(info.param.height) + (info.param.sound ? "_sound" : "_silent");
    });

TEST_F(CameraRecordTest, SizeLimitEventComesOnTheRecordingThread) {
    EXPECT_FALSE(driver().RaiseRecordEvent(CAMERA_RECORD_EVENT_LIMIT, CAMERA_RECORD_EVENT_SIZE_LIMIT))
        << "no recording, no event";
    StartRecording(RECORD_FLAG_AVI | RECORD_FLAG_SOUND, 160, 120, 15);
    ce::Sleep(200);
    EXPECT_TRUE(driver().RaiseRecordEvent(CAMERA_RECORD_EVENT_LIMIT, CAMERA_RECORD_EVENT_SIZE_LIMIT));
    ce::Sleep(10);
    ASSERT_TRUE(end());
    std::lock_guard lock(received.mutex);
    ASSERT_EQ(received.events.size(), 1u);
    EXPECT_EQ(received.events[0], std::make_pair(CAMERA_RECORD_EVENT_LIMIT, CAMERA_RECORD_EVENT_SIZE_LIMIT));
    ASSERT_FALSE(received.blocks.empty());
    EXPECT_EQ(received.eventThreads[0], received.blocks[0].thread);
}

TEST_F(CameraRecordTest, DroppedFramesLeaveGapsInTheFrameTimes) {
    driver().recordFaults().framesToDrop = 3;
    StartRecording(RECORD_FLAG_AVI | RECORD_FLAG_SOUND, 160, 120, 10);
    ce::Sleep(950);
    ASSERT_TRUE(end());
    std::vector<ce::DWORD> times;
    for (const Delivery& frame : Blocks()) times.push_back(frame.value);
    EXPECT_EQ(times, (std::vector<ce::DWORD>{300, 400, 500, 600, 700, 800, 900}));
    EXPECT_EQ(driver().recordStats().droppedFrames, 3u);
}

TEST_F(CameraRecordTest, LateFrameComesLateAndTheSlotsItMissedAreDropped) {
    StartRecording(RECORD_FLAG_AVI | RECORD_FLAG_SOUND, 160, 120, 10);
    ce::Sleep(150);
    driver().recordFaults().lateFrameMs = 250;
    ce::Sleep(800);
    ASSERT_TRUE(end());
    const std::vector<Delivery> frames = Blocks();
    std::vector<ce::DWORD> times;
    for (const Delivery& frame : frames) times.push_back(frame.value);
    // Slot 200 comes at 450; slots 300 and 400 went by meanwhile.
    EXPECT_EQ(times, (std::vector<ce::DWORD>{0, 100, 200, 500, 600, 700, 800, 900}));
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[2].tick - frames[0].tick, 450u);
    EXPECT_EQ(driver().recordStats().droppedFrames, 2u);
}

TEST_F(CameraRecordTest, SlowCallbackHoldsTheDriverThreadAndCostsFrames) {
    driver().recordFaults().callbackDelayMs = 150;
    StartRecording(RECORD_FLAG_AVI | RECORD_FLAG_SOUND, 160, 120, 10);
    ce::Sleep(950);
    ASSERT_TRUE(end());
    std::vector<ce::DWORD> times;
    for (const Delivery& frame : Blocks()) times.push_back(frame.value);
    // Each frame holds the thread 150 ms: the next free slot is two on.
    EXPECT_EQ(times, (std::vector<ce::DWORD>{0, 200, 400, 600, 800}));
    EXPECT_EQ(driver().recordStats().droppedFrames, 5u);
}

TEST_F(CameraRecordTest, EachRecordingStartsItsStreamAfresh) {
    StartRecording(RECORD_FLAG_MP4 | RECORD_FLAG_NO_SOUND, 176, 144, 15);
    ce::Sleep(300);
    ASSERT_TRUE(end());
    const std::size_t first = Blocks().size();
    StartRecording(RECORD_FLAG_MP4 | RECORD_FLAG_NO_SOUND, 176, 144, 15);
    ce::Sleep(300);
    ASSERT_TRUE(end());
    const std::vector<Delivery> blocks = Blocks();
    ASSERT_GT(blocks.size(), first);
    EXPECT_EQ(blocks[first].value, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blocks[first].data.data()) + 4, 4), "ftyp");
}

TEST_F(CameraRecordTest, VideoRunWithoutRecordParametersOrWithAnOddSize) {
    CameraStartParam start{};
    start.byStartMode = CAMERA_START_VIDEO;
    start.nSourceWidth = 640;
    start.nSourceHeight = 480;
    start.nCropRight = 639;
    start.nCropBottom = 479;
    start.pfnCallback = ToCameraCallback(&OnRecordData);
    start.byDriverKind = CAMERA_KIND_VIDEO;
    ASSERT_TRUE(begin(&start));
    EXPECT_FALSE(driver().recording());
    ce::Sleep(200);
    EXPECT_TRUE(Blocks().empty());
    ASSERT_TRUE(end());

    RecordParam record{};
    record.dwSize = RECORD_PARAM_SIZE;
    record.dwFlags = RECORD_FLAG_MP4 | RECORD_FLAG_NO_SOUND;
    record.dwWidth = 175;
    record.dwHeight = 144;
    record.dwFrameRate = 15;
    record.dwMagic = RECORD_PARAM_MAGIC;
    frameSize = 240 / 2 * 320 * 3;
    record.pdwFrameSize = &frameSize;
    ASSERT_TRUE(setRecordParams(&record));
    EXPECT_FALSE(begin(&start)) << "a stream the codec cannot make does not start";
    EXPECT_EQ(driver().state(), phone::CameraDriver::State::Initialised);
}

}  // namespace
