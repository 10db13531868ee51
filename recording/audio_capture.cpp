// Sound capture on the record-control thread: a ring of buffers on the wave input, polled for
// their done flags, stamped with the running audio time and turned into sound chunks.
#include <cstring>
#include <new>

#include "platform/debug.h"
#include "platform/format.h"
#include "recording/av_recorder.h"
#include "recording/phone_memory.h"

namespace {

// Keeps a ring of buffers moving between the wave input and the sound batches. StartAudioCapture
// queues them all; CollectAudio takes back the finished ones, stamps them and marks them filled;
// MoveAudioToBatch passes them to the writer, queues them again and advances nextAudio_. The
// device fills buffers in the order queued, so both steps walk the ring in that order. audioMs_
// grows with the bytes recorded, and elapsed_ is set from it. FlushAudio drains the ring before
// capture stops.
constexpr ce::UINT kHeaderSize = sizeof(ce::WAVEHDR);

}  // namespace

int AVRecorder::AllocAudioBuffers() {
    audio_.reset(new (std::nothrow) AudioCaptureBuffer[audioCount_]);
    if (!audio_) return AVREC_E_NOMEM;
    for (std::uint32_t i = 0; i < audioCount_; ++i) {
        AudioCaptureBuffer& buffer = audio_[i];
        buffer.header.lpData = static_cast<ce::LPSTR>(PhoneAlloc(audioBufferBytes_));
        if (!buffer.header.lpData) {
            FreeAudioBuffers();
            return AVREC_E_NOMEM;
        }
        buffer.header.dwBufferLength = audioBufferBytes_;
        buffer.header.dwUser = reinterpret_cast<ce::DWORD_PTR>(&buffer);
    }
    return AVREC_OK;
}

void AVRecorder::ResetAudioBuffers() {
    for (std::uint32_t i = 0; audio_ && i < audioCount_; ++i) {
        AudioCaptureBuffer& buffer = audio_[i];
        buffer.header.dwBytesRecorded = 0;
        buffer.header.dwFlags = 0;
        buffer.header.dwLoops = 0;
        buffer.filled = false;
        buffer.time = 0;
    }
    nextAudio_ = 0;
}

bool AVRecorder::Requeue(AudioCaptureBuffer& buffer) {
    return ce::waveInPrepareHeader(waveIn_, &buffer.header, kHeaderSize) == ce::MMSYSERR_NOERROR &&
           ce::waveInAddBuffer(waveIn_, &buffer.header, kHeaderSize) == ce::MMSYSERR_NOERROR;
}

int AVRecorder::StartAudioCapture() {
    if (!waveIn_ || !audio_) return AVREC_E_WAVEINBUFFER;
    for (std::uint32_t i = 0; i < audioCount_; ++i) {
        // StopAudioCapture also undoes a half-finished start, where only some of the headers are
        // queued.
        if (!Requeue(audio_[i])) {
            StopAudioCapture();
            return AVREC_E_WAVEINBUFFER;
        }
    }
    if (ce::waveInStart(waveIn_) != ce::MMSYSERR_NOERROR) {
        StopAudioCapture();
        return AVREC_E_WAVEINBUFFER;
    }
    nextAudio_ = 0;
    return AVREC_OK;
}

void AVRecorder::StopAudioCapture() {
    if (!waveIn_ || !audio_) return;
    ce::waveInStop(waveIn_);
    // A header still queued cannot be unprepared, so the reset must come first. Headers that
    // CollectAudio took back have no flags left and are passed over below.
    ce::waveInReset(waveIn_);
    for (std::uint32_t i = 0; i < audioCount_; ++i) {
        if (audio_[i].header.dwFlags & ce::WHDR_PREPARED) {
            ce::waveInUnprepareHeader(waveIn_, &audio_[i].header, kHeaderSize);
        }
    }
    ResetAudioBuffers();
}

void AVRecorder::CollectAudio(bool silenceAll) {
    if (!audio_) return;
    const bool eightBit = writer_->GetParams()->bitsPerSample == 8;
    // Stops at the first buffer that is not done, since those queued after it cannot be done
    // earlier.
    for (std::uint32_t k = 0; k < audioCount_; ++k) {
        AudioCaptureBuffer& buffer = audio_[(nextAudio_ + k) % audioCount_];
        // Collected earlier and not moved yet: its place in the ring is kept.
        if (buffer.filled) continue;
        // The header is the device's while it is queued: the unprepare, answered under the
        // device's lock, is the poll of its done flag.
        if (ce::waveInUnprepareHeader(waveIn_, &buffer.header, kHeaderSize) != ce::MMSYSERR_NOERROR) break;
        if (!(buffer.header.dwFlags & ce::WHDR_DONE)) break;
        buffer.header.dwFlags = 0;
        buffer.filled = true;
        const ce::DWORD bytes = buffer.header.dwBytesRecorded;
        if (bytes == 0) {
            // Queued again when its turn comes, without a chunk; the sound goes on in the next.
            ce::OutputDebugString(u"(empty buffer)");
            continue;
        }
        const std::uint32_t before = elapsed_.load();
        buffer.time = audioMs_;
        // A part-filled buffer adds its share: 800 of 1600 bytes in a 100 ms buffer add 50. The
        // stamp above is taken first, so it marks where the buffer starts. The product is 64-bit
        // so that it cannot overflow.
        audioMs_ += static_cast<std::uint32_t>(std::uint64_t{audioBufferMs_} * bytes / buffer.header.dwBufferLength);
        ce::OutputDebugString(ce::Format(u"(CT=%lu, AT=%lu, BufSize=%lu)", before, audioMs_, bytes).c_str());
        elapsed_ = audioMs_;
        // Silence keeps the length; 8-bit samples are unsigned.
        if (leadingSilent_ > 0 || silenceAll) {
            std::memset(buffer.header.lpData, eightBit ? 0x80 : 0x00, bytes);
            // Counts buffers that held sound; empty ones do not use it up.
            if (leadingSilent_ > 0) --leadingSilent_;
        }
    }
}

int AVRecorder::MoveAudioToBatch() {
    if (!audio_) return AVREC_OK;
    std::uint32_t moved = 0;
    while (audio_[nextAudio_].filled) {
        AudioCaptureBuffer& buffer = audio_[nextAudio_];
        if (buffer.header.dwBytesRecorded > 0) {
            if (!audioBatch_) {
                audioBatch_ = AllocBatch(audioBatchCapacity_, writer_->GetMaxAudioChunk());
                if (!audioBatch_) return AVREC_E_NOMEM;
            }
            const int added = writer_->AddAudio(reinterpret_cast<const std::uint8_t*>(buffer.header.lpData),
                                                buffer.header.dwBytesRecorded, buffer.time, audioBatch_);
            // The buffer stays filled and nextAudio_ stays put, so its sound is still in the ring.
            if (added != AVREC_OK) return added;
        }
        buffer.filled = false;
        buffer.header.dwBytesRecorded = 0;
        buffer.header.dwLoops = 0;
        buffer.header.dwFlags = 0;
        // From here the device may overwrite the memory, so the bytes must have gone to AddAudio
        // before.
        if (!Requeue(buffer)) return AVREC_E_WAVEINBUFFER;
        nextAudio_ = (nextAudio_ + 1) % audioCount_;
        if (audioBatch_ && audioBatch_->Full()) {
            if (const int handed = HandOver(audioBatch_, WM_AVREC_AUDIO_BATCH); handed != AVREC_OK) return handed;
        }
        // Moves at most half the ring in one call, 4 of 8 buffers; the rest stay filled for the
        // next.
        if (++moved >= audioCount_ / 2) return AVREC_OK;
    }
    return AVREC_OK;
}

// The reset marks the buffers still queued as done, part-filled or empty, so one CollectAudio can
// take them all. The loop is needed because each move stops at half the ring. It ends because only
// CollectAudio sets filled, and the buffers queued again go to a stopped device.
int AVRecorder::FlushAudio() {
    if (!audio_ || !waveIn_) return AVREC_OK;
    ce::waveInStop(waveIn_);
    ce::waveInReset(waveIn_);
    CollectAudio(silenceFinalAudio_.load());
    int result = AVREC_OK;
    while (audio_[nextAudio_].filled) {
        result = MoveAudioToBatch();
        if (result != AVREC_OK) {
            StopAudioCapture();
            return result;
        }
    }
    if (audioBatch_ && audioBatch_->count > 0) result = HandOver(audioBatch_, WM_AVREC_AUDIO_BATCH);
    StopAudioCapture();
    return result;
}

// Capture must have stopped before this, or the device could write into freed memory.
void AVRecorder::FreeAudioBuffers() {
    if (!audio_) return;
    for (std::uint32_t i = 0; i < audioCount_; ++i) PhoneFree(audio_[i].header.lpData);
    audio_.reset();
}
