// MP4, 3GP and 3G2 files from the camera driver's finished blocks: each block is placed at its
// file offset, in place when it lies inside what was written already, appended otherwise. The
// driver's blocks are the whole file; this writer adds nothing of its own.
//
// Such a file is readable only once its last blocks (the index) are written, so it is written
// under its name with kStreamTempSuffix and takes its own name when it is closed finished; a
// cancelled one is deleted. What an interrupted recording left stays under the temporary name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"
#include "recording/media_writer.h"

// Ends no name the camera gives a capture, nor any extension it shows as one.
inline constexpr ce::WCHAR kStreamTempSuffix[] = u".recording";

class CStreamWriter : public CMediaWriter {
public:
    static constexpr std::uint32_t kFrameBufferSize = 102400;
    // The data area of a stream batch; a longer block gets a batch of its own length.
    static constexpr std::uint32_t kMaxBlock = 153600;

    CStreamWriter() = default;
    ~CStreamWriter() override;

    int Open(const ce::WCHAR*, const AVRecorderParams*) override { return AVREC_OK; }
    void Abort() override;
    int Close(bool cancel) override;
    bool IsTypeSupported(std::uint16_t type, std::uint16_t subtype) const override;
    bool IsVideoSizeSupported(std::uint32_t, std::uint32_t) const override { return true; }
    bool IsFormatSupported(std::uint16_t format) const override { return IsStreamFormat(format); }
    // The driver's blocks carry the sound; these sizes are asked for and never used.
    std::uint32_t GetAudioBufferMs() const override { return 200; }
    std::uint32_t GetAudioBufferBytes() const override { return 3200; }
    std::uint32_t GetAudioBatchFactor() const override { return 10; }
    std::uint32_t GetMaxAudioChunk() const override { return 36; }
    int AddAudio(const std::uint8_t*, std::uint32_t, std::uint32_t, MediaBatch*) override { return AVREC_OK; }
    int WriteAudioBatch(MediaBatch*) override { return AVREC_OK; }
    std::uint32_t GetFrameBufferSize() const override { return kFrameBufferSize; }
    std::uint32_t GetMaxVideoChunk() const override;
    int AddVideo(const std::uint8_t*, std::uint32_t, std::uint32_t, MediaBatch*) override { return AVREC_OK; }
    int WriteVideoBatch(MediaBatch*) override { return AVREC_OK; }
    // The end of the file as written so far.
    std::uint64_t GetFileSize() const override;
    int AddBlock(const std::uint8_t* data, std::uint32_t length, std::uint32_t offset, MediaBatch* batch) override;
    int WriteBlocks(MediaBatch* batch) override;
    int OpenStream(const ce::WCHAR* path, const AVRecorderParams* params) override;

private:
    bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::uint32_t length);
    std::u16string TempPath() const;

    ce::HANDLE file_ = ce::INVALID_HANDLE_VALUE;
    std::u16string path_;  // the file's own name; it is written under this with the suffix
};
