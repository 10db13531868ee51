// What the recorder hands its data to: the parameters, limits and counters both media-file
// writers share, and the operations each gives. Created and opened on the caller's thread, fed
// by the record-control thread (Add...), written by the writer thread (Write...), closed on the
// record-control thread once the writer thread has ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "recording/av_recorder_params.h"
#include "recording/media_batch.h"

class CMediaWriter {
public:
    static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

    CMediaWriter() = default;
    virtual ~CMediaWriter();
    CMediaWriter(const CMediaWriter&) = delete;
    CMediaWriter& operator=(const CMediaWriter&) = delete;

    // AVREC_E_ALREADYINIT when a type is set; AVREC_E_BADARG for a type the writer refuses.
    int Init(std::uint16_t type, std::uint16_t subtype);
    void Uninit();
    // The opening both writers run first: parameters checked and copied, limits, counters and
    // the buffer counts of the registry. A failure leaves the writer aborted.
    virtual int Open(const ce::WCHAR* path, const AVRecorderParams* params);
    // Closes an open file without finishing it.
    virtual void Abort();
    const AVRecorderParams* GetParams() const { return &params_; }

    virtual int Close(bool cancel) = 0;
    virtual bool IsTypeSupported(std::uint16_t type, std::uint16_t subtype) const = 0;
    virtual bool IsVideoSizeSupported(std::uint32_t width, std::uint32_t height) const = 0;
    virtual bool IsFormatSupported(std::uint16_t format) const = 0;
    virtual std::uint32_t GetAudioBufferMs() const = 0;
    virtual std::uint32_t GetAudioBufferBytes() const = 0;
    virtual std::uint32_t GetAudioBatchFactor() const = 0;
    virtual std::uint32_t GetMaxAudioChunk() const = 0;
    // Add: 0, AVREC_BATCH_FULL or a negative error. Write: 0, AVREC_LIMIT_REACHED or a negative
    // error.
    virtual int AddAudio(const std::uint8_t* data, std::uint32_t length, std::uint32_t time, MediaBatch* batch) = 0;
    virtual int WriteAudioBatch(MediaBatch* batch) = 0;
    virtual std::uint32_t GetFrameBufferSize() const = 0;
    virtual std::uint32_t GetMaxVideoChunk() const = 0;
    virtual int AddVideo(const std::uint8_t* data, std::uint32_t length, std::uint32_t time, MediaBatch* batch) = 0;
    virtual int WriteVideoBatch(MediaBatch* batch) = 0;
    // The size the file will have once finished.
    virtual std::uint64_t GetFileSize() const = 0;
    virtual int AddBlock(const std::uint8_t* data, std::uint32_t length, std::uint32_t offset, MediaBatch* batch) = 0;
    virtual int WriteBlocks(MediaBatch* batch) = 0;
    virtual int OpenStream(const ce::WCHAR* path, const AVRecorderParams* params) = 0;

    std::uint16_t type() const { return type_; }
    std::uint16_t subtype() const { return subtype_; }
    bool IsOpen() const { return open_; }
    std::uint32_t frameInterval() const { return frameInterval_; }
    std::uint32_t chunksAdded() const { return chunksAdded_.load(); }
    std::uint32_t chunksWritten() const { return chunksWritten_; }
    std::uint32_t repeatedChunks() const { return repeated_; }
    std::uint64_t nextVideoTime() const { return nextVideoTime_.load(); }
    std::uint64_t timeLimit() const { return timeLimit_; }
    std::uint64_t sizeLimit() const { return sizeLimit_; }
    std::uint64_t frameLimit() const { return frameLimit_; }
    std::uint64_t bytesWritten() const { return bytesWritten_; }
    bool videoEnded() const { return videoEnded_; }
    bool audioEnded() const { return audioEnded_; }

protected:
    std::uint16_t type_ = 0;
    std::uint16_t subtype_ = 0;
    bool open_ = false;
    // Set on the writer thread when a stream stopped for good (limit or write failure).
    bool videoEnded_ = false;
    bool audioEnded_ = false;
    std::uint32_t frameRate_ = 0;
    std::uint32_t frameInterval_ = 0;
    // Read by the caller's thread while the record-control thread adds.
    std::atomic<std::uint32_t> chunksAdded_{0};
    std::uint32_t chunksWritten_ = 0;
    std::uint32_t repeated_ = 0;
    std::uint64_t frameLimit_ = kNone;
    std::atomic<std::uint64_t> nextVideoTime_{0};
    std::uint64_t audioTime_ = 0;
    std::uint64_t timeLimit_ = kNone;
    std::uint64_t bytesWritten_ = 0;
    std::uint32_t headerLength_ = 0;
    std::uint64_t sizeLimit_ = kNone;
    AVRecorderParams params_{};
};

// a + b, at most kNone.
inline std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > CMediaWriter::kNone - b ? CMediaWriter::kNone : a + b;
}
