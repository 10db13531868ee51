// The writer thread and the hand-over of video and stream batches to it.
#include <algorithm>

#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/format.h"
#include "platform/window.h"
#include "recording/av_recorder.h"

namespace {

// Tries of a stream batch before the block is given up, 200 ms apart.
constexpr int kStreamBatchTries = 10;

// GetPostedBatches relies on this test before it turns a message into an index of posted_.
bool IsBatchMessage(ce::UINT message) {
    return message == WM_AVREC_VIDEO_BATCH || message == WM_AVREC_AUDIO_BATCH || message == WM_AVREC_STREAM_BATCH;
}

}  // namespace

ce::DWORD AVRecorder::WriterThreadProc(void* engine) {
    if (!engine) return static_cast<ce::DWORD>(-1);
    return static_cast<ce::DWORD>(static_cast<AVRecorder*>(engine)->WriterThread());
}

// Runs on the writer thread, or on the caller's own thread when HandOver finds no writer thread.
int AVRecorder::WriteBatch(ce::UINT message, MediaBatch* batch) {
    switch (message) {
    case WM_AVREC_VIDEO_BATCH: return writer_->WriteVideoBatch(batch);
    case WM_AVREC_AUDIO_BATCH: return writer_->WriteAudioBatch(batch);
    case WM_AVREC_STREAM_BATCH: return writer_->WriteBlocks(batch);
    default: return AVREC_E_BADARG;
    }
}

// Mode 0 keeps the loop running and 2 means cancel. The mode is looked at between messages, so a
// thread waiting in GetMessage notices a change once some message wakes it.
int AVRecorder::WriterThread() {
    ce::MSG msg;
    // Frees the batch whether it was written or not, since HandOver gave up its pointer. The first
    // result other than AVREC_OK stays in writerResult_, and later batches are then dropped
    // unwritten. queued_ falls last, so a batch counts as queued until it is written and freed.
    const auto take = [this, &msg](bool write) {
        auto* batch = reinterpret_cast<MediaBatch*>(msg.wParam);
        if (write && error_.load() == AVREC_OK && writerResult_.load() == AVREC_OK) {
            writerResult_ = WriteBatch(msg.message, batch);
        }
        MediaBatch::Free(batch);
        --queued_;
    };
    while (writerStopMode_.load() == 0) {
        if (ce::GetMessage(&msg, nullptr, 0, 0) <= 0 || msg.message == ce::WM_QUIT) break;
        if (IsBatchMessage(msg.message)) take(true);
        ce::Sleep(10);
    }
    // What is still queued: written on a stop, dropped on a cancel.
    while (ce::PeekMessage(&msg, nullptr, 0, 0, ce::PM_REMOVE)) {
        if (IsBatchMessage(msg.message)) take(writerStopMode_.load() != 2);
    }
    return 0;
}

std::uint32_t AVRecorder::GetPostedBatches(ce::UINT message) const {
    return IsBatchMessage(message) ? posted_[message - WM_AVREC_VIDEO_BATCH].load() : 0;
}

// Takes the batch over. With a writer thread the caller's pointer is null afterwards, whether the
// post worked or not; without one the batch is written at once, cleared, and left with the caller
// for reuse.
int AVRecorder::HandOver(MediaBatch*& batch, ce::UINT message) {
    if (writerThread_) {
        // Counted before the post, because the writer thread may take the batch and count it down
        // before PostThreadMessage even returns.
        ++queued_;
        if (!ce::PostThreadMessage(writerThreadId_, message, reinterpret_cast<ce::WPARAM>(batch), 0)) {
            --queued_;
            MediaBatch::Free(batch);
            batch = nullptr;
            return AVREC_E_NOMEM;
        }
        batch = nullptr;
        ++posted_[message - WM_AVREC_VIDEO_BATCH];
        return AVREC_OK;
    }
    const int result = WriteBatch(message, batch);
    batch->Clear();
    return result;
}

int AVRecorder::MoveFrameToBatch() {
    FramePoolEntry& entry = pool_[readCursor_.load()];
    std::uint8_t filled = FramePoolEntry::Filled;
    // Claims the slot in one atomic step; a slot that is not Filled means there is nothing to
    // move, which is no error.
    if (!entry.state.compare_exchange_strong(filled, FramePoolEntry::Reading)) return AVREC_OK;
    for (;;) {
        if (!videoBatch_) {
            videoBatch_ = AllocBatch(videoBatchCapacity_, writer_->GetMaxVideoChunk());
            if (!videoBatch_) {
                // The frame goes back to Filled with the cursor unmoved, so a later call can try
                // it again.
                entry.state = FramePoolEntry::Filled;
                return AVREC_E_NOMEM;
            }
        }
        const int added = writer_->AddVideo(entry.buffer, entry.length, entry.time, videoBatch_);
        if (added != AVREC_BATCH_FULL) {
            // The cursor moves on before the slot is marked Empty and can be filled again; with 4
            // slots it goes from 3 back to 0.
            readCursor_ = (readCursor_.load() + 1) % poolCount_;
            entry.state = FramePoolEntry::Empty;
            if (added != AVREC_OK) return added;
        } else if (videoBatch_->count == 0) {
            // Not even alone does it fit a batch.
            readCursor_ = (readCursor_.load() + 1) % poolCount_;
            entry.state = FramePoolEntry::Empty;
            return AVREC_E_BADARG;
        }
        int handed = AVREC_OK;
        if (videoBatch_->Full()) handed = HandOver(videoBatch_, WM_AVREC_VIDEO_BATCH);
        // A frame that was added is done with. One that met a full batch goes round again with a
        // fresh batch, unless the hand-over failed, in which case it is dropped so that the ring
        // does not stall on it.
        if (added != AVREC_BATCH_FULL || handed != AVREC_OK) {
            if (added == AVREC_BATCH_FULL) {
                readCursor_ = (readCursor_.load() + 1) % poolCount_;
                entry.state = FramePoolEntry::Empty;
            }
            return handed;
        }
    }
}

int AVRecorder::FlushVideo() {
    int result = AVREC_OK;
    while (pool_ && pool_[readCursor_.load()].state.load() == FramePoolEntry::Filled) {
        result = MoveFrameToBatch();
        if (result != AVREC_OK) {
            ResetFramePool();
            return result;
        }
    }
    // The last batch is usually only part full, so it is sent here whatever room it has left.
    if (videoBatch_ && videoBatch_->count > 0) result = HandOver(videoBatch_, WM_AVREC_VIDEO_BATCH);
    ResetFramePool();
    return result;
}

int AVRecorder::PutStreamBlock(const std::uint8_t* data, std::uint32_t length, std::uint32_t offset) {
    for (;;) {
        // An empty batch too small for this block is replaced: 200000 bytes do not fit a data area
        // of 153600, so the next one is allocated with 200000.
        if (streamBatch_ && streamBatch_->count == 0 && streamBatch_->dataCapacity < length) {
            MediaBatch::Free(streamBatch_);
            streamBatch_ = nullptr;
        }
        for (int tries = 0; !streamBatch_; ++tries) {
            if (tries == kStreamBatchTries) return AVREC_E_NOMEM;
            streamBatch_ = AllocBatch(std::max<std::uint32_t>(streamBatchCapacity_, 1),
                                      std::max(writer_->GetMaxVideoChunk(), length));
            if (!streamBatch_) {
                ce::OutputDebugString(
                    ce::Format(u"[Dir-IR] %d : Vdo Mem is not enough and allocate again.", ce::GetTickCount()).c_str());
                ce::Sleep(200);
            }
        }
        const int added = writer_->AddBlock(data, length, offset, streamBatch_);
        if (added != AVREC_OK && added != AVREC_BATCH_FULL) return added;
        if (streamBatch_->Full() || added == AVREC_BATCH_FULL) {
            if (streamBatch_->count == 0) {
                MediaBatch::Free(streamBatch_);
                streamBatch_ = nullptr;
                continue;
            }
            const int handed = HandOver(streamBatch_, WM_AVREC_STREAM_BATCH);
            // If the block was added it went out with this batch and the work is done; if the
            // batch was full beforehand, the block still waits and the loop starts another batch
            // for it.
            if (handed != AVREC_OK || added == AVREC_OK) return handed;
        } else {
            return AVREC_OK;
        }
    }
}
