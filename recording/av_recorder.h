// The recorder of one recording: it owns a media-file writer, runs the record-control thread
// and (unless told otherwise) a writer thread, captures sound on the phone's wave input, and
// takes video from the application: JPEG frames for AVI files, or the camera driver's
// container blocks with their file offsets. Errors and reached limits are posted to the
// application's window with the ids of the parameter block, every 100 ms until it stops.
//
// Calling order: Open, Start, Record, PutVideoFrame (repeatedly), Stop, then deletion. Start,
// Stop and the getters run on the window thread; Record and PutVideoFrame on the camera
// driver's recording thread (stream formats) or the window thread (AVI frames).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/kernel.h"
#include "platform/sound.h"
#include "recording/av_recorder_params.h"
#include "recording/media_batch.h"
#include "recording/media_writer.h"

inline constexpr std::uint32_t AVREC_CMD_NONE = 0;
inline constexpr std::uint32_t AVREC_CMD_RECORD = 1;
inline constexpr std::uint32_t AVREC_CMD_STOP = 3;
inline constexpr std::uint32_t AVREC_CMD_CANCEL = 4;

inline constexpr std::uint32_t AVREC_STATE_STARTING = 0;
inline constexpr std::uint32_t AVREC_STATE_READY = 1;
inline constexpr std::uint32_t AVREC_STATE_RECORDING = 2;

// Stop modes.
inline constexpr int AVREC_STOP = 0;
inline constexpr int AVREC_STOP_CANCEL = 1;
inline constexpr int AVREC_STOP_SILENCE_END = 2;

// One slot of the frame pool between the caller and the record-control thread. The state
// hands the slot over: the caller fills an empty slot, the control thread reads a filled one,
// and neither touches a slot the other holds.
struct FramePoolEntry {
    enum State : std::uint8_t { Empty, Writing, Filled, Reading };
    std::uint8_t* buffer = nullptr;
    std::atomic<std::uint8_t> state{Empty};
    std::uint32_t length = 0;
    std::uint32_t time = 0;  // ms
};

struct AudioCaptureBuffer {
    ce::WAVEHDR header{};
    bool filled = false;  // holds recorded sound (or came back empty) waiting to be moved
    std::uint32_t time = 0;  // audio ms at which its sound begins
};

class AVRecorder {
public:
    // Paths this long or longer are refused, so that Stop only ever deletes the file it made.
    static constexpr std::size_t kMaxPath = 261;

    AVRecorder() = default;
    virtual ~AVRecorder();
    AVRecorder(const AVRecorder&) = delete;
    AVRecorder& operator=(const AVRecorder&) = delete;

    // Writer type 1 (AVI), 2 (MP4; subtype 3: 3G2) or 4 (3GP).
    int Open(std::uint16_t writerType, std::uint16_t subtype);
    // Opens the writer on the path, starts the threads and waits until they are ready.
    int Start(const ce::WCHAR* path, const AVRecorderParams* params);
    // Starts (or resumes) capture.
    void Record();
    // One JPEG frame (frame formats, info null) or container block (stream formats, info gives
    // the file offset). 0 when taken or dropped for coming too early; AVREC_E_BADARG when
    // refused (not recording, no data, too long, a stream block without its offset); a stream
    // block's own error.
    int PutVideoFrame(const std::uint8_t* data, std::uint32_t length, const AVFrameInfo* info);
    // AVREC_STOP finishes the file, AVREC_STOP_CANCEL deletes it, AVREC_STOP_SILENCE_END
    // finishes it with the last sound silenced. Returns the final error: 0 or
    // AVREC_LIMIT_REACHED for a good file. A stream recording that lost a block is deleted.
    int Stop(int mode);
    void Release();

    int GetError() const { return error_.load(); }
    std::uint32_t GetElapsedTime() const { return elapsed_.load(); }
    std::uint32_t GetFrameCount() const { return framesIn_.load(); }
    std::uint32_t GetWrittenFrames() const;

    // For the program's diagnostics and the tests.
    std::uint32_t GetDroppedFrames() const { return framesDropped_.load(); }
    // Passes of the record-control loop since Start.
    std::uint32_t GetControlPasses() const { return controlPasses_.load(); }
    // Batches of one kind (WM_AVREC_VIDEO_BATCH, _AUDIO_ or _STREAM_) posted to the writer
    // thread in this recording.
    std::uint32_t GetPostedBatches(ce::UINT message) const;
    std::uint32_t GetState() const { return state_.load(); }
    const CMediaWriter* writer() const { return writer_.get(); }
    // The priorities of the recorder's threads while they run; THREAD_PRIORITY_ERROR_RETURN
    // for one that does not.
    int ControlThreadPriority() const;
    int WriterThreadPriority() const;

    static MediaBatch* AllocBatch(std::uint32_t chunks, std::uint32_t maxChunk) {
        return MediaBatch::Alloc(chunks, maxChunk);
    }

private:
    // Record-control thread.
    static ce::DWORD ControlThreadProc(void* engine);
    int ControlThread();
    void SetUp();
    void TearDown(int endMode);
    void Report();
    // Writer thread and hand-over.
    static ce::DWORD WriterThreadProc(void* engine);
    int WriterThread();
    int WriteBatch(ce::UINT message, MediaBatch* batch);
    // Posts a full batch to the writer thread, or writes it here and keeps it empty.
    int HandOver(MediaBatch*& batch, ce::UINT message);
    int MoveFrameToBatch();
    int FlushVideo();
    int PutStreamBlock(const std::uint8_t* data, std::uint32_t length, std::uint32_t offset);
    // Frame pool.
    int AllocFramePool();
    void ResetFramePool();
    bool QueueFrame(const std::uint8_t* data, std::uint32_t length, std::uint32_t time);
    void FreeFramePool();
    // Sound.
    int AllocAudioBuffers();
    void ResetAudioBuffers();
    int StartAudioCapture();
    void StopAudioCapture();
    void CollectAudio(bool silenceAll);
    int MoveAudioToBatch();
    int FlushAudio();
    void FreeAudioBuffers();
    bool Requeue(AudioCaptureBuffer& buffer);

    // The control thread's pause between passes, cut short by a command.
    void Pause(ce::DWORD ms);
    void CloseCommandEvents();
    void PurgeMessages();
    bool IsStream() const;
    void ClearThreadFields();

    std::unique_ptr<CMediaWriter> writer_;
    std::u16string path_;
    ce::HANDLE controlThread_ = nullptr;
    ce::DWORD controlThreadId_ = 0;
    ce::HANDLE writerThread_ = nullptr;
    ce::DWORD writerThreadId_ = 0;
    ce::DWORD callerThreadId_ = 0;
    int savedPriority_ = ce::THREAD_PRIORITY_ERROR_RETURN;
    ce::HWND notifyWindow_ = nullptr;
    ce::UINT errorMessage_ = 0;
    ce::UINT limitMessage_ = 0;
    std::atomic<bool> suppressed_{false};
    std::atomic<int> error_{0};
    std::atomic<int> writerResult_{0};
    std::atomic<std::uint32_t> command_{AVREC_CMD_NONE};
    // Auto-reset: a command is posted (the control thread's pauses end at once), and the control
    // thread took one; so the first command costs the driver's thread no frame slots.
    ce::HANDLE commandPosted_ = nullptr;
    ce::HANDLE commandTaken_ = nullptr;
    std::atomic<bool> silenceFinalAudio_{false};
    std::atomic<std::uint32_t> state_{AVREC_STATE_STARTING};
    // Whether a record-control thread runs: what the driver's thread looks at.
    std::atomic<bool> running_{false};
    std::atomic<std::uint32_t> elapsed_{0};
    std::uint32_t audioMs_ = 0;
    std::atomic<std::uint32_t> videoMs_{0};
    std::atomic<std::uint32_t> framesIn_{0};
    std::atomic<std::uint32_t> framesDropped_{0};
    std::atomic<std::uint32_t> controlPasses_{0};
    // Calls of PutVideoFrame under way: the control thread frees what they use only at 0.
    std::atomic<int> inPut_{0};
    std::uint32_t timeLimit_ = 0xFFFFFFFF;
    MediaBatch* audioBatch_ = nullptr;
    MediaBatch* videoBatch_ = nullptr;
    MediaBatch* streamBatch_ = nullptr;
    std::uint32_t audioBatchCapacity_ = 0;
    std::uint32_t videoBatchCapacity_ = 0;
    std::uint32_t streamBatchCapacity_ = 0;
    std::uint32_t poolBufferSize_ = 0;
    std::unique_ptr<FramePoolEntry[]> pool_;
    std::uint32_t poolCount_ = 0;
    std::atomic<std::uint32_t> readCursor_{0};
    std::uint32_t leadingSilent_ = 1;
    ce::HWAVEIN waveIn_ = nullptr;
    std::uint32_t audioBufferBytes_ = 0;
    std::uint32_t audioBufferMs_ = 0;
    std::unique_ptr<AudioCaptureBuffer[]> audio_;
    std::uint32_t audioCount_ = 0;
    std::uint32_t nextAudio_ = 0;
    std::atomic<int> queued_{0};
    std::atomic<std::uint32_t> posted_[3] = {};
    std::atomic<int> writerStopMode_{0};
};
