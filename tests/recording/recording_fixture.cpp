/*
 * Makes gray JPEG frames in memory with libjpeg and examines finished recordings by independent
 * means: a full JPEG decode, a walk over an AVI file's top-level chunks, and ffprobe run through
 * the shell. A failed decode comes back as 0 x 0 and a missing index as an empty list, so callers
 * must compare the result with what they expect. The fixture prepares the folder and the window
 * before the parameter blocks are built, since these carry the window's handle.
 */
#include "tests/recording/recording_fixture.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <jpeglib.h>

#include "platform/files.h"
#include "tests/support/command_run.h"

namespace ce::test {

std::vector<std::uint8_t> MakeJpeg(int width, int height, int shade) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // Null with size 0 makes jpeg_mem_dest allocate the buffer itself and replace it as the data
    // grows. The final pointer belongs to this function, which copies the bytes out and then frees
    // it.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    // Must follow jpeg_set_defaults, which would put the default quantization tables back.
    jpeg_set_quality(&cinfo, 50, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width));
    while (cinfo.next_scanline < cinfo.image_height) {
        // A horizontal ramp that wraps at 256: shade 9 starts at 63, so pixel 193 is 0 again.
        for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = static_cast<unsigned char>((x + shade * 7) & 0xFF);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&cinfo);
    free(out);
    return bytes;
}

namespace {

// The manager has to stay the first member: the error handler gets only a pointer to it and casts
// that to the whole struct to reach the jump buffer.
struct JumpingErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

}  // namespace

std::pair<int, int> JpegSize(const std::uint8_t* data, std::size_t length) {
    jpeg_decompress_struct cinfo{};
    JumpingErrors errors{};
    cinfo.err = jpeg_std_error(&errors.manager);
    // A bad frame must not end the test program.
    errors.manager.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->jump, 1); };
    jpeg_create_decompress(&cinfo);
    // Declared ahead of setjmp, so that a jump back does not leave its scope without running its
    // destructor.
    std::vector<unsigned char> row;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return {0, 0};
    }
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(length));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // The output size and component count are settled only by jpeg_start_decompress, so the row
    // cannot be sized earlier.
    row.resize(cinfo.output_width * static_cast<std::size_t>(cinfo.output_components));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    const std::pair<int, int> size{static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height)};
    jpeg_destroy_decompress(&cinfo);
    return size;
}

ToolRun RunTool(const std::vector<std::string>& args, bool withStderr) {
    // Each argument single-quoted for the shell, its own quotes escaped.
    std::string command;
    for (const std::string& arg : args) {
        command += '\'';
        // A quote closes the quoted string, adds an escaped quote and opens a new string: it's
        // becomes 'it'\''s'.
        for (char c : arg) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += "' ";
    }
    command += withStderr ? "2>&1" : "2>/dev/null";
    const ce::test::CommandRun done = ce::test::RunCommandLine(command);
    return ToolRun{done.status, done.output};
}

// Returns an empty map when ffprobe prints no key=value line, so a caller's at() throws for a
// stream that is not there. A key printed twice keeps its last value.
std::map<std::string, std::string> Probe(const std::filesystem::path& file, const std::string& stream) {
    const ToolRun run = RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream, "-show_entries",
                                 "stream=codec_name,width,height,r_frame_rate,nb_read_frames,sample_rate,channels",
                                 "-of", "default=noprint_wrappers=1", file.string()});
    std::map<std::string, std::string> out;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (const auto eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

std::vector<std::uint8_t> ReadHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Does no bounds check: the caller must make sure that at + 3 lies inside the bytes. The top byte
// is widened first so that its shift stays unsigned.
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Starts behind the 12 bytes of RIFF code, size and form type, then steps over each top-level
// chunk, lists included, until it meets idx1.
std::vector<IndexEntry> ReadIndex(const std::vector<std::uint8_t>& avi) {
    std::vector<IndexEntry> entries;
    // The index follows the movi list, whose size the header gives.
    for (std::size_t at = 12; at + 8 <= avi.size();) {
        const std::string code(avi.begin() + static_cast<std::ptrdiff_t>(at), avi.begin() + static_cast<std::ptrdiff_t>(at) + 4);
        const std::uint32_t size = Le32(avi, at + 4);
        if (code == "idx1") {
            // Bounded by the chunk's stated size and by the file's end, so a cut-off index yields
            // only its whole entries.
            for (std::size_t e = at + 8; e + 16 <= at + 8 + size && e + 16 <= avi.size(); e += 16) {
                entries.push_back({std::string(avi.begin() + static_cast<std::ptrdiff_t>(e),
                                               avi.begin() + static_cast<std::ptrdiff_t>(e) + 4),
                                   Le32(avi, e + 4), Le32(avi, e + 8), Le32(avi, e + 12)});
            }
            break;
        }
        // RIFF chunks start at even offsets, and the pad byte is not counted in the size.
        at += 8 + size + (size & 1);
    }
    return entries;
}

void RecordingTest::SetUp() {
    DeviceTest::SetUp();
    ASSERT_TRUE(CreateDirectory(u"\\My Documents", nullptr));
    RegisterTestClass();
    window_ = MakeWindow(&behaviour_);
    ASSERT_NE(window_, nullptr);
}

AVRecorderParams RecordingTest::AviParams() const {
    AVRecorderParams params;
    params.errorMessage = kErrorMessage;
    params.limitMessage = kLimitMessage;
    params.notifyWindow = window_;
    params.audioEnabled = 1;
    params.videoEnabled = 1;
    params.channels = 1;
    params.bitsPerSample = 16;
    params.sampleRate = 8000;
    params.audioWriteInterval = 1000;
    params.width = 640;
    params.height = 480;
    params.frameRate = 15;
    params.format = AVREC_FMT_MJPEG;
    params.quality = 2;
    params.videoWriteInterval = 1000;
    params.priority = 3;
    return params;
}

AVRecorderParams RecordingTest::StreamParams() const {
    AVRecorderParams params = AviParams();
    params.audioEnabled = 0;
    params.format = AVREC_FMT_STREAM;
    return params;
}

// The id serves as both ends of the filter range, so messages with other ids stay queued for a
// later call.
int RecordingTest::TakeMessages(UINT id) {
    int count = 0;
    MSG msg;
    while (PeekMessage(&msg, window_, id, id, PM_REMOVE)) ++count;
    return count;
}

}  // namespace ce::test
