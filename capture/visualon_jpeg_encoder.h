// The JPEG encoder wrapper over the linked encoder library (voJPEGEnc): set up once per picture
// size, then encode frames whole or by chunks. Results are the wrapper's codes below; every
// failure also logs a line.
#pragma once

#include <cstddef>

#include "device/codecs/vo_jpeg_enc.h"
#include "platform/types.h"

// The set-up record (44 bytes).
struct DSVISUALONPARAMETER {
    ce::DWORD dwSize;        // must be 44
    ce::DWORD dwWidth;
    ce::DWORD dwHeight;
    ce::DWORD dwSrcBufType;  // bit 3 is ignored
    ce::DWORD dwQuality;     // one of the seven quality codes in its low 7 bits
    ce::DWORD dwReserved;    // not read; 1 by convention
    ce::DWORD dwThumbnail;   // 0 or 1
    ce::DWORD dwThumbWidth;
    ce::DWORD dwThumbHeight;
    ce::BYTE reserved[8];    // not read; zero by convention
};
static_assert(sizeof(DSVISUALONPARAMETER) == 44);
static_assert(offsetof(DSVISUALONPARAMETER, dwQuality) == 16);
static_assert(offsetof(DSVISUALONPARAMETER, dwThumbnail) == 24);
static_assert(offsetof(DSVISUALONPARAMETER, dwThumbHeight) == 32);

// Source buffer types.
inline constexpr ce::DWORD kJpegSrcI420 = 1;         // planar 4:2:0
inline constexpr ce::DWORD kJpegSrcI422 = 2;         // planar 4:2:2
inline constexpr ce::DWORD kJpegSrcI444 = 4;         // planar 4:4:4
inline constexpr ce::DWORD kJpegSrcFull444 = 16;     // three full planes
inline constexpr ce::DWORD kJpegSrcBgr24 = 32;       // 24-bit, blue first
inline constexpr ce::DWORD kJpegSrcRgb565 = 64;
inline constexpr ce::DWORD kJpegSrcPacked422 = 128;  // Y0 Cb Y1 Cr

// Wrapper results.
inline constexpr int kJpegEncOk = 0;
inline constexpr int kJpegEncNoCodec = -1;
inline constexpr int kJpegEncSourceTooSmall = -3;
inline constexpr int kJpegEncNullBuffer = -4;
inline constexpr int kJpegEncInitFailed = -5;
inline constexpr int kJpegEncProcessFailed = -6;
inline constexpr int kJpegEncSizeUnknown = -7;
inline constexpr int kJpegEncNotSetUp = -8;
inline constexpr int kJpegEncMoreOutput = -9;  // not a failure: call again for the rest
inline constexpr int kJpegEncOutputTooSmall = -10;
inline constexpr int kJpegEncBadSourceType = -11;
inline constexpr int kJpegEncBadSize = -13;
inline constexpr int kJpegEncBadQuality = -14;
inline constexpr int kJpegEncBadRecord = -15;
inline constexpr int kJpegEncParameterFailed = -17;

class CJpegEncoderBase {
public:
    virtual ~CJpegEncoderBase() = default;
    virtual int SetupEncodeParameters(const DSVISUALONPARAMETER* param, ce::DWORD* requiredSize) = 0;
    virtual int EncodeFrame(const ce::BYTE* source, ce::DWORD sourceSize, ce::BYTE* output, ce::DWORD* outputLength) = 0;
    virtual ce::DWORD GetState() = 0;

    ce::DWORD m_nWidth = 0;
    ce::DWORD m_nHeight = 0;
    ce::DWORD m_nSrcBufType = 1;
    ce::DWORD m_nQuality = 8;  // the quality code, then the library quality once set up
    ce::DWORD m_dwUnused1 = 1;
    ce::DWORD m_nThumbnail = 0;
    ce::DWORD m_dwUnused2 = 2;
    ce::DWORD m_dwState = 0;
};

class CVisualOnJpegEncoder : public CJpegEncoderBase {
public:
    CVisualOnJpegEncoder() = default;
    ~CVisualOnJpegEncoder() override;
    CVisualOnJpegEncoder(const CVisualOnJpegEncoder&) = delete;
    CVisualOnJpegEncoder& operator=(const CVisualOnJpegEncoder&) = delete;

    // Opens the library handle unless one is open: 0, or -5.
    int fnEncodeBegin();
    // Checks and stores the record, hands it to the library and gives the caller the output
    // room one frame needs.
    int SetupEncodeParameters(const DSVISUALONPARAMETER* param, ce::DWORD* requiredSize) override;
    int fnSetParameter();
    // Points the library's input at the source's planes; the source must hold the whole picture.
    int fnSetSourceBuf(const ce::BYTE* source, ce::DWORD sourceSize);
    // The next part of the stream into output; outputLength: in the room, out the bytes written.
    // -9 means more follows.
    int EncodeFrameByChunk(ce::BYTE* output, ce::DWORD* outputLength);
    // A whole frame into an output of at least the required size.
    int EncodeFrame(const ce::BYTE* source, ce::DWORD sourceSize, ce::BYTE* output, ce::DWORD* outputLength) override;
    ce::DWORD GetState() override { return m_dwState; }

    ce::DWORD m_nIsSetupOK = 0;
    ce::DWORD m_nRequiredSize = 0;  // 0 until the library has told it
    VO_HANDLE m_hVOCodec = nullptr;
    VoJpegEncInput m_InBuf{};
    ce::DWORD m_nThumbWidth = 0;
    ce::DWORD m_nThumbHeight = 0;

private:
    int ReadRequiredSize();
};
