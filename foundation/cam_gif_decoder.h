// The GIF87a/GIF89a decoder: indexes the frames of a stream, reports each frame's control data,
// and decompresses a frame into 8-bit palette indices, clipped, scaled (nearest neighbour) and
// de-interlaced. It composites nothing: disposal and transparency are the caller's.
//
// Templates come from storage cards, so every count and offset in the file is judged against
// the stream before it is used.
#pragma once

#include <cstdint>

#include "foundation/cam_array.h"
#include "foundation/cam_image.h"

class CamGifDecoder : public CamImageDecoder {
public:
    CamGifDecoder();
    ~CamGifDecoder() override;

    // Raises 46024 (38003, 33, 1 / 31 / 32) for a bad signature, a stray block before any image
    // or no image; 46023 when the header or global table is cut off. A block cut off later
    // ends the index quietly, keeping the frames found before it.
    void Open(CamStream* stream, CamImageHeader* header) override;
    // Nothing for an index at or beyond the frame count.
    void ReadFrameInfo(CamStream* stream, CamFrameInfo* info, int frame) override;
    // Raises 46024 (38003, 64, 1 / 2 / 3) for a bad code, a broken code chain or a minimum code
    // size above 11; 46023 when the data runs out; 46040 (38003, 63, 11) without a line buffer.
    void DecodeFrame(CamStream* stream, CamFrameInfo* info, int frame) override;
    void Close() override;

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    int FrameCount() const { return m_nFrameCount; }

private:
    static constexpr int kMaxCodes = 4096;
    static constexpr DWORD kNoCode = 4098;

    void ParseFile(CamStream* stream);
    void ParseFrame(CamStream* stream, CamFrameInfo* info, int frame);
    void BeginFrameData(CamStream* stream, CamFrameInfo* info, int frame);
    void StartLzw(CamStream* stream);
    // Fills up to count indices; false when the data had already ended (nothing was written).
    bool DecodePixels(BYTE* line, int count);
    bool FillBits(std::uint64_t& bits, DWORD& bitsHeld, const BYTE*& block, DWORD& blockLeft, DWORD need);
    void CopyGlobalPalette(CamPaletteBlock* block) const;
    void ReadLocalPalette(CamStream* stream, BYTE packed, CamPaletteBlock* block);

    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nFrameCount = 0;
    CamPtrArray m_aControlOffsets;     // offset of the control block's size byte, or 0
    CamPtrArray m_aDescriptorOffsets;  // offset of the byte after the 0x2C separator
    int m_nGlobalColors = 0;
    ce::PALETTEENTRY m_aGlobalPalette[256] = {};
    int m_nBackground = 0;
    int m_nGlobalBits = 0;

    // LZW state of the frame being decoded.
    CamStream* m_pStream = nullptr;
    DWORD m_nMinCodeSize = 0;
    DWORD m_nClearCode = 0;
    DWORD m_nEndCode = 0;
    DWORD m_nRunningCode = 0;
    DWORD m_nCodeSize = 0;
    DWORD m_nThreshold = 0;
    DWORD m_nPreviousCode = kNoCode;
    DWORD m_nCurrentCode = kNoCode;
    int m_nStackPointer = 0;
    DWORD m_nBitsHeld = 0;
    std::uint64_t m_dwBits = 0;  // up to 63 bits: whole bytes and a part of the next
    DWORD m_nBlockLeft = 0;
    DWORD m_nBlockPosition = 0;
    bool m_bDataEnded = false;  // the end code or the closing 0-length sub-block was read
    BYTE m_abBlock[255] = {};
    BYTE m_abStack[kMaxCodes] = {};
    WORD m_anPrefix[kMaxCodes] = {};
    BYTE m_abSuffix[kMaxCodes] = {};
    // Each entry's string length and first pixel, kept beside the prefix table so that a
    // string is written straight into the line and a new entry needs no chain walk.
    WORD m_anLength[kMaxCodes] = {};
    BYTE m_abFirst[kMaxCodes] = {};
    DWORD m_anMasks[13] = {};
};
