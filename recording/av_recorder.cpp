// The recorder's public operations and its frame pool.
#include "recording/av_recorder.h"

#include <cstring>
#include <new>

#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/window.h"
#include "recording/avi_writer.h"
#include "recording/phone_memory.h"
#include "recording/stream_writer.h"

namespace {

// How long the caller waits for the record-control thread before it says so.
constexpr ce::DWORD kStartWaitMs = 10000;
constexpr ce::DWORD kCommandWaitMs = 5000;
// Only the spacing of the log lines while Stop joins the thread, not a limit: Stop goes on
// waiting.
constexpr ce::DWORD kJoinWaitMs = 5000;

// Polls in `step` ms until `done`, for at most `limit` ms; false when it ran out.
template <typename Done>
bool WaitFor(Done done, ce::DWORD step, ce::DWORD limit) {
    // The condition is tested before the limit, so it gets one last look when time is up. Time is
    // counted in requested sleeps, not measured: a step of 100 and a limit of 10000 make 101 tests
    // and 100 sleeps.
    for (ce::DWORD waited = 0; !done(); waited += step) {
        if (waited >= limit) return false;
        ce::Sleep(step);
    }
    return true;
}

}  // namespace

AVRecorder::~AVRecorder() {
    Release();
    CloseCommandEvents();
}

bool AVRecorder::IsStream() const { return writer_ && IsStreamFormat(writer_->GetParams()->format); }

int AVRecorder::Open(std::uint16_t writerType, std::uint16_t subtype) {
    if (writer_) return AVREC_E_ALREADYINIT;
    switch (writerType) {
    case AVREC_WRITER_AVI: writer_.reset(new (std::nothrow) CAviWriter); break;
    case AVREC_WRITER_STREAM:
    case AVREC_WRITER_STREAM_3GP: writer_.reset(new (std::nothrow) CStreamWriter); break;
    default: return AVREC_E_BADTYPE;
    }
    if (!writer_) return AVREC_E_NOMEM;
    if (int result = writer_->Init(writerType, subtype); result != AVREC_OK) {
        Release();
        return result;
    }
    ClearThreadFields();
    return AVREC_OK;
}

// Forgets the handles without closing them. The error value in savedPriority_ means there is
// nothing to restore, and an empty path_ means there is no file for Stop to delete.
void AVRecorder::ClearThreadFields() {
    controlThread_ = writerThread_ = nullptr;
    controlThreadId_ = writerThreadId_ = callerThreadId_ = 0;
    savedPriority_ = ce::THREAD_PRIORITY_ERROR_RETURN;
    path_.clear();
}

// Once the writer has opened the file, each failure goes through Stop with the cancel mode, which
// closes the writer and, for AVI, deletes the file.
int AVRecorder::Start(const ce::WCHAR* path, const AVRecorderParams* params) {
    if (!writer_) return AVREC_E_NOWRITER;
    if (controlThread_) return AVREC_E_ALREADYOPEN;
    if (!path || !*path || !params) return AVREC_E_BADARG;
    const std::u16string_view pathView(path);
    if (pathView.size() >= kMaxPath) return AVREC_E_BADARG;
    // The writer takes only its own kind of data.
    const bool streamWriter = writer_->type() != AVREC_WRITER_AVI;
    if (streamWriter != IsStreamFormat(params->format)) return AVREC_E_BADARG;

    const int opened = IsStreamFormat(params->format) ? writer_->OpenStream(path, params) : writer_->Open(path, params);
    if (opened != AVREC_OK) return opened;
    path_ = pathView;
    // Reset before the thread exists: an old ready state or error would otherwise be taken for the
    // new thread's answer below.
    writerResult_ = 0;
    error_ = 0;
    state_ = AVREC_STATE_STARTING;
    command_ = AVREC_CMD_NONE;

    CloseCommandEvents();
    commandPosted_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
    commandTaken_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
    if (commandPosted_ && commandTaken_) {
        controlThread_ = ce::CreateThread(nullptr, 0, &AVRecorder::ControlThreadProc, this, 0, &controlThreadId_);
    }
    // Also reached when an event could not be made. Stop then finds no thread to command or join
    // and only undoes the opened file.
    if (!controlThread_) {
        Stop(AVREC_STOP_CANCEL);
        return AVREC_E_NOMEM;
    }
    running_ = true;
    if (!WaitFor([this] { return state_.load() == AVREC_STATE_READY; }, 100, kStartWaitMs)) {
        ce::Log(u"AVRecorder: the record thread was not ready in %u ms\r\n", kStartWaitMs);
        Stop(AVREC_STOP_CANCEL);
        return AVREC_E_NOMEM;
    }
    if (const int error = error_.load(); error != AVREC_OK) {
        Stop(AVREC_STOP_CANCEL);
        return error;
    }

    callerThreadId_ = ce::GetCurrentThreadId();
    savedPriority_ = ce::GetThreadPriority(ce::GetCurrentThread());
    // Without a known old priority Stop could restore nothing, so none is changed.
    if (savedPriority_ == ce::THREAD_PRIORITY_ERROR_RETURN) return AVREC_OK;
    const std::uint32_t priority = writer_->GetParams()->priority;
    if (priority >= 1 && priority <= 3) {
        const int p = static_cast<int>(priority);
        // A lower number is more urgent on Windows CE: with priority 2 the calling thread gets 1
        // and the recorder's threads get 2, so the caller stays ahead of them.
        ce::SetThreadPriority(ce::GetCurrentThread(), p - 1);
        ce::SetThreadPriority(controlThread_, p);
        if (writerThread_) ce::SetThreadPriority(writerThread_, p);
    }
    return AVREC_OK;
}

// Hands the record command to the control thread through the single command word and waits until
// the word changes, about 5 s at most for each of the two steps. A timeout is only logged.
void AVRecorder::Record() {
    if (!running_.load() || !writer_ || state_.load() == AVREC_STATE_RECORDING || error_.load() != AVREC_OK) return;
    std::uint32_t none = AVREC_CMD_NONE;
    const bool posted = WaitFor(
        [this, &none] {
            // A failed exchange overwrites this with the word it found, so each try must set it
            // again. Finding a record command already there counts as posted.
            none = AVREC_CMD_NONE;
            return command_.compare_exchange_strong(none, AVREC_CMD_RECORD) || none == AVREC_CMD_RECORD;
        },
        100, kCommandWaitMs);
    if (!posted) {
        ce::Log(u"AVRecorder: Record found the command word busy for %u ms\r\n", kCommandWaitMs);
        return;
    }
    ce::SetEvent(commandPosted_);
    const ce::DWORD begin = ce::GetTickCount();
    // The word decides, not the event, which may still be signalled from an earlier command. The
    // unsigned difference holds across the tick counter's wrap: from 0xFFFFFF00 to 0x100 is 512
    // ms.
    while (command_.load() == AVREC_CMD_RECORD) {
        const ce::DWORD waited = ce::GetTickCount() - begin;
        if (waited >= kCommandWaitMs) {
            ce::Log(u"AVRecorder: Record was not taken in %u ms\r\n", kCommandWaitMs);
            return;
        }
        ce::WaitForSingleObject(commandTaken_, kCommandWaitMs - waited);
    }
}

void AVRecorder::Pause(ce::DWORD ms) {
    if (commandPosted_) {
        ce::WaitForSingleObject(commandPosted_, ms);
    } else {
        ce::Sleep(ms);
    }
}

// Called only while no control thread runs, since that thread waits on these handles. Nulling them
// makes a second call harmless.
void AVRecorder::CloseCommandEvents() {
    for (ce::HANDLE* event : {&commandPosted_, &commandTaken_}) {
        if (*event) ce::CloseHandle(*event);
        *event = nullptr;
    }
}

int AVRecorder::PutVideoFrame(const std::uint8_t* data, std::uint32_t length, const AVFrameInfo* info) {
    // Counted before the state is looked at, so that the control thread's tear-down, which
    // leaves the recording state first, waits for this call.
    struct InPut {
        std::atomic<int>& count;
        explicit InPut(std::atomic<int>& c) : count(c) { ++count; }
        ~InPut() { --count; }
    } inPut(inPut_);
    if (!running_.load() || !data || length == 0 || state_.load() != AVREC_STATE_RECORDING ||
        error_.load() != AVREC_OK) {
        return AVREC_E_BADARG;
    }
    if (IsStream()) {
        if (!info) return AVREC_E_BADARG;
        const int result = PutStreamBlock(data, length, info->fileOffset);
        ++framesIn_;
        if (result != AVREC_OK) {
            // Only the first error is kept; once it is set, the check at the top refuses further
            // calls.
            int none = AVREC_OK;
            error_.compare_exchange_strong(none, result);
        }
        return result;
    }
    // QueueFrame copies without a length check of its own, so the pool buffers depend on this
    // bound.
    if (!pool_ || length > poolBufferSize_) return AVREC_E_BADARG;
    const std::uint64_t interval = writer_->frameInterval();
    const std::uint64_t elapsed = elapsed_.load();
    // A frame more than one and a half intervals ahead of its turn is dropped. With an interval of
    // 100 and the next frame due at 400, one at 200 is dropped (400 > 350) and one at 250 is taken
    // (400 is not above 400).
    if (writer_->nextVideoTime() > elapsed + interval + interval / 2) {
        ++framesDropped_;
        return AVREC_OK;
    }
    videoMs_ = static_cast<std::uint32_t>(elapsed);
    if (QueueFrame(data, length, static_cast<std::uint32_t>(elapsed))) {
        ++framesIn_;
    } else {
        ++framesDropped_;
    }
    return AVREC_OK;
}

void AVRecorder::PurgeMessages() {
    if (!notifyWindow_ || !ce::IsWindow(notifyWindow_)) return;
    ce::MSG msg;
    for (const ce::UINT id : {errorMessage_, limitMessage_}) {
        // A filter of 0 to 0 would match every message of the window and remove them all.
        if (id == 0) continue;
        while (ce::PeekMessage(&msg, notifyWindow_, id, id, ce::PM_REMOVE)) {
        }
    }
}

// Joins the control thread, closes the writer, gives the caller its priority back and deletes a
// cancelled AVI file, in that order. A second call before Release finds no thread and no path and
// returns the same error again.
int AVRecorder::Stop(int mode) {
    if (!writer_) return AVREC_OK;
    suppressed_ = true;
    PurgeMessages();
    if (controlThread_) {
        // Gives a pending command time to be taken, since the store below overwrites the word
        // whatever it holds.
        if (!WaitFor([this] { return command_.load() == AVREC_CMD_NONE; }, 25, kCommandWaitMs)) {
            ce::Log(u"AVRecorder: Stop found the command word busy for %u ms\r\n", kCommandWaitMs);
        }
        if (mode == AVREC_STOP_SILENCE_END) silenceFinalAudio_ = true;
        command_ = mode == AVREC_STOP_CANCEL ? AVREC_CMD_CANCEL : AVREC_CMD_STOP;
        ce::SetEvent(commandPosted_);
        // The thread frees what it shares with this object: it is never left behind.
        while (ce::WaitForSingleObject(controlThread_, kJoinWaitMs) != ce::WAIT_OBJECT_0) {
            ce::Log(u"AVRecorder: the record thread has not ended after %u ms\r\n", kJoinWaitMs);
        }
        ce::CloseHandle(controlThread_);
        controlThread_ = nullptr;
        running_ = false;
        // Takes out what the thread posted after the first purge, now that it has ended.
        PurgeMessages();
    }
    CloseCommandEvents();
    // Must come before the deletion: the AVI file is opened without sharing and cannot be deleted
    // while its handle is open.
    writer_->Abort();
    if (savedPriority_ != ce::THREAD_PRIORITY_ERROR_RETURN && callerThreadId_ == ce::GetCurrentThreadId()) {
        ce::SetThreadPriority(ce::GetCurrentThread(), savedPriority_);
    }
    const int result = error_.load();
    // A stream file is written under a temporary name, which its writer deletes when it is
    // discarded (also when it lost a block: its container would point into a hole), so a file
    // of its own name is never this recording's to delete.
    if (mode == AVREC_STOP_CANCEL && !IsStream() && !path_.empty()) ce::DeleteFile(path_.c_str());
    ClearThreadFields();
    return result;
}

void AVRecorder::Release() {
    if (!writer_) return;
    // The control thread uses the writer, so it must have ended before the writer goes.
    if (controlThread_) Stop(AVREC_STOP_CANCEL);
    writer_.reset();
}

std::uint32_t AVRecorder::GetWrittenFrames() const {
    if (!writer_) return 0;
    // For a stream this is a fixed answer, not a count: 3 once a block has come, else 0.
    if (IsStream()) return framesIn_.load() > 0 ? 3 : 0;
    return writer_->chunksAdded();
}

int AVRecorder::ControlThreadPriority() const {
    return controlThread_ ? ce::GetThreadPriority(controlThread_) : ce::THREAD_PRIORITY_ERROR_RETURN;
}

int AVRecorder::WriterThreadPriority() const {
    return controlThread_ && writerThread_ ? ce::GetThreadPriority(writerThread_) : ce::THREAD_PRIORITY_ERROR_RETURN;
}

// --- frame pool ---

int AVRecorder::AllocFramePool() {
    pool_.reset(new (std::nothrow) FramePoolEntry[poolCount_]);
    if (!pool_) return AVREC_E_NOMEM;
    for (std::uint32_t i = 0; i < poolCount_; ++i) {
        pool_[i].buffer = static_cast<std::uint8_t*>(PhoneAlloc(poolBufferSize_));
        if (!pool_[i].buffer) {
            FreeFramePool();
            return AVREC_E_NOMEM;
        }
    }
    return AVREC_OK;
}

void AVRecorder::ResetFramePool() {
    // A slot the caller is filling stays its own; it is empty again once read.
    for (std::uint32_t i = 0; pool_ && i < poolCount_; ++i) {
        std::uint8_t state = FramePoolEntry::Filled;
        pool_[i].state.compare_exchange_strong(state, FramePoolEntry::Empty);
        // A failed exchange above has put the slot's real state here, so it is set again.
        state = FramePoolEntry::Reading;
        pool_[i].state.compare_exchange_strong(state, FramePoolEntry::Empty);
    }
    readCursor_ = 0;
}

// Searches from the read cursor so that frames lie in reading order. With 4 slots and the cursor
// at 2 it tries 2, 3, 0, 1; if all are taken, the newest is slot 1, (2 + 3) % 4.
bool AVRecorder::QueueFrame(const std::uint8_t* data, std::uint32_t length, std::uint32_t time) {
    const std::uint32_t count = poolCount_;
    const std::uint32_t cursor = readCursor_.load();
    const auto fill = [&](FramePoolEntry& entry) {
        std::memcpy(entry.buffer, data, length);
        entry.length = length;
        entry.time = time;
        // Last, because this store hands the slot over: a reader that sees it filled also sees its
        // bytes, length and time.
        entry.state.store(FramePoolEntry::Filled);
    };
    for (std::uint32_t k = 0; k < count; ++k) {
        FramePoolEntry& entry = pool_[(cursor + k) % count];
        std::uint8_t empty = FramePoolEntry::Empty;
        if (entry.state.compare_exchange_strong(empty, FramePoolEntry::Writing)) {
            fill(entry);
            return true;
        }
    }
    if (count < 2) return false;
    // Full: the newest frame gives way to this one, unless it is being read.
    FramePoolEntry& newest = pool_[(cursor + count - 1) % count];
    std::uint8_t filled = FramePoolEntry::Filled;
    if (!newest.state.compare_exchange_strong(filled, FramePoolEntry::Writing)) return false;
    fill(newest);
    return true;
}

void AVRecorder::FreeFramePool() {
    if (!pool_) return;
    // poolCount_ must still be the count the pool was made with.
    for (std::uint32_t i = 0; i < poolCount_; ++i) PhoneFree(pool_[i].buffer);
    pool_.reset();
}
