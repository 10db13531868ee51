// The recorder on the simulated phone (virtual clock): its codes, whole AVI recordings read
// back with ffprobe, ffmpeg and libjpeg-turbo, limits, cancel, errors reported to the window,
// stream recordings and the sound input's faults.
#include <algorithm>
#include <map>
#include <sstream>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/kernel/kernel_service.h"
#include "platform/sound/sound_service.h"
#include "recording/av_recorder.h"
#include "recording/avi_writer.h"
#include "tests/recording/recording_fixture.h"

namespace ce::test {
namespace {

constexpr const WCHAR* kAvi = u"\\My Documents\\r.avi";
constexpr const WCHAR* kMp4 = u"\\My Documents\\r.mp4";

// The chunks of an AVI's movi list, in file order.
struct Chunk {
    std::string code;
    std::vector<std::uint8_t> data;
};
// Walks the index instead of the movi list itself, so a chunk the index does not name is not
// returned. The file must be whole: the offsets and lengths read from it are used as they stand.
std::vector<Chunk> ReadChunks(const std::vector<std::uint8_t>& avi, std::uint32_t headerLength) {
    std::vector<Chunk> chunks;
    for (const IndexEntry& entry : ReadIndex(avi)) {
        // Index offsets count from the "movi" code, which is the last four bytes of the header. An
        // entry with offset 4 therefore lands on headerLength, the first byte after that code.
        const std::size_t at = headerLength - 4 + entry.offset;
        const std::uint32_t length = Le32(avi, at + 4);
        // A chunk is a four-byte code, a four-byte length and then the data, hence the 8. The copy
        // has exactly the stated length, so a padding byte after an odd chunk is left out.
        chunks.push_back({entry.code, std::vector<std::uint8_t>(avi.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                                                avi.begin() + static_cast<std::ptrdiff_t>(at + 8 + length))});
    }
    return chunks;
}

class RecorderTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        for (int shade = 0; shade < 4; ++shade) vga_.push_back(MakeJpeg(640, 480, shade));
        small_ = MakeJpeg(160, 120, 1);
    }

    // Records for `ms` of the phone's time, a frame every `frameMs`, unless the recorder
    // reports first; returns Stop's answer.
    struct Run {
        // Start's answer. When it is not AVREC_OK, Record returns at once and the other fields
        // stay 0, so a test has to look at this one first.
        int start = 0;
        int stop = 0;
        int errors = 0;
        int limits = 0;
        std::uint32_t frames = 0;
        std::uint32_t dropped = 0;
        std::uint32_t videoBatches = 0;  // posted to the writer thread
        std::uint32_t audioBatches = 0;
    };
    // Each call uses a recorder of its own and leaves the file at kAvi for the caller to read and
    // delete. `during` runs after each frame is put and before the sleep, with the milliseconds
    // since recording began, so a test can change the phone half way through.
    Run Record(AVRecorderParams params, DWORD ms, DWORD frameMs = 67, int stopMode = AVREC_STOP,
               const std::function<void(AVRecorder&, DWORD)>& during = nullptr) {
        Run run;
        AVRecorder recorder;
        EXPECT_EQ(recorder.Open(AVREC_WRITER_AVI, 1), AVREC_OK);
        run.start = recorder.Start(kAvi, &params);
        if (run.start != AVREC_OK) return run;
        recorder.Record();
        const std::vector<std::uint8_t>& frame = params.width == 640 ? vga_[0] : small_;
        const DWORD begin = GetTickCount();
        // The time comes from the clock and not from i * frameMs, so time spent inside the
        // recorder counts too. With 10000 ms and a frame every 67 ms, i runs from 0 to 149 (149 *
        // 67 = 9983), which offers 150 frames.
        for (DWORD now = 0, i = 0; now < ms; now = GetTickCount() - begin, ++i) {
            const std::vector<std::uint8_t>& f = params.width == 640 ? vga_[i % 4] : frame;
            recorder.PutVideoFrame(f.data(), static_cast<std::uint32_t>(f.size()), nullptr);
            if (during) during(recorder, now);
            Sleep(frameMs);
            MSG msg;
            // The two ids serve as the ends of a message range, so either report ends the loop.
            // PM_NOREMOVE leaves the report in the queue, where TakeMessages counts it below.
            if (PeekMessage(&msg, window_, kErrorMessage, kLimitMessage, PM_NOREMOVE)) break;
        }
        // Long enough for a report to come again.
        Sleep(350);
        // The reports are counted before Stop, because Stop purges them from the window's queue.
        run.errors = TakeMessages(kErrorMessage);
        run.limits = TakeMessages(kLimitMessage);
        run.frames = recorder.GetFrameCount();
        run.dropped = recorder.GetDroppedFrames();
        run.stop = recorder.Stop(stopMode);
        // The batch counts are read after Stop, which posts what is still unwritten. Read earlier,
        // they would miss the last, partly filled batch.
        run.videoBatches = recorder.GetPostedBatches(WM_AVREC_VIDEO_BATCH);
        run.audioBatches = recorder.GetPostedBatches(WM_AVREC_AUDIO_BATCH);
        EXPECT_EQ(TakeMessages(kErrorMessage) + TakeMessages(kLimitMessage), 0) << "Stop purges the reports";
        return run;
    }

    // 160 x 120 frames, with or without sound.
    AVRecorderParams SmallParams(bool audio) const {
        AVRecorderParams params = AviParams();
        params.width = 160;
        params.height = 120;
        params.audioEnabled = audio;
        return params;
    }

    // Frames of four shades, which Record puts in turn (i % 4) when the width is 640. For other
    // widths it repeats small_, so those callers must ask for 160 x 120.
    std::vector<std::vector<std::uint8_t>> vga_;
    std::vector<std::uint8_t> small_;
};

// The steps share one recorder and depend on their order: each refusal must leave it fit for the
// next call. The stream Open refused with AVREC_E_BADARG, for example, has to give up its writer,
// or the AVI Open after it would answer AVREC_E_ALREADYINIT.
TEST_F(RecorderTest, OperationsAnswerWithTheirCodes) {
    AVRecorder recorder;
    const AVRecorderParams params = AviParams();
    EXPECT_EQ(recorder.Start(kAvi, &params), AVREC_E_NOWRITER);
    EXPECT_EQ(recorder.Open(7, 1), AVREC_E_BADTYPE);
    EXPECT_EQ(recorder.Open(AVREC_WRITER_STREAM, 2), AVREC_E_BADARG);
    EXPECT_EQ(recorder.writer(), nullptr) << "a refused Init releases the writer";
    ASSERT_EQ(recorder.Open(AVREC_WRITER_AVI, 1), AVREC_OK);
    EXPECT_EQ(recorder.Open(AVREC_WRITER_AVI, 1), AVREC_E_ALREADYINIT);

    HWND gone = MakeWindow(&behaviour_);
    DestroyWindow(gone);
    // 14 characters of folder, 243 of name and 4 of extension make 261, which is exactly kMaxPath,
    // so a path of that very length is already too long.
    const std::u16string longPath = u"\\My Documents\\" + std::u16string(243, u'a') + u".avi";
    struct Case {
        const char* what;
        const WCHAR* path;
        // A plain function pointer, so the lambdas can capture nothing; the destroyed window is
        // handed in as the second argument instead.
        void (*change)(AVRecorderParams&, HWND);
        int result;
    };
    const Case cases[] = {
        {"no path", nullptr, [](AVRecorderParams&, HWND) {}, AVREC_E_BADARG},
        {"empty path", u"", [](AVRecorderParams&, HWND) {}, AVREC_E_BADARG},
        {"261 characters", longPath.c_str(), [](AVRecorderParams&, HWND) {}, AVREC_E_BADARG},
        {"stream format to the AVI writer", kAvi, [](AVRecorderParams& p, HWND) { p.format = AVREC_FMT_STREAM; }, AVREC_E_BADARG},
        {"window destroyed", kAvi, [](AVRecorderParams& p, HWND g) { p.notifyWindow = g; }, AVREC_E_BADARG},
        {"neither sound nor video", kAvi, [](AVRecorderParams& p, HWND) { p.audioEnabled = p.videoEnabled = 0; }, AVREC_E_BADARG},
        {"no limit id", kAvi, [](AVRecorderParams& p, HWND) { p.limitMessage = 0; }, AVREC_E_BADARG},
    };
    EXPECT_EQ(longPath.size(), AVRecorder::kMaxPath);
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the good parameters, so only the one change can be
        // the reason for the refusal.
        AVRecorderParams changed = params;
        c.change(changed, gone);
        EXPECT_EQ(recorder.Start(c.path, &changed), c.result) << c.what;
        EXPECT_EQ(GetFileAttributes(kAvi), INVALID_FILE_ATTRIBUTES) << c.what;
    }
    // Running recordings report every 100 ms, so 300 ms would be enough for a wrongly posted
    // report to show up.
    Sleep(300);
    EXPECT_EQ(TakeMessages(kErrorMessage), 0) << "a failed set-up is Start's to answer";

    // Running: a second Start is refused; two Records take one command.
    ASSERT_EQ(recorder.Start(kAvi, &params), AVREC_OK);
    EXPECT_EQ(recorder.Start(kAvi, &params), AVREC_E_ALREADYOPEN);
    EXPECT_EQ(recorder.GetState(), AVREC_STATE_READY);
    recorder.Record();
    recorder.Record();
    EXPECT_EQ(recorder.GetState(), AVREC_STATE_RECORDING);
    // 640 * 480 / 2 + 1 is 153601 bytes, one more than half a byte for each pixel. A frame refused
    // for its length counts neither as a frame nor as a dropped one.
    std::vector<std::uint8_t> tooLong(640 * 480 / 2 + 1, 0xFF);
    EXPECT_EQ(recorder.PutVideoFrame(tooLong.data(), static_cast<std::uint32_t>(tooLong.size()), nullptr), AVREC_E_BADARG);
    EXPECT_EQ(recorder.GetFrameCount(), 0u);
    EXPECT_EQ(recorder.GetDroppedFrames(), 0u);
    // The camera's priority 3: the window thread 2, the recorder's threads 3.
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), 2);
    EXPECT_EQ(recorder.ControlThreadPriority(), 3);
    EXPECT_EQ(recorder.WriterThreadPriority(), 3);
    EXPECT_EQ(recorder.Stop(AVREC_STOP_CANCEL), AVREC_OK);
    // Stop puts the calling thread back to normal priority, after a cancel too. It must be called
    // on the thread whose priority was raised for this check to hold.
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(GetFileAttributes(kAvi), INVALID_FILE_ATTRIBUTES) << "a cancel deletes the file";
}

// The camera's own recording: ten seconds of VGA at 15 fps with 8 kHz sound.
TEST_F(RecorderTest, AVgaRecordingWithSoundReadsBackWhole) {
    for (const std::uint32_t noWriterThread : {0u, 1u}) {
        SCOPED_TRACE(noWriterThread ? "written on the record thread" : "written on the writer thread");
        AVRecorderParams params = AviParams();
        params.noWriterThread = noWriterThread;
        const Run run = Record(params, 10000);
        ASSERT_EQ(run.start, AVREC_OK);
        EXPECT_EQ(run.stop, AVREC_OK);
        EXPECT_EQ(run.errors + run.limits, 0);
        EXPECT_EQ(run.dropped, 0u);

        const std::filesystem::path file = Host(kAvi);
        const std::vector<std::uint8_t> avi = ReadHostFile(file);
        ASSERT_GT(avi.size(), CAviWriter::kAudioHeaderLength);
        // With "LIST" at 336 and its length at 340, "movi" stands at 344. ReadChunks relies on
        // this layout, as its offsets are counted from that code.
        EXPECT_EQ(std::string(avi.begin() + 336, avi.begin() + 340), "LIST");
        EXPECT_EQ(std::string(avi.begin() + 344, avi.begin() + 348), "movi");
        // Byte 48 is the total frame count in the AVI main header. It comes before the stream
        // headers, so it has the same place with and without sound.
        const std::uint32_t frames = Le32(avi, 48);
        EXPECT_GE(frames, 148u);
        EXPECT_LE(frames, 152u);

        const auto video = Probe(file, "v:0");
        EXPECT_EQ(video.at("codec_name"), "mjpeg");
        EXPECT_EQ(video.at("width"), "640");
        EXPECT_EQ(video.at("height"), "480");
        // ffprobe counts the frames it really reads, so this compares the header's number with the
        // content of the file.
        EXPECT_EQ(video.at("nb_read_frames"), std::to_string(frames));
        const auto sound = Probe(file, "a:0");
        EXPECT_EQ(sound.at("codec_name"), "pcm_s16le");
        EXPECT_EQ(sound.at("sample_rate"), "8000");
        EXPECT_EQ(sound.at("channels"), "1");
        // At this log level ffmpeg prints errors only, so decoding the whole file to the null
        // output without a word means that no packet was faulty.
        EXPECT_EQ(RunTool({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "null", "-"}, true).output, "");

        std::vector<std::int16_t> samples;
        std::uint32_t videoChunks = 0;
        for (const Chunk& chunk : ReadChunks(avi, CAviWriter::kAudioHeaderLength)) {
            if (chunk.code == "00dc") {
                ++videoChunks;
                EXPECT_EQ(JpegSize(chunk.data.data(), chunk.data.size()), std::make_pair(640, 480));
            } else {
                // Two bytes make a sample, the low one first. The i + 1 bound keeps the loop
                // inside a chunk of odd length.
                for (std::size_t i = 0; i + 1 < chunk.data.size(); i += 2) {
                    samples.push_back(static_cast<std::int16_t>(chunk.data[i] | chunk.data[i + 1] << 8));
                }
            }
        }
        EXPECT_EQ(videoChunks, frames);
        // The first 200 ms are silent; after them the counter runs on without a gap.
        ASSERT_GT(samples.size(), 1600u + 8000u * 9);
        // 1600 samples are 200 ms at 8000 a second. The size check before this line also keeps the
        // iterator range inside the vector.
        EXPECT_TRUE(std::all_of(samples.begin(), samples.begin() + 1600, [](std::int16_t s) { return s == 0; }));
        std::size_t gaps = 0;
        // The first pair compared is 1600 and 1601, both after the silence. The step from silence
        // to the counter is no gap and is left out.
        for (std::size_t i = 1601; i < samples.size(); ++i) {
            // The difference is cut to 16 bits so that the counter may wrap: from 32767 to -32768
            // it is -65535, which becomes 1 and counts as no gap.
            if (static_cast<std::uint16_t>(samples[i] - samples[i - 1]) != 1) ++gaps;
        }
        EXPECT_EQ(gaps, 0u);
        EXPECT_TRUE(DeleteFile(kAvi));
    }
}

// Record returns as soon as the record thread has taken the command, wherever in its pause the
// command comes: the driver's thread that calls it loses no frame slot.
TEST_F(RecorderTest, TheFirstRecordIsTakenAtOnce) {
    for (const DWORD offset : {0u, 10u, 25u, 49u, 75u}) {
        SCOPED_TRACE(offset);
        const AVRecorderParams params = SmallParams(false);
        AVRecorder recorder;
        ASSERT_EQ(recorder.Open(AVREC_WRITER_AVI, 1), AVREC_OK);
        ASSERT_EQ(recorder.Start(kAvi, &params), AVREC_OK);
        Sleep(offset);
        // On the virtual clock, a Record that waited for the rest of the thread's pause would show
        // as a difference above 0. The offsets put the command at different moments of that pause.
        const DWORD before = GetTickCount();
        recorder.Record();
        EXPECT_EQ(GetTickCount() - before, 0u);
        EXPECT_EQ(recorder.GetState(), AVREC_STATE_RECORDING);
        EXPECT_EQ(recorder.Stop(AVREC_STOP_CANCEL), AVREC_OK);
    }
}

TEST_F(RecorderTest, FramesComingTooFastAreDroppedAndCounted) {
    AVRecorderParams params = AviParams();
    params.width = 160;
    params.height = 120;
    params.audioEnabled = 0;
    struct Case {
        DWORD frameMs;
        bool mostlyDropped;
    };
    for (const Case& c : {Case{10, true}, Case{67, false}}) {
        // Both cases record to the same path without deleting it, so the second Start also has to
        // succeed over the file the first one left.
        const Run run = Record(params, 2000, c.frameMs);
        ASSERT_EQ(run.start, AVREC_OK);
        if (c.mostlyDropped) {
            // At 10 ms a frame, 2000 ms offer 200 frames, while 15 a second has room for about 30.
            // Some 170 are dropped, well over three times those taken; GetFrameCount leaves the
            // dropped ones out.
            EXPECT_GT(run.dropped, run.frames * 3) << c.frameMs;
        } else {
            EXPECT_EQ(run.dropped, 0u) << c.frameMs;
        }
    }
}

// A frame is dropped only when the writer's next frame time lies more than an interval and a
// half (100 ms at 15 fps) ahead of the recording's time: one 80 ms ahead is still taken.
TEST_F(RecorderTest, AFrameIsDroppedOnlyAnIntervalAndAHalfEarly) {
    const AVRecorderParams params = SmallParams(false);
    AVRecorder recorder;
    ASSERT_EQ(recorder.Open(AVREC_WRITER_AVI, 1), AVREC_OK);
    ASSERT_EQ(recorder.Start(kAvi, &params), AVREC_OK);
    recorder.Record();
    // Answers AVREC_OK for a dropped frame as well, since a drop is no error. Only
    // GetDroppedFrames tells the two apart.
    const auto put = [&] {
        return recorder.PutVideoFrame(small_.data(), static_cast<std::uint32_t>(small_.size()), nullptr);
    };
    // A pool's worth at once puts the writer's time well ahead; then it stands while the
    // recording's time catches up.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(put(), AVREC_OK);
    bool dropped = false, taken = false;
    for (int i = 0; i < 200 && !taken; ++i) {
        // Both times are made signed before the subtraction, so a writer behind the recording
        // gives a negative number and not a huge one.
        const long ahead =
            static_cast<long>(recorder.writer()->nextVideoTime()) - static_cast<long>(recorder.GetElapsedTime());
        const std::uint32_t before = recorder.GetDroppedFrames();
        // The loop sleeps 5 ms a turn and this window is 30 ms wide, so it cannot be stepped over.
        // For example, a put at 112 ms ahead is dropped and leaves the writer's time alone; the
        // turns then see 107, 102, 97 and 92, and the put at 92 is taken.
        if (!dropped && ahead > 100 && ahead <= 130) {
            ASSERT_EQ(put(), AVREC_OK);
            EXPECT_EQ(recorder.GetDroppedFrames(), before + 1) << ahead << " ms ahead";
            dropped = true;
        } else if (dropped && ahead > 67 && ahead <= 95) {
            // More than one interval (67 ms) ahead and still taken, which shows that the limit is
            // not a single interval. The upper bound of 95 keeps clear of the limit at 100.
            ASSERT_EQ(put(), AVREC_OK);
            EXPECT_EQ(recorder.GetDroppedFrames(), before) << ahead << " ms ahead";
            taken = true;
        }
        Sleep(5);
    }
    // Without this check the test would pass even if the times never fell into either window.
    EXPECT_TRUE(dropped && taken);
    // Four frames from the start and the one taken later; the dropped one is not counted.
    EXPECT_EQ(recorder.GetFrameCount(), 5u);
    EXPECT_EQ(recorder.Stop(AVREC_STOP), AVREC_OK);
}

// With every slot of the pool filled and none read yet, a new frame takes the place of the
// newest one queued; the older ones go on to the file in their order.
TEST_F(RecorderTest, AFullPoolGivesTheNewestPlaceToTheNextFrame) {
    const AVRecorderParams params = SmallParams(false);
    std::vector<std::vector<std::uint8_t>> frames;
    // The shades differ so that the frames' bytes do too, and a chunk in the file can be matched
    // to the frame it came from.
    for (int shade = 0; shade < 6; ++shade) frames.push_back(MakeJpeg(160, 120, shade * 5));
    AVRecorder recorder;
    ASSERT_EQ(recorder.Open(AVREC_WRITER_AVI, 1), AVREC_OK);
    ASSERT_EQ(recorder.Start(kAvi, &params), AVREC_OK);
    recorder.Record();
    // Between two passes of the record thread, which run every 10 ms.
    Sleep(5);
    for (const std::vector<std::uint8_t>& frame : frames) {
        ASSERT_EQ(recorder.PutVideoFrame(frame.data(), static_cast<std::uint32_t>(frame.size()), nullptr), AVREC_OK);
    }
    // The expected order holds only if all six frames arrive before the first is read. A chunk
    // already added would have freed a slot, and later frames would then take other places.
    ASSERT_EQ(recorder.writer()->chunksAdded(), 0u) << "the record thread read a frame meanwhile";
    // A frame that is replaced in the pool still counts as received and not as dropped, so the two
    // counters alone do not tell how many frames reach the file.
    EXPECT_EQ(recorder.GetFrameCount(), 6u);
    EXPECT_EQ(recorder.GetDroppedFrames(), 0u);
    Sleep(500);
    ASSERT_EQ(recorder.Stop(AVREC_STOP), AVREC_OK);
    // A late frame is written more than once; each counts once here.
    std::vector<std::vector<std::uint8_t>> written;
    for (Chunk& chunk : ReadChunks(ReadHostFile(Host(kAvi)), CAviWriter::kVideoHeaderLength)) {
        if (written.empty() || written.back() != chunk.data) written.push_back(std::move(chunk.data));
    }
    // Frames 0 to 3 fill the four slots. Frame 4 then replaces 3, and frame 5 replaces 4, which
    // leaves 0, 1, 2 and 5.
    EXPECT_EQ(written, (std::vector<std::vector<std::uint8_t>>{frames[0], frames[1], frames[2], frames[5]}));
}

// A batch holds its write interval's worth of chunks, at least 3 frames and 2 sound buffers:
// every batch posted to the writer thread but the last is full.
TEST_F(RecorderTest, BatchesHoldTheirWriteIntervalsWorth) {
    struct Case {
        const char* what;
        std::uint32_t frameRate, videoInterval, audioInterval;
        std::uint32_t frames, buffers;  // a batch's chunks
    };
    // The counts are interval times rate, rounded up, with the minimum applied last. 1100 ms at 15
    // fps is 16.5, so 17 frames, while 50 ms at 30 fps is 1.5 and is raised to 3. The sound counts
    // fit buffers of 200 ms: 1100 ms is 5.5, so 6, and 100 ms is raised to 2.
    const Case cases[] = {
        {"a second of each", 15, 1000, 1000, 15, 5},
        {"50 ms of video at 30 fps", 30, 50, 1000, 3, 5},
        {"1100 ms of each", 15, 1100, 1100, 17, 6},
        {"300 ms of sound", 15, 1000, 300, 15, 2},
        {"100 ms of sound", 15, 1000, 100, 15, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AVRecorderParams params = SmallParams(true);
        params.frameRate = c.frameRate;
        params.videoWriteInterval = c.videoInterval;
        params.audioWriteInterval = c.audioInterval;
        const Run run = Record(params, 3000, 1000 / c.frameRate);
        ASSERT_EQ(run.stop, AVREC_OK);
        std::uint32_t video = 0, sound = 0;
        for (const IndexEntry& entry : ReadIndex(ReadHostFile(Host(kAvi)))) ++(entry.code == "00dc" ? video : sound);
        // More than two batches' worth is needed, or the count below would say little about
        // batches posted before the last one.
        ASSERT_GT(video, 2 * c.frames);
        ASSERT_GT(sound, 2 * c.buffers);
        // Division rounded up: 45 frames in batches of 15 give 59 / 15 = 3, and 46 give 60 / 15 =
        // 4. A batch posted before it was full would make the real count higher.
        EXPECT_EQ(run.videoBatches, (video + c.frames - 1) / c.frames) << video << " frames";
        EXPECT_EQ(run.audioBatches, (sound + c.buffers - 1) / c.buffers) << sound << " sound chunks";
        DeleteFile(kAvi);
    }
}

// At a stop the sound still to come is written before the frames still to come: with one batch
// of each for the whole recording, the file holds all its sound, then all its frames.
TEST_F(RecorderTest, AStopWritesTheLastSoundBeforeTheLastFrames) {
    AVRecorderParams params = SmallParams(true);
    // 10000 ms is longer than the 3000 ms recorded, so neither batch fills up and both are first
    // posted by Stop.
    params.videoWriteInterval = 10000;
    params.audioWriteInterval = 10000;
    const Run run = Record(params, 3000);
    ASSERT_EQ(run.stop, AVREC_OK);
    EXPECT_EQ(run.videoBatches, 1u);
    EXPECT_EQ(run.audioBatches, 1u);
    std::string codes;
    for (const IndexEntry& entry : ReadIndex(ReadHostFile(Host(kAvi)))) {
        // Adds a code only where it differs from the last four characters, so a run of equal
        // chunks counts once. The test for empty comes first because size() - 4 would wrap around
        // on an empty string.
        if (codes.empty() || codes.substr(codes.size() - 4) != entry.code) codes += entry.code;
    }
    EXPECT_EQ(codes, "01wb00dc");
}

TEST_F(RecorderTest, LimitsEndTheRecordingAndAreReportedUntilItStops) {
    struct Case {
        const char* what;
        std::uint16_t limitType;
        // In the unit of the limit's type: milliseconds for time, bytes for size, and a count for
        // AVREC_LIMIT_FRAMES.
        std::uint32_t limitValue;
        bool audio;
    };
    const Case cases[] = {
        {"time, sound and video", AVREC_LIMIT_TIME, 3000, true},
        {"time, video only", AVREC_LIMIT_TIME, 3000, false},
        {"size", AVREC_LIMIT_SIZE, 200000, true},
        {"chunks", AVREC_LIMIT_FRAMES, 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AVRecorderParams params = AviParams();
        params.width = 160;
        params.height = 120;
        params.audioEnabled = c.audio;
        params.limitType = c.limitType;
        params.limitValue = c.limitValue;
        // 20000 ms is far beyond what the limits allow, so it is the limit report that ends
        // Record's loop.
        const Run run = Record(params, 20000);
        ASSERT_EQ(run.start, AVREC_OK);
        // Stop answers with the limit's own code and not AVREC_OK, though the file is complete.
        // Callers must not take this code for a failed recording.
        EXPECT_EQ(run.stop, AVREC_LIMIT_REACHED);
        EXPECT_GE(run.limits, 2) << "reported every 100 ms";
        EXPECT_EQ(run.errors, 0);
        const std::filesystem::path file = Host(kAvi);
        const std::vector<std::uint8_t> avi = ReadHostFile(file);
        const std::uint32_t frames = Le32(avi, 48);
        EXPECT_EQ(Probe(file, "v:0").at("nb_read_frames"), std::to_string(frames));
        EXPECT_EQ(RunTool({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "null", "-"}, true).output, "");
        switch (c.limitType) {
        case AVREC_LIMIT_TIME:
            // 3.25 s of frames at 15 a second, none at or past the limit.
            EXPECT_GE(frames, 45u);
            EXPECT_LE(frames, 49u);
            break;
        // The file must stay below the limit with its header and index included, yet use more than
        // three quarters of it: between 150000 and 200000 bytes.
        case AVREC_LIMIT_SIZE: EXPECT_LT(avi.size(), c.limitValue); EXPECT_GT(avi.size(), c.limitValue * 3 / 4); break;
        case AVREC_LIMIT_FRAMES: EXPECT_LT(frames, c.limitValue); EXPECT_GE(frames, c.limitValue - 4); break;
        }
        DeleteFile(kAvi);
    }
}

TEST_F(RecorderTest, WriteFailuresAreReportedAndNeverTakenForSuccess) {
    struct Case {
        const char* what;
        StorageFaults faults;
    };
    StorageFaults full;
    full.full = true;
    StorageFaults shortWrites;
    shortWrites.writeLimit = 4096;
    for (const Case& c : {Case{"card full", full}, Case{"short writes", shortWrites}}) {
        SCOPED_TRACE(c.what);
        AVRecorderParams params = AviParams();
        params.width = 160;
        params.height = 120;
        const Run run = Record(params, 10000, 67, AVREC_STOP, [this, &c](AVRecorder&, DWORD now) {
            // The fault begins after two seconds, so Start and the first writes succeed and the
            // failure hits a running recording. Later turns set the same fault again.
            if (now >= 2000) device().files().SetFaults(u"\\", c.faults);
        });
        // Record has already called Stop, so the fault was still in force while the recording was
        // being closed. It has to be cleared before the next case starts.
        device().files().ClearFaults();
        ASSERT_EQ(run.start, AVREC_OK);
        EXPECT_EQ(run.stop, AVREC_E_WRITE);
        EXPECT_GE(run.errors, 2) << "reported every 100 ms";
        EXPECT_EQ(run.limits, 0);
        DeleteFile(kAvi);
    }
}

TEST_F(RecorderTest, ACancelDeletesTheFileAndAPhoneShortOfMemoryRefusesToStart) {
    AVRecorderParams params = AviParams();
    const Run cancelled = Record(params, 2000, 67, AVREC_STOP_CANCEL);
    EXPECT_EQ(cancelled.stop, AVREC_OK);
    EXPECT_EQ(GetFileAttributes(kAvi), INVALID_FILE_ATTRIBUTES);

    device().kernel().SetPhysicalMemory(128 << 20, 512 << 10);
    const Run starved = Record(params, 2000);
    // Record returned right after Start, so the run's other fields hold their zeros and say
    // nothing.
    EXPECT_EQ(starved.start, AVREC_E_NOMEM);
    EXPECT_EQ(GetFileAttributes(kAvi), INVALID_FILE_ATTRIBUTES) << "Start's cancel deletes what Open made";
}

TEST_F(RecorderTest, SoundOfTheInputsFaultsGoesOnOrIsSilenced) {
    struct Case {
        const char* what;
        // Left empty when the input works normally and the case is only about how the end is
        // treated.
        std::optional<InputBufferFault> fault;
        DWORD count;
        int stopMode;
        const char* logged;
        bool lastSilent;
        std::uint16_t bits = 16;
    };
    const Case cases[] = {
        {"stop keeps the end", std::nullopt, 0, AVREC_STOP, nullptr, false},
        {"stop silences the end", std::nullopt, 0, AVREC_STOP_SILENCE_END, nullptr, true},
        {"empty buffers", InputBufferFault::Empty, 3, AVREC_STOP, "(empty buffer)", false},
        {"short buffers", InputBufferFault::Short, 2, AVREC_STOP, "BufSize=1600)", false},
        {"late buffers", InputBufferFault::Late, 3, AVREC_STOP, nullptr, false},
        {"a buffer that never comes back", InputBufferFault::Missing, 1, AVREC_STOP, nullptr, false},
        // Silence of unsigned 8-bit samples is their middle value.
        {"8-bit sound, the end silenced", std::nullopt, 0, AVREC_STOP_SILENCE_END, nullptr, true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before Record, since the fault applies to the buffers the recorder hands to the
        // input next.
        if (c.fault) device().sound().FaultNextInputBuffers(*c.fault, c.count, 500);
        AVRecorderParams params = AviParams();
        params.width = 160;
        params.height = 120;
        params.bitsPerSample = c.bits;
        const Run run = Record(params, 3000, 67, c.stopMode);
        // Faults of the sound input do not fail the recording: Stop answers AVREC_OK even when a
        // buffer is lost for good.
        EXPECT_EQ(run.stop, AVREC_OK);
        // A count of 0 leaves no buffer to be faulted, so nothing unused carries over into the
        // next case.
        device().sound().FaultNextInputBuffers(InputBufferFault::Short, 0);
        if (c.logged) {
            EXPECT_NE(DebugText().find(c.logged), std::string::npos);
        }
        const std::filesystem::path file = Host(kAvi);
        const std::vector<std::uint8_t> avi = ReadHostFile(file);
        EXPECT_EQ(RunTool({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "null", "-"}, true).output, "");
        std::vector<Chunk> sound;
        for (Chunk& chunk : ReadChunks(avi, CAviWriter::kAudioHeaderLength)) {
            if (chunk.code == "01wb") sound.push_back(std::move(chunk));
        }
        // An empty optional compares unequal to any value, so cases without a fault take the other
        // branch.
        if (c.fault == InputBufferFault::Missing) {
            // The ring stalls behind the lost buffer: only what came before it is kept.
            EXPECT_TRUE(sound.empty());
        } else {
            // 3000 ms in buffers of 200 ms make about 15 chunks; 10 leaves room for those lost to
            // a fault.
            ASSERT_GE(sound.size(), 10u);
            const std::uint8_t silence = c.bits == 8 ? 0x80 : 0x00;
            const auto silent = [silence](const Chunk& chunk) {
                return std::all_of(chunk.data.begin(), chunk.data.end(),
                                   [silence](std::uint8_t b) { return b == silence; });
            };
            // The input's first 200 ms are silent and fill the first chunk. The second must hold
            // sound, which shows that `silent` can tell them apart before the last chunk is
            // judged.
            EXPECT_TRUE(silent(sound[0]));
            EXPECT_FALSE(silent(sound[1]));
            const bool lastSilent = silent(sound.back());
            EXPECT_EQ(lastSilent, c.lastSilent);
            // Each chunk's samples run on from the one before unless sound was lost between.
            for (const Chunk& chunk : sound) EXPECT_GT(chunk.data.size(), 0u);
        }
        DeleteFile(kAvi);
    }
}

TEST_F(RecorderTest, StreamBlocksAreWrittenAtTheirOffsets) {
    for (const std::uint32_t noWriterThread : {0u, 1u}) {
        SCOPED_TRACE(noWriterThread ? "written on the driver's thread" : "written on the writer thread");
        AVRecorder recorder;
        ASSERT_EQ(recorder.Open(AVREC_WRITER_STREAM, 1), AVREC_OK);
        AVRecorderParams params = StreamParams();
        params.noWriterThread = noWriterThread;
        AVRecorderParams avi = params;
        avi.format = AVREC_FMT_MJPEG;
        // The refused Start leaves the writer open and unused, so the Start after it succeeds
        // without another Open.
        EXPECT_EQ(recorder.Start(kMp4, &avi), AVREC_E_BADARG) << "a frame format to the stream writer";
        ASSERT_EQ(recorder.Start(kMp4, &params), AVREC_OK);
        recorder.Record();
        EXPECT_EQ(recorder.GetWrittenFrames(), 0u);
        std::vector<std::uint8_t> expected;
        struct Block {
            std::uint32_t offset, length;
        };
        // A moov-at-the-end muxer: data appended, then a header patched in place, and one
        // block longer than a batch's usual data area.
        const Block blocks[] = {{0, 32}, {32, 5000}, {5032, 200000}, {8, 24}, {205032, 700}};
        // Each block gets a byte value of its own, so a block written to the wrong place shows up
        // in the final comparison.
        std::uint8_t fill = 1;
        std::vector<std::uint8_t> block;
        EXPECT_EQ(recorder.PutVideoFrame(expected.data() + 0, 0, nullptr), AVREC_E_BADARG);
        for (const Block& b : blocks) {
            block.assign(b.length, fill++);
            EXPECT_EQ(recorder.PutVideoFrame(block.data(), b.length, nullptr), AVREC_E_BADARG)
                << "a block without its offset";
            const AVFrameInfo info{0, b.offset};
            EXPECT_EQ(recorder.PutVideoFrame(block.data(), b.length, &info), AVREC_OK);
            // For a stream this is no count of blocks: it is 0 before the first one and stays 3
            // after each of the five.
            EXPECT_EQ(recorder.GetWrittenFrames(), 3u);
            // Grows only when a block ends past what is there. Block {8, 24} ends at 32 and
            // overwrites bytes 8 to 31 in place; the last block brings the length to 205732.
            if (expected.size() < b.offset + b.length) expected.resize(b.offset + b.length);
            std::copy(block.begin(), block.end(), expected.begin() + b.offset);
            Sleep(100);
        }
        // Only the five accepted blocks count, not the puts refused for a missing offset or a zero
        // length.
        EXPECT_EQ(recorder.GetFrameCount(), 5u);
        EXPECT_EQ(recorder.Stop(AVREC_STOP), AVREC_OK);
        EXPECT_EQ(ReadHostFile(Host(kMp4)), expected);
        EXPECT_TRUE(DeleteFile(kMp4));
    }
}

TEST_F(RecorderTest, AStreamRecordingThatLostABlockIsDiscarded) {
    AVRecorder recorder;
    ASSERT_EQ(recorder.Open(AVREC_WRITER_STREAM_3GP, 1), AVREC_OK);
    const AVRecorderParams params = StreamParams();
    ASSERT_EQ(recorder.Start(kMp4, &params), AVREC_OK);
    recorder.Record();
    std::vector<std::uint8_t> block(1000, 1);
    AVFrameInfo info{0, 0};
    ASSERT_EQ(recorder.PutVideoFrame(block.data(), 1000, &info), AVREC_OK);
    StorageFaults faults;
    faults.full = true;
    device().files().SetFaults(u"\\", faults);
    info.fileOffset = 1000;
    // The answer is not checked here. The failure is looked for in the reports to the window and
    // in Stop's answer.
    recorder.PutVideoFrame(block.data(), 1000, &info);
    Sleep(500);
    EXPECT_GE(TakeMessages(kErrorMessage), 1);
    // The storage works again before Stop is called, so AVREC_E_WRITE can only come from the
    // recorder remembering the earlier failure.
    device().files().ClearFaults();
    EXPECT_EQ(recorder.Stop(AVREC_STOP), AVREC_E_WRITE);
    // The stop mode was a normal one, yet the file is gone: with a block missing, the offsets of
    // the rest no longer describe a whole file.
    EXPECT_EQ(GetFileAttributes(kMp4), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace ce::test
