// Image loading into device-independent bitmaps: the records exchanged with a decoder, the
// bitmap holders, the abstract decoder with its ready-made load operations, and the loader
// that picks the decoder by the stream's format.
#pragma once

#include "foundation/cam_geometry.h"
#include "foundation/cam_stream.h"
#include "platform/gdi.h"
#include "platform/types.h"

using ce::WORD;

// A logical palette in the platform's layout with room for 256 entries; it can be passed where
// a LOGPALETTE is taken.
struct CamPaletteBlock {
    WORD palVersion;
    WORD palNumEntries;
    ce::PALETTEENTRY palPalEntry[256];

    const ce::LOGPALETTE* AsLogPalette() const { return reinterpret_cast<const ce::LOGPALETTE*>(this); }
};
static_assert(sizeof(CamPaletteBlock) == 1028);
static_assert(offsetof(CamPaletteBlock, palPalEntry) == offsetof(ce::LOGPALETTE, palPalEntry));

// What a decoder's Open reports about the whole image.
struct CamImageHeader {
    CamImageFormat m_nFormat = CAM_IMAGE_UNKNOWN;
    int m_nWidth = 0;
    int m_nHeight = 0;
    DWORD m_dwBackground = 0;  // 0x00BBGGRR; 0xFFFFFF when the image has none
    int m_nBitsPerPixel = 0;
    int m_nFrameCount = 0;
    int m_nOne = 1;  // decoders set it to 1; copied into CamImageInfo
    int m_nUnused1 = -1;
    int m_nUnused2 = -1;
    int m_bExtendedColors = 0;
    CamPaletteBlock m_Palette{};
};

// One frame: filled by ReadFrameInfo, completed by the caller (clip and destination), consumed
// by DecodeFrame.
struct CamFrameInfo {
    int m_bInterlaced = 0;
    int m_bUserInput = 0;
    int m_nDelay = 0;               // hundredths of a second
    int m_nDisposal = 0;            // 0 to 7
    CamRect m_rcFrame{0, 0, 0, 0};  // image coordinates
    int m_nTransparent = -1;
    int m_nBytesPerPixel = 0;
    int m_nReserved = 0;
    CamRect m_rcClip{0, 0, 0, 0};  // image coordinates: the part of the frame to decode
    BYTE* m_pDestBits = nullptr;
    BYTE* m_pDestMask = nullptr;
    int m_nDestPadding = 0;  // pixels added to each destination row
    int m_nDestWidth = 0;    // the size the clipped part is scaled to
    int m_nDestHeight = 0;
    CamPaletteBlock* m_pPalette = nullptr;  // receives the frame's palette when set
};

// A summary of an image for its users.
class CamImageInfo {
public:
    CamImageInfo() = default;
    CamImageInfo(const CamImageInfo&) = delete;
    CamImageInfo& operator=(const CamImageInfo&) = delete;
    virtual ~CamImageInfo();

    void Assign(const CamImageHeader& header);
    // Frees the owned buffer and restores the constructed values.
    void Reset();

    CamImageFormat m_nFormat = CAM_IMAGE_UNKNOWN;
    int m_nUnused1 = -1;
    int m_nUnused2 = -1;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nColors = 0;
    DWORD m_dwBackground = 0xFFFFFFFF;  // none
    int m_nFrameCount = 0;
    int m_nOne = 0;
    BYTE* m_pBuffer = nullptr;  // owned (new[])
};

// A device-independent bitmap with an optional mask and its own palette block.
class CamDibBitmap {
public:
    CamDibBitmap() = default;
    CamDibBitmap(const CamDibBitmap&) = delete;
    CamDibBitmap& operator=(const CamDibBitmap&) = delete;
    virtual ~CamDibBitmap();

    // A top-down section of width x height with 1 (palette-index) or 3 (RGB) bytes per pixel;
    // negative sizes count as 0, and 0 leaves the holder empty. Raises 46040 when the section,
    // the mask or the palette block cannot be made.
    void Create(int width, int height, int bytesPerPixel, bool withMask);
    // Deletes the bitmaps, frees an owned palette block and clears the fields.
    void Reset();
    // Resets other, hands every field to it and clears this one.
    void MoveTo(CamDibBitmap& other);
    bool IsEmpty() const { return m_hBitmap == nullptr; }
    // Bytes from one row to the next.
    int Stride() const { return (m_nWidth + m_nPadding) * m_nBytesPerPixel; }

    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nPadding = 0;  // pixels, so that width + padding is a multiple of 4
    int m_nBytesPerPixel = 0;
    ce::HBITMAP m_hBitmap = nullptr;
    BYTE* m_pBits = nullptr;
    ce::HBITMAP m_hMask = nullptr;
    BYTE* m_pMaskBits = nullptr;
    int m_nTransparent = -1;
    int m_bOwnsPalette = 1;
    CamPaletteBlock* m_pPalette = nullptr;

private:
    void Clear();
};

// One decoded frame of an animation.
class CamDecodeTarget {
public:
    CamDecodeTarget() { Reset(); }
    CamDecodeTarget(const CamDecodeTarget&) = delete;
    CamDecodeTarget& operator=(const CamDecodeTarget&) = delete;
    virtual ~CamDecodeTarget();

    // Disposal 1, the other flags and the delay 0, both rectangles empty. The bitmap stays.
    void Reset();

    WORD m_nDelay = 0;
    BYTE m_nDisposal = 1;
    BYTE m_bInterlaced = 0;
    BYTE m_bUserInput = 0;
    CamRect m_rcFrame{0, 0, 0, 0};
    CamRect m_rcDecoded{0, 0, 0, 0};  // the clip rectangle after decoding
    CamDibBitmap m_Bitmap;
};

// Deletes count targets of a LoadBitmap result (null slots are skipped) and the array.
void CamFreeDecodeTargets(CamDecodeTarget** frames, int count);

// Four primitives (Open, ReadFrameInfo, DecodeFrame, Close) and the loads built on them. Every
// load closes the decoder at the end, also when it raises; what it built is then released.
class CamImageDecoder {
public:
    CamImageDecoder() = default;
    CamImageDecoder(const CamImageDecoder&) = delete;
    CamImageDecoder& operator=(const CamImageDecoder&) = delete;
    virtual ~CamImageDecoder();

    virtual void LoadHeader(CamStream* stream, CamImageHeader* header);
    virtual void LoadFileHeader(const ce::WCHAR* path, CamImageHeader* header);
    virtual void LoadFrameInfo(CamStream* stream, CamFrameInfo* info, int frame);
    // The first frame fitted into the box (a frame that fits keeps its size).
    virtual void LoadScaled(CamStream* stream, CamDibBitmap* bitmap, int maxWidth, int maxHeight);
    virtual void LoadFileScaled(const ce::WCHAR* path, CamDibBitmap* bitmap, int maxWidth, int maxHeight);
    // Every frame scaled by percent; *frames receives info->m_nFrameCount targets (free them
    // with CamFreeDecodeTargets), or null when it raises.
    virtual void LoadBitmap(CamStream* stream, CamImageInfo* info, CamDecodeTarget*** frames, int percent);
    // Every frame, clipped to clip (image coordinates) when given, and scaled so that the whole
    // image would have the target size when given.
    virtual void LoadBitmapClipped(CamStream* stream, CamImageInfo* info, CamDecodeTarget*** frames,
                                   const CamRect* clip, const CamSize* target);
    virtual void LoadFileBitmap(const ce::WCHAR* path, CamImageInfo* info, CamDecodeTarget*** frames,
                                const CamRect* clip, const CamSize* target);

    virtual void Open(CamStream* stream, CamImageHeader* header) = 0;
    virtual void ReadFrameInfo(CamStream* stream, CamFrameInfo* info, int frame) = 0;
    virtual void DecodeFrame(CamStream* stream, CamFrameInfo* info, int frame) = 0;
    virtual void Close() = 0;

private:
    enum class Scaling { Percent, Clipped };
    void LoadFrames(CamStream* stream, CamImageInfo* info, CamDecodeTarget*** frames, Scaling scaling, int percent,
                    const CamRect* clip, const CamSize* target, DWORD place);
};

// Picks the decoder by the stream's format (only GIF is read) and forwards to it.
class CamImageLoader : public CamImageDecoder {
public:
    CamImageLoader() = default;
    ~CamImageLoader() override;

    void Open(CamStream* stream, CamImageHeader* header) override;
    void ReadFrameInfo(CamStream* stream, CamFrameInfo* info, int frame) override;
    void DecodeFrame(CamStream* stream, CamFrameInfo* info, int frame) override;
    // Closes and deletes the inner decoder.
    void Close() override;

    CamImageDecoder* Inner() const { return m_pDecoder; }

private:
    CamImageDecoder* m_pDecoder = nullptr;
};
