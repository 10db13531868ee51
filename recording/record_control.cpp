// The record-control thread: set-up from the parameter block, the loop of commands, frames,
// sound, time and reports, and the tear-down.
#include "recording/av_recorder.h"

#include "platform/clock.h"
#include "platform/window.h"

namespace {

// Rounds up: 1000 ms at 67 ms a frame gives 15. A zero divisor gives 0, which the callers'
// minimums then raise.
std::uint32_t CeilDiv(std::uint32_t a, std::uint32_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

}  // namespace

ce::DWORD AVRecorder::ControlThreadProc(void* engine) {
    if (!engine) return static_cast<ce::DWORD>(-1);
    return static_cast<ce::DWORD>(static_cast<AVRecorder*>(engine)->ControlThread());
}

// Runs on the control thread before the loop. Bad parameters return at once; a failed allocation
// or device records its error and set-up carries on, leaving whatever was obtained for TearDown to
// release.
void AVRecorder::SetUp() {
    writerResult_ = 0;
    error_ = 0;
    command_ = AVREC_CMD_NONE;
    silenceFinalAudio_ = false;
    elapsed_ = 0;
    audioMs_ = 0;
    videoMs_ = 0;
    framesIn_ = 0;
    framesDropped_ = 0;
    controlPasses_ = 0;
    // Cleared before anything can fail, because TearDown frees these pointers even after an early
    // return.
    audioBatch_ = videoBatch_ = streamBatch_ = nullptr;
    audioBatchCapacity_ = videoBatchCapacity_ = streamBatchCapacity_ = 0;
    poolBufferSize_ = 0;
    poolCount_ = 0;
    readCursor_ = 0;
    waveIn_ = nullptr;
    audioBufferBytes_ = audioBufferMs_ = 0;
    audioCount_ = 0;
    nextAudio_ = 0;
    queued_ = 0;
    for (auto& posted : posted_) posted = 0;
    writerStopMode_ = 0;
    writerThread_ = nullptr;
    writerThreadId_ = 0;
    suppressed_ = false;

    const AVRecorderParams& params = *writer_->GetParams();
    notifyWindow_ = params.notifyWindow;
    errorMessage_ = params.errorMessage;
    limitMessage_ = params.limitMessage;
    // Keeps the first error, so a later failure does not hide the cause.
    const auto fail = [this](int error) {
        if (error_.load() == AVREC_OK) error_ = error;
    };
    // Checks more than the base Open, which leaves the limit message, the frame size and a zero
    // frame interval untested.
    if (errorMessage_ == 0 || limitMessage_ == 0 || !notifyWindow_ || !ce::IsWindow(notifyWindow_) ||
        (!params.audioEnabled && !params.videoEnabled) || params.width == 0 || params.height == 0 ||
        writer_->frameInterval() == 0) {
        fail(AVREC_E_BADARG);
        return;
    }
    timeLimit_ = params.limitType == AVREC_LIMIT_TIME ? params.limitValue + 250 : 0xFFFFFFFF;
    // A sum past 32 bits would wrap to a few milliseconds, so such a limit becomes 0xFFFFFFFF,
    // which the loop takes as no limit.
    if (params.limitType == AVREC_LIMIT_TIME && params.limitValue > 0xFFFFFFFF - 250) timeLimit_ = 0xFFFFFFFF;

    if (IsStreamFormat(params.format)) {
        poolBufferSize_ = writer_->GetFrameBufferSize();
        // Stream formats get a batch of one chunk, and neither a frame pool nor a sound device is
        // set up for them.
        streamBatchCapacity_ = 1;
        streamBatch_ = AllocBatch(streamBatchCapacity_, writer_->GetMaxVideoChunk());
        if (!streamBatch_) fail(AVREC_E_NOMEM);
    } else {
        if (params.videoEnabled) {
            poolCount_ = params.videoPoolCount;
            poolBufferSize_ = writer_->GetFrameBufferSize();
            if (AllocFramePool() != AVREC_OK) {
                fail(AVREC_E_NOMEM);
            } else {
                ResetFramePool();
            }
            // Enough frames to cover one write interval, but at least 3: an interval of 100 ms at
            // 67 ms a frame gives 2, raised to 3.
            videoBatchCapacity_ = std::max<std::uint32_t>(3, CeilDiv(params.videoWriteInterval, writer_->frameInterval()));
            videoBatch_ = AllocBatch(videoBatchCapacity_, writer_->GetMaxVideoChunk());
            if (!videoBatch_) fail(AVREC_E_NOMEM);
        }
        if (params.audioEnabled) {
            audioCount_ = params.audioBufferCount;
            audioBufferBytes_ = writer_->GetAudioBufferBytes();
            audioBufferMs_ = writer_->GetAudioBufferMs();
            if (AllocAudioBuffers() != AVREC_OK) {
                fail(AVREC_E_NOMEM);
            } else {
                const ce::WAVEFORMATEX format = ce::PcmFormat(params.sampleRate, params.bitsPerSample, params.channels);
                // CALLBACK_NULL means the device announces nothing when a buffer is full, so the
                // loop has to poll for finished sound on its passes.
                if (ce::waveInOpen(&waveIn_, ce::WAVE_MAPPER, &format, 0, 0, ce::CALLBACK_NULL) != ce::MMSYSERR_NOERROR) {
                    // TearDown closes any handle that is not null, so a failed open must not leave
                    // one behind.
                    waveIn_ = nullptr;
                    fail(AVREC_E_WAVEINOPEN);
                } else {
                    for (std::uint32_t i = 0; i < audioCount_; ++i) {
                        if (audio_[i].header.dwFlags & ce::WHDR_PREPARED) {
                            ce::waveInUnprepareHeader(waveIn_, &audio_[i].header, sizeof(ce::WAVEHDR));
                        }
                    }
                    ResetAudioBuffers();
                }
            }
            // Counted in buffers, then multiplied by the writer's factor: a 1000 ms interval with
            // 200 ms buffers and factor 1 gives 5 chunks.
            audioBatchCapacity_ = std::max<std::uint32_t>(2, CeilDiv(params.audioWriteInterval, audioBufferMs_)) *
                                  writer_->GetAudioBatchFactor();
            audioBatch_ = AllocBatch(audioBatchCapacity_, writer_->GetMaxAudioChunk());
            if (!audioBatch_) fail(AVREC_E_NOMEM);
        }
    }
    if (!params.noWriterThread) {
        // Started last, once the batches exist. It starts even when an allocation above failed;
        // TearDown then ends it like any other.
        writerThread_ = ce::CreateThread(nullptr, 0, &AVRecorder::WriterThreadProc, this, 0, &writerThreadId_);
        if (!writerThread_) fail(AVREC_E_NOMEM);
    }
}

void AVRecorder::Report() {
    const int error = error_.load();
    if (!suppressed_.load() && notifyWindow_) {
        // A reached limit has its own message; every other error shares errorMessage_. Posting
        // does not wait for the window to handle it.
        ce::PostMessage(notifyWindow_, error == AVREC_LIMIT_REACHED ? limitMessage_ : errorMessage_, 0, 0);
    }
}

// Each pass takes at most one command, then the writer thread's result, then moves data while
// recording. An error does not end the loop: STOP or CANCEL must arrive before TearDown runs, even
// after a failed set-up.
int AVRecorder::ControlThread() {
    leadingSilent_ = 1;
    if (!writer_) {
        error_ = AVREC_E_BADARG;
        state_ = AVREC_STATE_READY;
        return AVREC_E_BADARG;
    }
    SetUp();
    // A failed set-up is Start's to answer, not the window's.
    if (error_.load() != AVREC_OK) suppressed_ = true;
    // Set after error_ and suppressed_, so a thread that sees READY finds the outcome of the
    // set-up already settled.
    state_ = AVREC_STATE_READY;

    const AVRecorderParams& params = *writer_->GetParams();
    const bool stream = IsStreamFormat(params.format);
    const bool video = params.videoEnabled != 0;
    const bool audio = params.audioEnabled != 0 && !stream;
    const auto setError = [this](int error) {
        int none = AVREC_OK;
        // Swaps only while error_ is still AVREC_OK, in one atomic step, so the first error wins.
        error_.compare_exchange_strong(none, error);
    };
    ce::DWORD lastTick = ce::GetTickCount();
    int endMode = 0;
    while (endMode == 0) {
        ++controlPasses_;
        switch (command_.load()) {
        case AVREC_CMD_RECORD:
            // Ignored while already recording or after an error, yet the command is still cleared
            // and acknowledged below.
            if (state_.load() != AVREC_STATE_RECORDING && error_.load() == AVREC_OK) {
                int started = AVREC_OK;
                if (!stream) {
                    ResetFramePool();
                    if (audio) started = StartAudioCapture();
                }
                if (started != AVREC_OK) {
                    setError(started);
                } else {
                    leadingSilent_ = 1;
                    state_ = AVREC_STATE_RECORDING;
                    // Restarts the clock, so the time spent waiting for the command is not counted
                    // as recorded.
                    lastTick = ce::GetTickCount();
                }
            }
            command_ = AVREC_CMD_NONE;
            // Signalled whether or not recording began; the outcome lies in state_ and error_.
            ce::SetEvent(commandTaken_);
            break;
        case AVREC_CMD_STOP:
            state_ = AVREC_STATE_READY;
            if (!stream) {
                // Without an error, what is still buffered is flushed to the batches' writer;
                // after one it is discarded.
                if (error_.load() == AVREC_OK) {
                    const int sound = audio ? FlushAudio() : AVREC_OK;
                    const int frames = video ? FlushVideo() : AVREC_OK;
                    // Only negative results count as failures here, and when both streams fail the
                    // sound's error is kept.
                    if (sound < 0) {
                        setError(sound);
                    } else if (frames < 0) {
                        setError(frames);
                    }
                } else {
                    StopAudioCapture();
                    ResetFramePool();
                }
            }
            endMode = 1;
            command_ = AVREC_CMD_NONE;
            break;
        case AVREC_CMD_CANCEL:
            state_ = AVREC_STATE_READY;
            if (!stream) {
                StopAudioCapture();
                ResetFramePool();
            }
            // Mode 2 is passed to the writer thread and makes TearDown close the file as
            // cancelled.
            endMode = 2;
            command_ = AVREC_CMD_NONE;
            break;
        case AVREC_CMD_NONE: break;
        default: command_ = AVREC_CMD_NONE; break;
        }
        if (endMode != 0) break;

        if (error_.load() == AVREC_OK) {
            // Carries the writer thread's failure or reached limit over to this thread, where it
            // stops further moving of data and is reported below.
            if (const int result = writerResult_.load(); result != AVREC_OK) setError(result);
        }
        if (error_.load() == AVREC_OK) {
            if (state_.load() != AVREC_STATE_RECORDING) {
                Pause(50);
            } else {
                const auto passTicks = [&lastTick, this] {
                    const ce::DWORD now = ce::GetTickCount();
                    const ce::DWORD delta = now >= lastTick ? now - lastTick : now - lastTick - 1;
                    lastTick = now;
                    elapsed_ = elapsed_.load() + delta;
                };
                if (stream) {
                    passTicks();
                    Pause(50);
                } else {
                    // Ends the capture but not the loop, which goes on reporting the error until a
                    // command ends it.
                    const auto stopOn = [this, &setError](int result) {
                        setError(result);
                        state_ = AVREC_STATE_READY;
                        ResetFramePool();
                        StopAudioCapture();
                    };
                    if (video) {
                        if (const int result = MoveFrameToBatch(); result != AVREC_OK) stopOn(result);
                    }
                    // Checked again because a failed frame has just stopped the capture through
                    // stopOn.
                    if (audio && error_.load() == AVREC_OK) {
                        CollectAudio(false);
                        if (const int result = MoveAudioToBatch(); result != AVREC_OK) stopOn(result);
                    }
                    passTicks();
                    const std::uint32_t elapsed = elapsed_.load();
                    // Both the clock and the time of at least one stream must pass the limit. With
                    // a limit of 10250, elapsed 10260 and video at 10200, video alone goes on
                    // until its own time passes 10250.
                    if (error_.load() == AVREC_OK && timeLimit_ != 0xFFFFFFFF && timeLimit_ < elapsed &&
                        ((video && timeLimit_ < videoMs_.load()) || (audio && timeLimit_ < audioMs_))) {
                        // The writer trims what lies past the limit and reports it.
                        const int frames = video ? FlushVideo() : AVREC_OK;
                        const int sound = audio ? FlushAudio() : AVREC_OK;
                        // Raised here when the video flush returns nonzero and the sound flush, if
                        // there is sound, does too. While either stream still returns AVREC_OK,
                        // the loop goes on.
                        if ((!audio || sound != AVREC_OK) && frames != AVREC_OK) setError(AVREC_LIMIT_REACHED);
                    }
                    Pause(10);
                }
            }
        }
        // Repeats on each pass until STOP or CANCEL arrives, so the window is posted to about
        // every 100 ms unless suppressed_ is set. The sleep keeps the loop from spinning.
        if (error_.load() != AVREC_OK) {
            Report();
            ce::Sleep(100);
        }
    }
    TearDown(endMode);
    return error_.load();
}

// The order matters: the writer thread ends before the file is closed, and the buffers go last,
// when neither that thread nor a frame copy can still use them.
void AVRecorder::TearDown(int endMode) {
    if (writerThread_) {
        // Stored before WM_QUIT is posted, so the mode is in place when the writer thread sees the
        // message.
        writerStopMode_ = endMode;
        ce::PostThreadMessage(writerThreadId_, ce::WM_QUIT, 0, 0);
        ce::WaitForSingleObject(writerThread_, ce::INFINITE);
        ce::CloseHandle(writerThread_);
        writerThread_ = nullptr;
    }
    // A stream file that lost a block would have a hole its container points into: it goes.
    const int closed = writer_->Close(endMode == 2 || (IsStream() && error_.load() < 0));
    // Set after the loop, so this error reaches the caller as the thread's result and not through
    // Report.
    if (error_.load() == AVREC_OK && closed != AVREC_OK) error_ = closed;

    // A PutVideoFrame that saw the recording state may still be copying.
    while (inPut_.load() != 0) ce::Sleep(10);
    MediaBatch::Free(audioBatch_);
    MediaBatch::Free(videoBatch_);
    MediaBatch::Free(streamBatch_);
    audioBatch_ = videoBatch_ = streamBatch_ = nullptr;
    if (waveIn_) {
        // waveInClose fails while buffers are still queued, so capture stops first; the buffers
        // are freed once the device can no longer fill them.
        StopAudioCapture();
        ce::waveInClose(waveIn_);
        waveIn_ = nullptr;
    }
    FreeAudioBuffers();
    FreeFramePool();
}
