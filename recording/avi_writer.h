// Motion-JPEG AVI files with an optional PCM sound stream (RIFF AVI 1.0): a provisional header
// at Open, "00dc" and "01wb" chunks appended batch by batch, the idx1 index and the final
// header at Close. A cancelled file is closed as it is.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/types.h"
#include "recording/media_writer.h"

class CAviWriter : public CMediaWriter {
public:
    // Header lengths without and with sound.
    static constexpr std::uint32_t kVideoHeaderLength = 236;
    static constexpr std::uint32_t kAudioHeaderLength = 348;
    // Index entries a block holds.
    static constexpr std::uint32_t kIndexBlockEntries = 4096;
    // An AVI ends as at a size limit before its 32-bit sizes run out.
    static constexpr std::uint64_t kMaxFileSize = 0x7FFFFFFF;
    static constexpr std::uint32_t kIndexFlags = 0x10;  // AVIIF_KEYFRAME

    CAviWriter() = default;
    ~CAviWriter() override;

    int Open(const ce::WCHAR* path, const AVRecorderParams* params) override;
    void Abort() override;
    int Close(bool cancel) override;
    bool IsTypeSupported(std::uint16_t type, std::uint16_t subtype) const override;
    bool IsVideoSizeSupported(std::uint32_t, std::uint32_t) const override { return true; }
    bool IsFormatSupported(std::uint16_t) const override { return true; }
    std::uint32_t GetAudioBufferMs() const override { return audioBufferMs_; }
    std::uint32_t GetAudioBufferBytes() const override { return audioBufferBytes_; }
    std::uint32_t GetAudioBatchFactor() const override { return 1; }
    std::uint32_t GetMaxAudioChunk() const override { return audioBufferBytes_ + 8; }
    int AddAudio(const std::uint8_t* data, std::uint32_t length, std::uint32_t time, MediaBatch* batch) override;
    int WriteAudioBatch(MediaBatch* batch) override;
    std::uint32_t GetFrameBufferSize() const override { return frameBufferSize_; }
    std::uint32_t GetMaxVideoChunk() const override;
    int AddVideo(const std::uint8_t* data, std::uint32_t length, std::uint32_t time, MediaBatch* batch) override;
    int WriteVideoBatch(MediaBatch* batch) override;
    // Bytes written, plus the idx1 chunk still to come.
    std::uint64_t GetFileSize() const override;
    int AddBlock(const std::uint8_t*, std::uint32_t, std::uint32_t, MediaBatch*) override { return AVREC_OK; }
    int WriteBlocks(MediaBatch*) override { return AVREC_OK; }
    int OpenStream(const ce::WCHAR*, const AVRecorderParams*) override { return AVREC_OK; }

    std::uint32_t headerLength() const { return headerLength_; }
    std::uint32_t indexEntries() const { return indexEntries_; }

private:
    struct IndexBlock;

    int CreateFileAndHeader();
    void BuildHeader();
    // The avih and strh bodies from the counts so far.
    void FillHeader();
    int Finish(bool cancel);
    // The trimming at the limits and the write, for either stream.
    int WriteBatch(MediaBatch* batch, bool audio);
    int AppendIndex(bool audio, std::uint32_t count, const std::uint32_t* sizes);
    int AddIndexBlock();
    int WriteIndex();
    void FreeIndex();
    bool WriteAll(const void* data, std::uint32_t length);

    ce::HANDLE file_ = ce::INVALID_HANDLE_VALUE;
    std::u16string path_;
    // Where the fields patched at Close lie in the header image.
    std::uint32_t riffSizeAt_ = 0;
    std::uint32_t avihAt_ = 0;
    std::uint32_t videoStrhAt_ = 0;
    std::uint32_t audioStrhAt_ = 0;
    std::uint32_t moviSizeAt_ = 0;
    std::uint32_t indexEntries_ = 0;
    std::uint64_t moviOffset_ = 4;  // of the next chunk, from the "movi" code
    std::uint64_t moviSize_ = 4;
    std::uint32_t maxAudioPayload_ = 0;
    std::uint32_t maxVideoPayload_ = 0;
    std::uint64_t audioPayload_ = 0;
    std::uint32_t frameBufferSize_ = 0;
    std::uint32_t videoChunkCap_ = 0;
    std::uint32_t audioBufferMs_ = 200;
    std::uint32_t audioBufferBytes_ = 0;
    IndexBlock* firstIndex_ = nullptr;
    IndexBlock* lastIndex_ = nullptr;
    std::array<std::uint8_t, 1024> header_{};
};
