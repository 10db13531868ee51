// The parameter block of one recording, the codes the recorder answers with and the ids it
// is driven with.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Result and error codes of the recorder and its writers.
inline constexpr int AVREC_OK = 0;
inline constexpr int AVREC_LIMIT_REACHED = 1;
inline constexpr int AVREC_BATCH_FULL = 2;  // Add operations: hand the batch over, add again
inline constexpr int AVREC_E_BADARG = -1;
inline constexpr int AVREC_E_BADTYPE = -11;
inline constexpr int AVREC_E_SEEK = -24;
inline constexpr int AVREC_E_CREATEFILE = -26;
inline constexpr int AVREC_E_WRITE = -27;
inline constexpr int AVREC_E_NOMEM = -31;
inline constexpr int AVREC_E_NOWRITER = -101;
inline constexpr int AVREC_E_ALREADYINIT = -102;
inline constexpr int AVREC_E_ALREADYOPEN = -103;
inline constexpr int AVREC_E_NOTOPEN = -111;
inline constexpr int AVREC_E_VIDEOPARAM = -121;
inline constexpr int AVREC_E_AUDIOFORMAT = -122;
inline constexpr int AVREC_E_WAVEINOPEN = -141;
inline constexpr int AVREC_E_WAVEINBUFFER = -142;

// Formats.
inline constexpr std::uint16_t AVREC_FMT_MJPEG = 0x100;
inline constexpr std::uint16_t AVREC_FMT_STREAM = 0x1000;
inline constexpr std::uint16_t AVREC_FMT_STREAM_B = 0x2000;
inline constexpr std::uint16_t AVREC_FMT_STREAM_C = 0x4000;

inline constexpr bool IsStreamFormat(std::uint16_t format) {
    return format == AVREC_FMT_STREAM || format == AVREC_FMT_STREAM_B || format == AVREC_FMT_STREAM_C;
}

// Writer types of AVRecorder::Open.
inline constexpr std::uint16_t AVREC_WRITER_AVI = 1;
inline constexpr std::uint16_t AVREC_WRITER_STREAM = 2;
inline constexpr std::uint16_t AVREC_WRITER_STREAM_3GP = 4;

// Limit types.
inline constexpr std::uint16_t AVREC_LIMIT_NONE = 0;
inline constexpr std::uint16_t AVREC_LIMIT_TIME = 1;
inline constexpr std::uint16_t AVREC_LIMIT_SIZE = 2;
inline constexpr std::uint16_t AVREC_LIMIT_FRAMES = 3;

// Thread messages to the writer thread (wParam: the batch).
inline constexpr ce::UINT WM_AVREC_VIDEO_BATCH = 1025;
inline constexpr ce::UINT WM_AVREC_AUDIO_BATCH = 1026;
inline constexpr ce::UINT WM_AVREC_STREAM_BATCH = 1027;

struct AVRecorderParams {
    std::uint32_t errorMessage = 0;  // posted to notifyWindow while the engine error is negative
    std::uint32_t limitMessage = 0;  // posted while a limit is reached
    ce::HWND notifyWindow = nullptr;
    std::uint8_t audioEnabled = 0;
    std::uint8_t videoEnabled = 0;
    std::uint16_t channels = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t sampleRate = 0;
    std::uint16_t audioBufferCount = 0;  // replaced by the writer's Open (AudioBufCount)
    std::uint32_t audioWriteInterval = 0;  // ms of sound in one audio batch
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frameRate = 0;
    std::uint16_t format = 0;
    std::uint16_t quality = 0;
    std::uint16_t videoPoolCount = 0;  // replaced by the writer's Open (VideoBufCount)
    std::uint32_t videoWriteInterval = 0;  // ms of video in one video batch
    std::uint16_t limitType = AVREC_LIMIT_NONE;
    std::uint32_t limitValue = 0;
    std::uint32_t priority = 0;       // 1 to 3: thread priorities; others leave them alone
    std::uint32_t noWriterThread = 0;  // non-zero: batches are written on the record-control thread
};

// Passed with a stream block: the second word is the block's offset in the file.
struct AVFrameInfo {
    std::uint32_t unused = 0;
    std::uint32_t fileOffset = 0;
};
