// The recording library on the simulated phone.
//
// BM_AviWriter: the same 300 VGA motion-JPEG frames (10 s at 30 fps) and 10 s of 8 kHz 16-bit
// mono sound written as an AVI by the recording library's writer, batch by batch as the
// recorder's threads hand them over, beside libavformat's AVI muxer taking the same frames and
// sound as packets (what `ffmpeg -c copy` does) in the same run. x_libavformat is our time per
// file over the muxer's. Each iteration times one file of each, in turns, each under a name of
// its own as a camera's recordings are, the files removed after the timing: a file written
// over waits in its truncation for the write-back of its last version, which would time the
// host's disk rather than either writer. Our file takes fresh batches from the phone's memory,
// as a recording does (their pages come zeroed from the host on first touch); x_warm_batches
// is a third file in each turn, written with batches kept from file to file: the writer
// without the recorder's memory. x_libavformat_cpu is the same ratio of the bench thread's CPU
// time, which leaves out its waits (for the host's disk, for the sound input's thread, for a
// CPU on a busy machine): the steadier figure where other work shares the machine.
//
// BM_Recording60s: one 60-second recording on the real clock, the recorder fed at 30 fps by the
// bench thread with sound from the phone's microphone; run once, in a process of its own (this
// program started again for that one benchmark), so that its peak resident set is the
// recording's and not what earlier benchmarks left behind. The counters are the frames
// dropped and repeated, the record-control loop's passes per second and the peak memory (the
// recording process's resident set, its frames to feed included, and the phone memory the
// recording took). The process reads its peak itself (VmHWM): the rusage of a child started
// by posix_spawn counts the high-water mark of the parent's memory, whose pages the child ran
// on until its exec, so the child's figure from wait4 is the whole bench's.
#include <turbojpeg.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <time.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/reference_ratio.h"
#include "platform/device/device.h"
#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "platform/window.h"
#include "recording/av_recorder.h"
#include "recording/avi_writer.h"
#include "recording/media_batch.h"
#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 30;
constexpr int kFrames = 300;
constexpr int kSeconds = 10;
constexpr int kSampleRate = 8000;
constexpr int kChunkMs = 200;
constexpr int kChunkSamples = kSampleRate * kChunkMs / 1000;

// 300 frames of a moving, textured scene, encoded once by TurboJPEG at quality 75.
const std::vector<Bytes>& Frames() {
    static const std::vector<Bytes> frames = [] {
        std::vector<Bytes> all;
        tjhandle tj = tjInitCompress();
        Bytes yuv(static_cast<std::size_t>(kWidth) * kHeight * 3 / 2);
        for (int i = 0; i < kFrames; ++i) {
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const int u = x + i * 4, v = y + i * 2;
                    yuv[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] =
                        static_cast<std::uint8_t>(32 + ((u / 16 + v / 16) % 2) * 96 + ((u * 3) ^ v) % 64);
                }
            }
            for (std::size_t c = static_cast<std::size_t>(kWidth) * kHeight; c < yuv.size(); ++c) {
                yuv[c] = static_cast<std::uint8_t>(96 + (c / 320 + static_cast<std::size_t>(i)) % 64);
            }
            const std::uint8_t* planes[3] = {yuv.data(), yuv.data() + kWidth * kHeight,
                                             yuv.data() + kWidth * kHeight * 5 / 4};
            const int strides[3] = {kWidth, kWidth / 2, kWidth / 2};
            unsigned char* jpeg = nullptr;
            unsigned long size = 0;
            tjCompressFromYUVPlanes(tj, planes, kWidth, strides, kHeight, TJSAMP_420, &jpeg, &size, 75, 0);
            all.emplace_back(jpeg, jpeg + size);
            tjFree(jpeg);
        }
        tjDestroy(tj);
        return all;
    }();
    return frames;
}

// 10 s of a counting tone, 16-bit little-endian mono.
const Bytes& Sound() {
    static const Bytes sound = [] {
        Bytes pcm(static_cast<std::size_t>(kSampleRate) * kSeconds * 2);
        for (std::size_t i = 0; i < pcm.size() / 2; ++i) {
            const auto sample = static_cast<std::uint16_t>(i * 37);
            pcm[2 * i] = static_cast<std::uint8_t>(sample);
            pcm[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
        }
        return pcm;
    }();
    return sound;
}

// A window of the calling thread for the recorder to report to.
ce::HWND MakeReportWindow() {
    ce::WNDCLASS wc{};
    wc.lpfnWndProc = ce::DefWindowProc;
    wc.lpszClassName = u"RecordingBench";
    ce::RegisterClass(&wc);
    return ce::CreateWindow(u"RecordingBench", u"", ce::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

AVRecorderParams Params(ce::HWND window) {
    AVRecorderParams params;
    params.errorMessage = 1524;
    params.limitMessage = 1525;
    params.notifyWindow = window;
    params.audioEnabled = 1;
    params.videoEnabled = 1;
    params.channels = 1;
    params.bitsPerSample = 16;
    params.sampleRate = kSampleRate;
    params.audioWriteInterval = 1000;
    params.width = kWidth;
    params.height = kHeight;
    params.frameRate = kFps;
    params.format = AVREC_FMT_MJPEG;
    params.quality = 2;
    params.videoWriteInterval = 1000;
    params.priority = 3;
    return params;
}

struct BatchDeleter {
    void operator()(MediaBatch* batch) const { MediaBatch::Free(batch); }
};
using BatchPtr = std::unique_ptr<MediaBatch, BatchDeleter>;

// The recorder's batches for one recording, taken from the phone's memory when they are empty.
struct Batches {
    BatchPtr video, sound;
};

// One whole file through the writer: a second of frames, then a second of sound, each batch
// written as the writer thread writes it. False when the writer refused anything.
bool WriteAvi(const AVRecorderParams& params, const ce::WCHAR* path, Batches& batches) {
    CAviWriter writer;
    if (writer.Open(path, &params) != AVREC_OK) return false;
    if (!batches.video) batches.video.reset(MediaBatch::Alloc(kFps, writer.GetMaxVideoChunk()));
    if (!batches.sound) batches.sound.reset(MediaBatch::Alloc(1000 / kChunkMs, writer.GetMaxAudioChunk()));
    MediaBatch* video = batches.video.get();
    MediaBatch* sound = batches.sound.get();
    const std::uint32_t chunkBytes = writer.GetAudioBufferBytes();
    if (!video || !sound || chunkBytes == 0) return false;
    video->Clear();
    sound->Clear();
    const std::uint32_t chunks = static_cast<std::uint32_t>(Sound().size()) / chunkBytes;
    bool ok = true;
    std::uint32_t chunk = 0;
    for (int second = 0; second < kSeconds && ok; ++second) {
        for (int f = 0; f < kFps; ++f) {
            const int i = second * kFps + f;
            const Bytes& frame = Frames()[static_cast<std::size_t>(i)];
            ok = ok && writer.AddVideo(frame.data(), static_cast<std::uint32_t>(frame.size()),
                                       static_cast<std::uint32_t>(i * 1000 / kFps), video) == AVREC_OK;
        }
        ok = ok && writer.WriteVideoBatch(video) == AVREC_OK;
        video->Clear();
        for (; chunk < chunks && (chunk + 1) * chunkBytes <= static_cast<std::uint32_t>(second + 1) * kSampleRate * 2;
             ++chunk) {
            ok = ok && writer.AddAudio(Sound().data() + chunk * chunkBytes, chunkBytes,
                                       chunk * chunkBytes * 1000 / (kSampleRate * 2), sound) == AVREC_OK;
        }
        ok = ok && writer.WriteAudioBatch(sound) == AVREC_OK;
        sound->Clear();
    }
    const bool whole = writer.chunksAdded() == static_cast<std::uint32_t>(kFrames) && writer.repeatedChunks() == 0;
    return writer.Close(false) == AVREC_OK && ok && whole;
}

// The same frames and sound through libavformat's AVI muxer, in the same order.
bool MuxAvi(const std::string& path) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) return false;
    AVStream* video = avformat_new_stream(out, nullptr);
    AVStream* audio = avformat_new_stream(out, nullptr);
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = AV_CODEC_ID_MJPEG;
    video->codecpar->width = kWidth;
    video->codecpar->height = kHeight;
    video->time_base = AVRational{1, kFps};
    video->avg_frame_rate = AVRational{kFps, 1};
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    audio->codecpar->sample_rate = kSampleRate;
    av_channel_layout_default(&audio->codecpar->ch_layout, 1);
    audio->codecpar->bits_per_coded_sample = 16;
    audio->codecpar->block_align = 2;
    audio->codecpar->bit_rate = kSampleRate * 16;
    audio->time_base = AVRational{1, kSampleRate};
    bool ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    const auto put = [&](AVStream* stream, const Bytes::value_type* data, int size, std::int64_t pts,
                         AVRational base, std::int64_t duration) {
        packet->data = const_cast<std::uint8_t*>(data);
        packet->size = size;
        packet->stream_index = stream->index;
        packet->pts = packet->dts = av_rescale_q(pts, base, stream->time_base);
        packet->duration = av_rescale_q(duration, base, stream->time_base);
        packet->flags = AV_PKT_FLAG_KEY;
        return av_interleaved_write_frame(out, packet) >= 0;
    };
    const int chunkBytes = kChunkSamples * 2;
    int chunk = 0;
    for (int second = 0; second < kSeconds && ok; ++second) {
        for (int f = 0; f < kFps && ok; ++f) {
            const int i = second * kFps + f;
            const Bytes& frame = Frames()[static_cast<std::size_t>(i)];
            ok = put(video, frame.data(), static_cast<int>(frame.size()), i, AVRational{1, kFps}, 1);
        }
        for (; ok && chunk < (second + 1) * 1000 / kChunkMs; ++chunk) {
            ok = put(audio, Sound().data() + chunk * chunkBytes, chunkBytes, std::int64_t{chunk} * kChunkSamples,
                     AVRational{1, kSampleRate}, kChunkSamples);
        }
    }
    ok = ok && av_write_trailer(out) >= 0;
    av_packet_free(&packet);
    avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

void BM_AviWriter(benchmark::State& state) {
    av_log_set_level(AV_LOG_ERROR);
    ce::test::TempFolder folder{"recording-bench"};
    ce::Device device(ce::Device::Config{ce::ClockKind::Virtual, folder.path()});
    ce::CreateDirectory(u"\\My Documents", nullptr);
    const ce::HWND window = MakeReportWindow();
    const AVRecorderParams params = Params(window);
    Frames();
    std::chrono::duration<double, std::nano> ours{}, warm{}, muxer{};
    // The bench thread's CPU time of ours and of the muxer.
    std::chrono::nanoseconds oursCpu{}, muxerCpu{};
    const auto threadCpu = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    double aviBytes = 0, referenceBytes = 0;
    Batches kept;
    int turn = 0;
    for (auto _ : state) {
        const auto name = [&](const char* what) {
            return ce::Utf8ToWide("\\My Documents\\" + std::string(what) + std::to_string(turn) + ".avi");
        };
        const std::u16string fresh = name("bench"), reused = name("warm");
        const std::string reference = (folder.path() / ("reference" + std::to_string(turn) + ".avi")).string();
        bool ok = true;
        std::chrono::nanoseconds unused{};
        const auto timed = [&](std::chrono::duration<double, std::nano>& sum, std::chrono::nanoseconds& cpu,
                               const auto& body) {
            const auto cpuStart = threadCpu();
            const auto start = bench::Clock::now();
            ok = ok && body();
            sum += bench::Clock::now() - start;
            cpu += threadCpu() - cpuStart;
        };
        const std::function<void()> runs[] = {
            [&] { timed(ours, oursCpu, [&] { Batches batches; return WriteAvi(params, fresh.c_str(), batches); }); },
            [&] { timed(muxer, muxerCpu, [&] { return MuxAvi(reference); }); },
            [&] { timed(warm, unused, [&] { return WriteAvi(params, reused.c_str(), kept); }); },
        };
        for (int i = 0; i < 3; ++i) runs[(turn + i) % 3]();
        ++turn;
        if (!ok) {
            state.SkipWithError("the AVI writer or libavformat refused the recording");
            break;
        }
        aviBytes = static_cast<double>(std::filesystem::file_size(device.files().HostPath(fresh.c_str())));
        referenceBytes = static_cast<double>(std::filesystem::file_size(reference));
        ce::DeleteFile(fresh.c_str());
        ce::DeleteFile(reused.c_str());
        std::filesystem::remove(reference);
    }
    if (turn > 0) {
        bench::ReportRatio(state, "x_libavformat", std::chrono::duration_cast<bench::Clock::duration>(ours),
                           muxer.count() / turn);
        state.counters["x_warm_batches"] = warm.count() / muxer.count();
        state.counters["x_libavformat_cpu"] =
            static_cast<double>(oursCpu.count()) / static_cast<double>(std::max<std::int64_t>(1, muxerCpu.count()));
        state.counters["ms_ours"] = ours.count() / 1e6 / turn;
        state.counters["ms_libavformat"] = muxer.count() / 1e6 / turn;
    }
    state.counters["avi_bytes"] = aviBytes;
    state.counters["reference_bytes"] = referenceBytes;
    ce::DestroyWindow(window);
}
BENCHMARK(BM_AviWriter)->Unit(benchmark::kMillisecond);

// Set in the process that runs the recording alone: the file its counters go to.
constexpr const char* kRecordingReport = "CAM_BENCH_RECORDING_REPORT";

// This program again, running only BM_Recording60s, its counters read back from the report
// file. False when it did not run to its end.
bool RecordAlone(const std::filesystem::path& report, std::map<std::string, double>& counters) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
    environment.push_back(std::string(kRecordingReport) + "=" + report.string());
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--benchmark_filter=^BM_Recording60s";
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    std::ifstream in(report);
    std::string name;
    for (double value = 0; in >> name >> value;) counters[name] = value;
    return counters.count("frames_put") != 0 && counters.count("peak_rss_mb") != 0;
}

// The high-water mark of this process's own resident set, in kB; 0 when it cannot be read.
long OwnPeakKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

ce::DWORD FreePhoneMemory() {
    ce::MEMORYSTATUS status{};
    ce::GlobalMemoryStatus(&status);
    return status.dwAvailPhys;
}

constexpr const ce::WCHAR* kAvi = u"\\My Documents\\bench.avi";

void BM_Recording60s(benchmark::State& state) {
    const char* report = std::getenv(kRecordingReport);
    if (!report) {
        ce::test::TempFolder folder{"recording-bench"};
        std::map<std::string, double> counters;
        for (auto _ : state) {
            if (!RecordAlone(folder.path() / "report.txt", counters)) {
                state.SkipWithError("the recording's own process did not report");
                return;
            }
        }
        for (const auto& [name, value] : counters) state.counters[name] = value;
        return;
    }
    const char* override = std::getenv("CAM_BENCH_RECORD_SECONDS");
    const int seconds = override ? std::max(1, std::atoi(override)) : 60;
    ce::test::TempFolder folder{"recording-bench"};
    ce::Device device(ce::Device::Config{ce::ClockKind::Real, folder.path()});
    ce::CreateDirectory(u"\\My Documents", nullptr);
    const ce::HWND window = MakeReportWindow();
    const AVRecorderParams params = Params(window);
    Frames();
    for (auto _ : state) {
        const ce::DWORD freeBefore = FreePhoneMemory();
        ce::DWORD freeLeast = freeBefore;
        AVRecorder recorder;
        if (recorder.Open(AVREC_WRITER_AVI, 1) != AVREC_OK || recorder.Start(kAvi, &params) != AVREC_OK) {
            state.SkipWithError("the recorder did not start");
            break;
        }
        recorder.Record();
        const auto begin = std::chrono::steady_clock::now();
        const int frames = seconds * kFps;
        int refused = 0;
        for (int i = 0; i < frames; ++i) {
            std::this_thread::sleep_until(begin + std::chrono::microseconds(1000000LL * i / kFps));
            const Bytes& frame = Frames()[static_cast<std::size_t>(i % kFrames)];
            if (recorder.PutVideoFrame(frame.data(), static_cast<std::uint32_t>(frame.size()), nullptr) != AVREC_OK) {
                ++refused;
            }
            freeLeast = std::min(freeLeast, FreePhoneMemory());
            ce::MSG msg;
            while (ce::PeekMessage(&msg, window, 0, 0, ce::PM_REMOVE)) {
            }
        }
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const std::uint32_t passes = recorder.GetControlPasses();
        const std::uint32_t taken = recorder.GetFrameCount();
        const std::uint32_t dropped = recorder.GetDroppedFrames();
        const int stopped = recorder.Stop(AVREC_STOP);
        const std::uint32_t written = recorder.GetWrittenFrames();
        const std::uint32_t repeated = recorder.writer() ? recorder.writer()->repeatedChunks() : 0;
        if (stopped != AVREC_OK) {
            state.SkipWithError("the recording did not end as a good file");
            break;
        }
        std::ofstream out(report);
        out << "frames_put " << frames << "\nframes_taken " << taken << "\nframes_written " << written
            << "\nrefused " << refused << "\ndropped " << dropped << "\nrepeated " << repeated
            << "\ncontrol_passes_per_s " << passes / spent << "\nphone_memory_peak_kb "
            << (freeBefore - freeLeast) / 1024.0 << "\npeak_rss_mb " << static_cast<double>(OwnPeakKb()) / 1024.0
            << "\n";
    }
    ce::DestroyWindow(window);
}
BENCHMARK(BM_Recording60s)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
