// The writer interface, the AVI writer's header, chunks and limits, and the stream writer's
// placing of blocks, driven directly as the recorder's threads drive them.
#include <cstring>
#include <sstream>

#include "platform/registry.h"
#include "platform/window.h"
#include "recording/av_recorder.h"
#include "recording/avi_writer.h"
#include "recording/stream_writer.h"
#include "tests/recording/recording_fixture.h"

namespace ce::test {
namespace {

constexpr const WCHAR* kAvi = u"\\My Documents\\w.avi";
constexpr const WCHAR* kMp4 = u"\\My Documents\\w.mp4";

// Batches go back through MediaBatch::Free, not delete, because each is one block with its data
// and arrays behind the header.
struct BatchDeleter {
    void operator()(MediaBatch* batch) const { MediaBatch::Free(batch); }
};
using BatchPtr = std::unique_ptr<MediaBatch, BatchDeleter>;

class WritersTest : public RecordingTest {
protected:
    // Without sound the AVI header is the shorter one and video is the only stream, which keeps
    // the offsets in the tests simple.
    AVRecorderParams VideoOnly(std::uint32_t width, std::uint32_t height) const {
        AVRecorderParams params = AviParams();
        params.audioEnabled = 0;
        params.width = width;
        params.height = height;
        return params;
    }
};

// Goes through the base class pointer, so both writers are held to the same contract: a type of
// the other writer is refused, and a second Init after a successful one fails even with the same
// arguments.
TEST_F(WritersTest, InitAcceptsEachWriterItsOwnTypesOnce) {
    struct Case {
        bool avi;
        std::uint16_t type, subtype;
        int result;
    };
    const Case cases[] = {
        {true, AVREC_WRITER_AVI, 1, AVREC_OK},          {true, AVREC_WRITER_STREAM, 1, AVREC_E_BADARG},
        {false, AVREC_WRITER_STREAM, 1, AVREC_OK},      {false, AVREC_WRITER_STREAM, 3, AVREC_OK},
        {false, AVREC_WRITER_STREAM_3GP, 1, AVREC_OK},  {false, AVREC_WRITER_STREAM, 2, AVREC_E_BADARG},
        {false, AVREC_WRITER_AVI, 1, AVREC_E_BADARG},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CMediaWriter> writer =
            c.avi ? std::unique_ptr<CMediaWriter>(new CAviWriter) : std::unique_ptr<CMediaWriter>(new CStreamWriter);
        EXPECT_EQ(writer->Init(c.type, c.subtype), c.result) << c.type << "/" << c.subtype;
        if (c.result == AVREC_OK) {
            EXPECT_EQ(writer->Init(c.type, c.subtype), AVREC_E_ALREADYINIT);
        }
    }
}

// Each row spoils one field group of a block that is otherwise valid, so the result code can be
// put down to that change alone. The codes tell general faults, video faults and sound faults
// apart.
TEST_F(WritersTest, OpenRefusesBadParameterBlocksAndStaysClosed) {
    // A handle that was once real and is now dead, which a mere test for null would let through.
    HWND gone = MakeWindow(&behaviour_);
    DestroyWindow(gone);
    struct Case {
        const char* what;
        void (*change)(AVRecorderParams&, HWND gone);
        int result;
    };
    const Case cases[] = {
        {"neither sound nor video", [](AVRecorderParams& p, HWND) { p.audioEnabled = p.videoEnabled = 0; }, AVREC_E_BADARG},
        {"no error id", [](AVRecorderParams& p, HWND) { p.errorMessage = 0; }, AVREC_E_BADARG},
        {"no frame rate", [](AVRecorderParams& p, HWND) { p.frameRate = 0; }, AVREC_E_BADARG},
        {"window destroyed", [](AVRecorderParams& p, HWND g) { p.notifyWindow = g; }, AVREC_E_BADARG},
        {"sound only", [](AVRecorderParams& p, HWND) { p.videoEnabled = 0; }, AVREC_E_BADARG},
        {"31 fps", [](AVRecorderParams& p, HWND) { p.frameRate = 31; }, AVREC_E_VIDEOPARAM},
        {"format 0x20", [](AVRecorderParams& p, HWND) { p.format = 0x20; }, AVREC_E_VIDEOPARAM},
        {"format 0x200", [](AVRecorderParams& p, HWND) { p.format = 0x200; }, AVREC_E_VIDEOPARAM},
        {"sound of 12 bits", [](AVRecorderParams& p, HWND) { p.bitsPerSample = 12; }, AVREC_E_AUDIOFORMAT},
    };
    for (const Case& c : cases) {
        AVRecorderParams params = AviParams();
        c.change(params, gone);
        // A new writer for each row keeps a refusal from influencing the next one.
        CAviWriter writer;
        ASSERT_EQ(writer.Init(AVREC_WRITER_AVI, 1), AVREC_OK);
        EXPECT_EQ(writer.Open(kAvi, &params), c.result) << c.what;
        EXPECT_FALSE(writer.IsOpen()) << c.what;
    }
    // This writer never had Init called, and the null block and the empty path are still reported
    // as bad arguments.
    CAviWriter writer;
    EXPECT_EQ(writer.Open(kAvi, nullptr), AVREC_E_BADARG);
    const AVRecorderParams params = AviParams();
    EXPECT_EQ(writer.Open(u"", &params), AVREC_E_BADARG);
    EXPECT_EQ(GetFileAttributes(kAvi), INVALID_FILE_ATTRIBUTES) << "no file is left by a refused Open";
}

// Limits: a time limit gets 250 ms of grace (10000 becomes 10250), a size limit is capped at
// kMaxFileSize, which also holds when another limit is chosen, and a value without a limit type
// (77) is ignored. Counts: 2 and 8 video buffers and 6 and 30 audio buffers are taken, while 1, 9,
// 5 and 31 just outside fall back to the defaults of 4 and 8.
TEST_F(WritersTest, LimitsAndBufferCountsAreTakenAtOpen) {
    struct Case {
        std::uint16_t limitType;
        std::uint32_t limitValue;
        std::optional<DWORD> videoCount, audioCount;
        std::uint64_t time, size, frames;
        std::uint16_t pool, buffers;
    };
    const std::uint64_t none = CMediaWriter::kNone;
    const Case cases[] = {
        {AVREC_LIMIT_TIME, 10000, std::nullopt, std::nullopt, 10250, CAviWriter::kMaxFileSize, none, 4, 8},
        {AVREC_LIMIT_SIZE, 500000, 8, 30, none, 500000, none, 8, 30},
        {AVREC_LIMIT_SIZE, 0xFFFFFFFF, 2, 6, none, CAviWriter::kMaxFileSize, none, 2, 6},
        {AVREC_LIMIT_FRAMES, 30, 9, 5, none, CAviWriter::kMaxFileSize, 30, 4, 8},
        {AVREC_LIMIT_NONE, 77, 1, 31, none, CAviWriter::kMaxFileSize, none, 4, 8},
    };
    for (const Case& c : cases) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Orlix\\Camera\\Recparam\\General", 0, nullptr, 0, 0,
                                 nullptr, &key, nullptr),
                  0);
        // The key outlives a row, so a count the row leaves out is deleted. Otherwise the value of
        // the row before would stand in for the default.
        for (const auto& [name, value] : {std::pair{u"VideoBufCount", c.videoCount}, std::pair{u"AudioBufCount", c.audioCount}}) {
            if (value) {
                RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value), sizeof(DWORD));
            } else {
                RegDeleteValue(key, name);
            }
        }
        RegCloseKey(key);
        AVRecorderParams params = AviParams();
        params.limitType = c.limitType;
        params.limitValue = c.limitValue;
        CAviWriter writer;
        // Opened without Init, and over the file left by the row before.
        ASSERT_EQ(writer.Open(kAvi, &params), AVREC_OK);
        EXPECT_EQ(writer.timeLimit(), c.time);
        EXPECT_EQ(writer.sizeLimit(), c.size);
        EXPECT_EQ(writer.frameLimit(), c.frames);
        EXPECT_EQ(writer.GetParams()->videoPoolCount, c.pool);
        EXPECT_EQ(writer.GetParams()->audioBufferCount, c.buffers);
        // 1000 / 15 is 66.67 ms, rounded to the nearest millisecond.
        EXPECT_EQ(writer.frameInterval(), 67u);
    }
}

TEST_F(WritersTest, BatchesTakeAtLeastTheirMinimumAndLayTheirArraysBehindTheData) {
    // 3 chunks of 20000 bytes need about 60 KB, which is below the minimum, so the minimum is what
    // gets allocated.
    EXPECT_EQ(MediaBatch::BlockBytes(3, 20000), MediaBatch::kMinimumBytes);
    // The 12 bytes for each chunk hold its entries in the sizes, times and flags arrays.
    EXPECT_EQ(MediaBatch::BlockBytes(15, 153600), sizeof(MediaBatch) + 15 * 153600 + 12 * 15);
    BatchPtr batch(AVRecorder::AllocBatch(3, 1001));
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->capacity, 3u);
    EXPECT_EQ(batch->count, 0u);
    // 3 x 1001 is 3003, rounded up to a multiple of 4 so that the arrays behind the data are
    // aligned.
    EXPECT_EQ(batch->dataCapacity, 3004u);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(batch->sizes), batch->data + 3004);
    EXPECT_EQ(batch->flags, batch->times + 3);
    // The phone's memory bounds them.
    device().kernel().SetPhysicalMemory(8 << 20, 64 << 10);
    // The same request that fits otherwise comes back null here, so callers of AllocBatch have to
    // check for it.
    EXPECT_EQ(AVRecorder::AllocBatch(3, 20000), nullptr);
}

// Examples: 320 x 240 is 76800 pixels, a third of which is 25600; 640 x 480 is 307200, half of
// which is 153600. The row 336 x 252 expects half of 84672, 42336, although its width lies between
// 320 and 352, so the third goes with particular widths and not with the whole span. The frame
// buffer is half the pixels in each row.
TEST_F(WritersTest, AviSizesFollowTheFrameWidth) {
    struct Case {
        std::uint32_t width, height, chunk;
    };
    // A third of the pixels for the widths 240 to 352, else half; 176 x 144's two thirds are
    // capped at half.
    for (const Case& c : {Case{176, 144, 12672}, Case{640, 480, 153600}, Case{320, 240, 25600}, Case{128, 96, 6144},
                          Case{100, 100, 5000}, Case{240, 320, 25600}, Case{288, 352, 33792}, Case{352, 288, 33792},
                          Case{336, 252, 42336}}) {
        AVRecorderParams params = AviParams();
        params.width = c.width;
        params.height = c.height;
        CAviWriter writer;
        ASSERT_EQ(writer.Open(kAvi, &params), AVREC_OK);
        EXPECT_EQ(writer.GetMaxVideoChunk(), c.chunk) << c.width;
        EXPECT_EQ(writer.GetFrameBufferSize(), c.width * c.height / 2);
    }
    AVRecorderParams params = AviParams();
    CAviWriter writer;
    ASSERT_EQ(writer.Open(kAvi, &params), AVREC_OK);
    // 8000 samples of 2 bytes are 16000 bytes a second, so 200 ms take 3200. The chunk adds its
    // 8-byte header.
    EXPECT_EQ(writer.GetAudioBufferBytes(), 3200u);
    EXPECT_EQ(writer.GetMaxAudioChunk(), 3208u);
    EXPECT_EQ(writer.GetAudioBufferMs(), 200u);
}

// The sizes all come from one chunk: 1001 bytes are padded to 1004, and the 8-byte header makes
// 1012. The video-only file header is 236 bytes, and the last 4 of them are the "movi" code, from
// which the index offsets count.
TEST_F(WritersTest, ChunksArePaddedIndexedAndLateFramesRepeated) {
    const AVRecorderParams params = VideoOnly(320, 240);
    CAviWriter writer;
    ASSERT_EQ(writer.Open(kAvi, &params), AVREC_OK);
    EXPECT_EQ(writer.headerLength(), CAviWriter::kVideoHeaderLength);
    BatchPtr batch(AVRecorder::AllocBatch(30, writer.GetMaxVideoChunk()));
    std::vector<std::uint8_t> frame(1001, 0xAB);
    // 15 frames on time, then one 300 ms late: it stands in for the four missing.
    for (std::uint32_t i = 0; i < 15; ++i) ASSERT_EQ(writer.AddVideo(frame.data(), 1001, i * 67, batch.get()), AVREC_OK);
    // Fifteen frames at 15 fps fill exactly one second, so the slots do not drift as they would if
    // 67 ms were added each time (1005).
    EXPECT_EQ(writer.nextVideoTime(), 1000u);
    // Slots at about 1000, 1067, 1133 and 1200 ms have passed by 1300, so four repeats go in ahead
    // of the frame itself: 15 + 4 + 1 = 20.
    ASSERT_EQ(writer.AddVideo(frame.data(), 1001, 1300, batch.get()), AVREC_OK);
    EXPECT_EQ(writer.chunksAdded(), 20u);
    EXPECT_EQ(writer.repeatedChunks(), 4u);
    EXPECT_EQ(batch->count, 20u);
    EXPECT_EQ(batch->sizes[0], 1012u);
    // The chunk header keeps the true length of 1001, while the index entry further down gives the
    // padded 1004.
    EXPECT_EQ(Le32(std::vector<std::uint8_t>(batch->data, batch->data + 8), 4), 1001u);
    // Repeats get times of their own, so the order within a batch stays strict.
    for (std::uint32_t i = 1; i < batch->count; ++i) EXPECT_GT(batch->times[i], batch->times[i - 1]);
    ASSERT_EQ(writer.WriteVideoBatch(batch.get()), AVREC_OK);
    // The size already counts the index that Close has yet to write: 16 bytes an entry and 8 for
    // the idx1 header. That is how a size limit can cover the finished file.
    EXPECT_EQ(writer.GetFileSize(), 236u + 20 * 1012 + 20 * 16 + 8);
    ASSERT_EQ(writer.Close(false), AVREC_OK);

    const std::vector<std::uint8_t> avi = ReadHostFile(Host(kAvi));
    ASSERT_EQ(avi.size(), 236u + 20 * 1012 + 8 + 20 * 16);
    EXPECT_EQ(Le32(avi, 4), avi.size() - 8);
    // 1000000 / 15 cut to a whole number. The same 66666 is the stream's scale against a rate of
    // 1000000.
    EXPECT_EQ(Le32(avi, 32), 66666u);           // microseconds per frame
    EXPECT_EQ(Le32(avi, 36), 133332u);          // twice that
    EXPECT_EQ(Le32(avi, 48), 20u);              // frames
    EXPECT_EQ(Le32(avi, 56), 1);                // streams
    EXPECT_EQ(Le32(avi, 108 + 20), 66666u);     // scale
    EXPECT_EQ(Le32(avi, 108 + 24), 1000000u);   // rate
    EXPECT_EQ(Le32(avi, 228), 4u + 20 * 1012);  // movi size
    const std::vector<IndexEntry> index = ReadIndex(avi);
    ASSERT_EQ(index.size(), 20u);
    EXPECT_EQ(index[0].code, "00dc");
    EXPECT_EQ(index[0].flags, CAviWriter::kIndexFlags);
    // The first chunk follows the 4-byte "movi" code directly, at 232 + 4 = 236 in the file.
    EXPECT_EQ(index[0].offset, 4u);
    EXPECT_EQ(index[1].offset, 4u + 1012);
    EXPECT_EQ(index[0].length, 1004u);
}

// The index is kept in blocks of 4096 entries: the 4097th chunk starts a second block, in the
// middle of a batch, and the idx1 chunk runs on through it without a seam.
TEST_F(WritersTest, TheIndexRunsOnPastItsFirstBlock) {
    const AVRecorderParams params = VideoOnly(160, 120);
    CAviWriter writer;
    ASSERT_EQ(writer.Open(kAvi, &params), AVREC_OK);
    // Frames of four lengths, so that the padding varies from chunk to chunk.
    std::vector<std::vector<std::uint8_t>> frames;
    for (int shade = 0; shade < 4; ++shade) frames.push_back(MakeJpeg(160, 120, shade * 9));
    constexpr std::uint32_t kChunks = CAviWriter::kIndexBlockEntries + 5;
    // Six batches hold 4098 chunks, so the sixth runs across entry 4096, and the last 3 of the
    // 4101 chunks go out in a batch that is not full.
    constexpr std::uint32_t kBatch = 683;  // 4096 is not a multiple of it
    BatchPtr batch(AVRecorder::AllocBatch(kBatch, 2000));
    for (std::uint32_t i = 0; i < kChunks; ++i) {
        const std::vector<std::uint8_t>& frame = frames[i % 4];
        // Times are computed from the chunk number and not summed up, so rounding cannot build up
        // into a late frame, which would add repeats and upset the count.
        ASSERT_EQ(writer.AddVideo(frame.data(), static_cast<std::uint32_t>(frame.size()), i * 1000 / 15, batch.get()),
                  AVREC_OK);
        // The last, partly filled batch has to be written too. Clear then empties the batch for
        // reuse; without it the same chunks would be written again.
        if (batch->Full() || i + 1 == kChunks) {
            ASSERT_EQ(writer.WriteVideoBatch(batch.get()), AVREC_OK) << "chunk " << i;
            batch->Clear();
        }
    }
    EXPECT_EQ(writer.indexEntries(), kChunks);
    EXPECT_EQ(writer.repeatedChunks(), 0u);
    ASSERT_EQ(writer.Close(false), AVREC_OK);

    const std::filesystem::path file = Host(kAvi);
    const std::vector<std::uint8_t> avi = ReadHostFile(file);
    // Rounds the frame up to 4 bytes and adds the header, for example 1001 to 1004 to 1012.
    const auto chunkSize = [&frames](std::uint32_t i) {
        return 8 + (static_cast<std::uint32_t>(frames[i % 4].size()) + 3) / 4 * 4;
    };
    // Where each chunk lies, from the "movi" code on.
    std::vector<std::uint32_t> offsets;
    std::uint32_t moviSize = 4;
    for (std::uint32_t i = 0; i < kChunks; ++i) {
        offsets.push_back(moviSize);
        moviSize += chunkSize(i);
    }
    // The movi size counts from its code, which is the last 4 bytes of the header, so those 4 are
    // taken off before the size is added.
    const std::size_t idx1At = CAviWriter::kVideoHeaderLength - 4 + moviSize;
    ASSERT_EQ(avi.size(), idx1At + 8 + 16 * kChunks);
    EXPECT_EQ(Le32(avi, 4), avi.size() - 8);
    EXPECT_EQ(Le32(avi, 228), moviSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(avi.data() + idx1At), 4), "idx1");
    EXPECT_EQ(Le32(avi, idx1At + 4), 16 * kChunks);

    // Every entry, those of the second block above all, names its own chunk.
    const std::vector<IndexEntry> index = ReadIndex(avi);
    ASSERT_EQ(index.size(), kChunks);
    std::size_t wrong = 0;
    for (std::uint32_t i = 0; i < kChunks; ++i) {
        const std::vector<std::uint8_t>& frame = frames[i % 4];
        const IndexEntry& entry = index[i];
        const std::size_t at = CAviWriter::kVideoHeaderLength - 4 + entry.offset;
        // The order of the conditions matters: the range is checked before the chunk's length and
        // bytes are read, so a wrong offset fails the comparison instead of reading outside the
        // file.
        const bool right = entry.code == "00dc" && entry.flags == CAviWriter::kIndexFlags &&
                           entry.offset == offsets[i] && entry.length == (frame.size() + 3) / 4 * 4 &&
                           at + 8 + frame.size() <= avi.size() &&
                           Le32(avi, at + 4) == frame.size() &&
                           std::equal(frame.begin(), frame.end(), avi.begin() + static_cast<std::ptrdiff_t>(at + 8));
        // Counts every wrong entry but reports only the first three, so a shifted index does not
        // flood the output with thousands of failures.
        if (!right && wrong++ < 3) ADD_FAILURE() << "index entry " << i << " of " << kChunks;
    }
    EXPECT_EQ(wrong, 0u);

    // ffprobe finds each frame where it lies.
    EXPECT_EQ(Probe(file, "v:0").at("nb_read_frames"), std::to_string(kChunks));
    // With stderr merged in, a complaint from ffprobe adds a line, which breaks the count below
    // and appears in its message.
    const ToolRun packets = RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "packet=pos,size", "-of", "csv=p=0", file.string()},
                                    true);
    std::istringstream lines(packets.output);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    ASSERT_EQ(got.size(), kChunks) << packets.output.substr(0, 400);
    // The first frame, the last entry of the first block, the first two of the second, and the
    // last frame.
    for (const std::uint32_t i : {0u, 4095u, 4096u, 4097u, kChunks - 1}) {
        // ffprobe prints the size first, and the position of the data behind the chunk's header.
        EXPECT_EQ(got[i], std::to_string(frames[i % 4].size()) + "," +
                              std::to_string(CAviWriter::kVideoHeaderLength - 4 + offsets[i] + 8))
            << "frame " << i;
    }
}

// The video batch meets the limit first and is cut to the chunks that fit. From then on the writer
// only answers AVREC_LIMIT_REACHED, so the sound batch leaves nothing in the file, whatever its
// times are.
TEST_F(WritersTest, ABatchPastALimitIsCutBeforeTheChunkThatReachesIt) {
    struct Case {
        const char* what;
        std::uint16_t limitType;
        std::uint32_t limitValue;
        std::uint32_t videoKept, audioKept;
    };
    // Ten frames 67 ms apart, five sound chunks 200 ms apart; each video chunk is 1008 bytes,
    // each sound chunk 3208, and each adds 16 index bytes.
    const Case cases[] = {
        {"none", AVREC_LIMIT_NONE, 0, 10, 5},
        // 10250: a video chunk at exactly the limit goes, a sound chunk at it stays.
        {"time 400 ms", AVREC_LIMIT_TIME, 150, 6, 3},
        {"chunks", AVREC_LIMIT_FRAMES, 5, 4, 5},
        {"size", AVREC_LIMIT_SIZE, 348 + 8 + 3 * (1008 + 16) + 1, 3, 0},
    };
    // The time row: 150 plus the 250 ms of grace is 400, so frames at 0 to 335 stay and the one at
    // 402 goes. The chunk row: the fifth chunk would reach 5, so 4 stay. The size row: header 348,
    // idx1 header 8 and three chunks of 1024 with their entries make 3428, one less than the limit
    // of 3429.
    for (const Case& c : cases) {
        AVRecorderParams params = AviParams();
        params.limitType = c.limitType;
        params.limitValue = c.limitValue;
        CAviWriter writer;
        ASSERT_EQ(writer.Open(kAvi, &params), AVREC_OK);
        BatchPtr video(AVRecorder::AllocBatch(10, 2000));
        BatchPtr sound(AVRecorder::AllocBatch(5, writer.GetMaxAudioChunk()));
        std::vector<std::uint8_t> frame(1000, 1);
        std::vector<std::uint8_t> samples(3200, 2);
        for (std::uint32_t i = 0; i < 10; ++i) ASSERT_EQ(writer.AddVideo(frame.data(), 1000, i * 67, video.get()), AVREC_OK);
        for (std::uint32_t i = 0; i < 5; ++i) ASSERT_EQ(writer.AddAudio(samples.data(), 3200, i * 200, sound.get()), AVREC_OK);
        // In a limited row the sound count serves only for this decision; it is not compared with
        // the batch.
        const bool limited = c.videoKept < 10 || c.audioKept < 5;
        EXPECT_EQ(writer.WriteVideoBatch(video.get()), limited ? AVREC_LIMIT_REACHED : AVREC_OK) << c.what;
        // The writer lowers the count in the batch itself, so the caller can see how many chunks
        // were kept.
        EXPECT_EQ(video->count, c.videoKept) << c.what;
        EXPECT_EQ(writer.WriteAudioBatch(sound.get()), limited ? AVREC_LIMIT_REACHED : AVREC_OK) << c.what;
        if (!limited) {
            EXPECT_EQ(sound->count, c.audioKept) << c.what;
        }
        ASSERT_EQ(writer.Close(false), AVREC_OK);
        const std::vector<std::uint8_t> avi = ReadHostFile(Host(kAvi));
        const std::vector<IndexEntry> index = ReadIndex(avi);
        const auto count = [&index](const char* code) {
            return std::count_if(index.begin(), index.end(), [code](const IndexEntry& e) { return e.code == code; });
        };
        EXPECT_EQ(count("00dc"), c.videoKept) << c.what;
        EXPECT_EQ(count("01wb"), limited ? 0 : 5) << c.what << ": once limited, sound batches are not written";
        if (c.limitType == AVREC_LIMIT_SIZE) {
            // Strictly less: the finished file, index included, may not even equal the limit.
            EXPECT_LT(avi.size(), c.limitValue) << c.what;
        }
    }
}

// Cancelling still closes the file and keeps the chunks already written, 348 + 8 + 500 = 856
// bytes, but the sizes in the header stay zero and no index is added. Only a finished Close fills
// those in.
TEST_F(WritersTest, ACancelledAviKeepsItsProvisionalHeader) {
    AVRecorderParams params = AviParams();
    CAviWriter writer;
    ASSERT_EQ(writer.Open(kAvi, &params), AVREC_OK);
    EXPECT_EQ(writer.headerLength(), CAviWriter::kAudioHeaderLength);
    BatchPtr video(AVRecorder::AllocBatch(3, 2000));
    std::vector<std::uint8_t> frame(500, 1);
    ASSERT_EQ(writer.AddVideo(frame.data(), 500, 0, video.get()), AVREC_OK);
    ASSERT_EQ(writer.WriteVideoBatch(video.get()), AVREC_OK);
    ASSERT_EQ(writer.Close(true), AVREC_OK);
    const std::vector<std::uint8_t> avi = ReadHostFile(Host(kAvi));
    ASSERT_EQ(avi.size(), 348u + 508);
    EXPECT_EQ(Le32(avi, 4), 0u);    // RIFF size
    EXPECT_EQ(Le32(avi, 340), 0u);  // movi size
    EXPECT_TRUE(ReadIndex(avi).empty());
    // The audio format: 16000 bytes a second, blocks of 2.
    EXPECT_EQ(Le32(avi, 296 + 8), 16000u);
    EXPECT_EQ(avi[296 + 12], 2);
}

TEST_F(WritersTest, AFailedHeaderWriteLeavesNoFile) {
    StorageFaults faults;
    // Less than the 348 bytes of the header with sound, so the fault strikes inside Open, which
    // then has to remove the file it has created.
    faults.writeLimit = 100;
    ASSERT_TRUE(device().files().SetFaults(u"\\", faults));
    AVRecorderParams params = AviParams();
    CAviWriter writer;
    EXPECT_EQ(writer.Open(kAvi, &params), AVREC_E_WRITE);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(GetFileAttributes(kAvi), INVALID_FILE_ATTRIBUTES);
}

TEST_F(WritersTest, StreamBlocksGoWhereTheirOffsetsSay) {
    AVRecorderParams params = StreamParams();
    CStreamWriter writer;
    EXPECT_EQ(writer.Close(false), AVREC_E_NOTOPEN);
    ASSERT_EQ(writer.Init(AVREC_WRITER_STREAM, 1), AVREC_OK);
    ASSERT_EQ(writer.OpenStream(kMp4, &params), AVREC_OK);
    // Half of 640 x 480 for a block, but a third for the frame buffer, unlike the AVI writer,
    // where both are half at this size.
    EXPECT_EQ(writer.GetMaxVideoChunk(), 153600u);
    EXPECT_EQ(writer.GetFrameBufferSize(), 102400u);
    struct Block {
        std::uint32_t offset, length;
        std::uint8_t fill;
        std::uint64_t endAfter;
    };
    // Appended back to back; one written in place; one reaching past the end (the mark moves
    // to its end); one past the end (written there, the gap zeroed).
    const Block blocks[] = {
        {0, 1000, 1, 1000}, {1000, 2000, 2, 3000}, {3000, 500, 3, 3500}, {24, 8, 4, 3500},
        {3500, 100, 5, 3600}, {3590, 20, 6, 3610}, {4000, 10, 7, 4010},
    };
    std::vector<std::uint8_t> expected;
    for (const Block& b : blocks) {
        // One block to a batch, written at once, so the file size can be checked after each step.
        BatchPtr batch(AVRecorder::AllocBatch(1, std::max(b.length, 153600u)));
        std::vector<std::uint8_t> data(b.length, b.fill);
        ASSERT_EQ(writer.AddBlock(data.data(), b.length, b.offset, batch.get()), AVREC_OK);
        ASSERT_EQ(writer.WriteBlocks(batch.get()), AVREC_OK);
        EXPECT_EQ(writer.GetFileSize(), b.endAfter) << b.offset;
        // A model of the file: it grows only when a block reaches past the end, with zeros in the
        // gap. The block at 24 leaves the end at 3500, the one at 3590 overlaps 10 bytes and ends
        // at 3610, and the one at 4000 leaves 3610 to 3999 zero.
        if (expected.size() < b.offset + b.length) expected.resize(b.offset + b.length, 0);
        std::memcpy(expected.data() + b.offset, data.data(), b.length);
    }
    // Under its temporary name until it is closed finished.
    const std::u16string temp = std::u16string(kMp4) + kStreamTempSuffix;
    EXPECT_EQ(GetFileAttributes(kMp4), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadHostFile(Host(temp.c_str())), expected);
    ASSERT_EQ(writer.Close(false), AVREC_OK);
    // Abort after a finished Close must do nothing: the file checked below is still there under
    // its final name.
    writer.Abort();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(ReadHostFile(Host(kMp4)), expected);
    EXPECT_EQ(GetFileAttributes(temp.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(DebugText().find("past the end"), std::string::npos);
}

// A stream closed unfinished, cancelled or aborted, leaves nothing under either name, and an
// older file of its name stays; a finished one takes the place of the older.
TEST_F(WritersTest, OnlyAFinishedStreamTakesItsName) {
    const std::u16string temp = std::u16string(kMp4) + kStreamTempSuffix;
    const std::vector<std::uint8_t> older(10, 9);
    // Run again in each round, so that every ending starts with the same older file. A lambda
    // holding ASSERT_TRUE has to return void.
    const auto writeOlder = [&] {
        const HANDLE file = CreateFile(kMp4, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, older.data(), static_cast<DWORD>(older.size()), &written, nullptr));
        CloseHandle(file);
    };
    enum End { kCancel, kAbort, kFinish };
    for (const End end : {kCancel, kAbort, kFinish}) {
        SCOPED_TRACE(end);
        writeOlder();
        AVRecorderParams params = StreamParams();
        CStreamWriter writer;
        ASSERT_EQ(writer.Init(AVREC_WRITER_STREAM, 1), AVREC_OK);
        ASSERT_EQ(writer.OpenStream(kMp4, &params), AVREC_OK);
        BatchPtr batch(AVRecorder::AllocBatch(1, 153600));
        const std::vector<std::uint8_t> data(100, 1);
        ASSERT_EQ(writer.AddBlock(data.data(), 100, 0, batch.get()), AVREC_OK);
        ASSERT_EQ(writer.WriteBlocks(batch.get()), AVREC_OK);
        // Until the stream is closed, the older file is untouched even though a block has been
        // written.
        EXPECT_EQ(ReadHostFile(Host(kMp4)), older);
        // The abort round skips Close, so Abort itself has to clean up. In the other rounds it
        // follows Close and must not change the outcome.
        if (end != kAbort) {
            EXPECT_EQ(writer.Close(end == kCancel), AVREC_OK);
        }
        writer.Abort();
        EXPECT_EQ(GetFileAttributes(temp.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(ReadHostFile(Host(kMp4)), end == kFinish ? data : older);
    }
}

TEST_F(WritersTest, AStreamWriteFailureEndsTheStream) {
    AVRecorderParams params = StreamParams();
    CStreamWriter writer;
    ASSERT_EQ(writer.OpenStream(kMp4, &params), AVREC_OK);
    // Set only after OpenStream, so that the opening succeeds and the first block is what fails.
    StorageFaults faults;
    faults.writeLimit = 10;
    ASSERT_TRUE(device().files().SetFaults(u"\\", faults));
    BatchPtr batch(AVRecorder::AllocBatch(1, 153600));
    std::vector<std::uint8_t> data(100, 1);
    ASSERT_EQ(writer.AddBlock(data.data(), 100, 0, batch.get()), AVREC_OK);
    EXPECT_EQ(writer.WriteBlocks(batch.get()), AVREC_E_WRITE);
    // The first failure gives its own code; afterwards the stream counts as ended, and the same
    // batch is turned away as if a limit had been reached.
    EXPECT_EQ(writer.WriteBlocks(batch.get()), AVREC_LIMIT_REACHED);
    // A null pointer with a length is a bad argument even once the stream has ended.
    EXPECT_EQ(writer.AddBlock(nullptr, 1, 0, batch.get()), AVREC_E_BADARG);
}

}  // namespace
}  // namespace ce::test
