/*
 * Turns an image stream into bitmaps by driving a decoder through a fixed order of calls: Open,
 * then ReadFrameInfo, then DecodeFrame, then Close. Between the last two reads the load creates a
 * bitmap from the reported frame size and pixel depth and lends its memory to the decoder through
 * the frame record, so the decoder writes straight into the bitmap. Work that may raise runs
 * inside CamTry, whose handler releases what was built, closes the decoder and passes the
 * exception on. The loader at the end is itself a decoder that forwards to an inner one, created
 * on Open and deleted on Close.
 */
#include "foundation/cam_image.h"

#include <climits>
#include <cstdint>
#include <new>

#include "foundation/cam_dib_section.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_gif_decoder.h"

namespace {

constexpr DWORD kLoadLocation = 30001;
constexpr DWORD kLoaderLocation = 38000;

// Lends the bitmap's memory and palette block to the frame record; nothing is copied or owned. The
// pointers go stale once the bitmap is reset, so this must follow Create and the record must not
// outlive the bitmap's contents.
void SetDestination(CamFrameInfo& info, const CamDibBitmap& bitmap) {
    info.m_pDestBits = bitmap.m_pBits;
    info.m_pDestMask = bitmap.m_pMaskBits;
    info.m_nDestPadding = bitmap.m_nPadding;
    info.m_nDestWidth = bitmap.m_nWidth;
    info.m_nDestHeight = bitmap.m_nHeight;
    info.m_pPalette = bitmap.m_pPalette;
}

bool IsEmptyRect(const CamRect& rect) { return rect.Width() <= 0 || rect.Height() <= 0; }

}  // namespace

// --- CamImageInfo ---

CamImageInfo::~CamImageInfo() { delete[] m_pBuffer; }

// Leaves the owned buffer and the two unused fields alone. The colour count is 2 to the power of
// the depth: 8 bits give 256, and a depth of 0 or less gives 1.
void CamImageInfo::Assign(const CamImageHeader& header) {
    m_nFormat = header.m_nFormat;
    m_dwBackground = header.m_dwBackground;
    m_nFrameCount = header.m_nFrameCount;
    m_nOne = header.m_nOne;
    m_nWidth = header.m_nWidth;
    m_nHeight = header.m_nHeight;
    if (header.m_bExtendedColors) {
        // 257 is no power of two, so it cannot be mistaken for a count derived from the bit depth.
        m_nColors = 257;
    } else if (header.m_nBitsPerPixel <= 24) {
        m_nColors = 1 << (header.m_nBitsPerPixel > 0 ? header.m_nBitsPerPixel : 0);
    } else {
        // Capping at 24 bits keeps the shift within an int; a depth of 32 would otherwise shift by
        // the full width of the type.
        m_nColors = 1 << 24;
    }
}

void CamImageInfo::Reset() {
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_nFormat = CAM_IMAGE_UNKNOWN;
    m_nUnused1 = -1;
    m_nUnused2 = -1;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nColors = 0;
    m_dwBackground = 0xFFFFFFFF;
    m_nFrameCount = 0;
    m_nOne = 0;
}

// --- CamDibBitmap ---

CamDibBitmap::~CamDibBitmap() { Reset(); }

// Only forgets the handles and pointers. The caller must already have released them or handed them
// to another holder, or they leak.
void CamDibBitmap::Clear() {
    m_nWidth = 0;
    m_nHeight = 0;
    m_nPadding = 0;
    m_nBytesPerPixel = 0;
    m_hBitmap = nullptr;
    m_pBits = nullptr;
    m_hMask = nullptr;
    m_pMaskBits = nullptr;
    m_nTransparent = -1;
    m_bOwnsPalette = 1;
    m_pPalette = nullptr;
}

void CamDibBitmap::Reset() {
    if (m_hBitmap) ce::DeleteObject(m_hBitmap);
    if (m_hMask) ce::DeleteObject(m_hMask);
    // A borrowed palette block (flag 0) stays with its owner.
    if (m_bOwnsPalette) delete m_pPalette;
    Clear();
}

void CamDibBitmap::MoveTo(CamDibBitmap& other) {
    // Without this check, resetting the target would delete the very bitmaps that are about to be
    // moved.
    if (&other == this) return;
    other.Reset();
    other.m_nWidth = m_nWidth;
    other.m_nHeight = m_nHeight;
    other.m_nPadding = m_nPadding;
    other.m_nBytesPerPixel = m_nBytesPerPixel;
    other.m_hBitmap = m_hBitmap;
    other.m_pBits = m_pBits;
    other.m_hMask = m_hMask;
    other.m_pMaskBits = m_pMaskBits;
    other.m_nTransparent = m_nTransparent;
    other.m_bOwnsPalette = m_bOwnsPalette;
    other.m_pPalette = m_pPalette;
    // Clear and not Reset, because the handles now belong to the other holder.
    Clear();
}

void CamDibBitmap::Create(int width, int height, int bytesPerPixel, bool withMask) {
    Reset();
    m_nWidth = width > 0 ? width : 0;
    m_nHeight = height > 0 ? height : 0;
    m_nBytesPerPixel = bytesPerPixel;
    // The holder counts as empty here because no section was made, although one of the two sizes
    // may be nonzero.
    if (m_nWidth == 0 || m_nHeight == 0) return;
    // Padding is counted in pixels, so a row is a multiple of 4 bytes at any depth. Width 5 gives
    // 4 - 1 = 3, which makes 8 pixels or 24 bytes at 3 bytes per pixel; width 8 gives 4, which the
    // outer remainder turns into 0.
    m_nPadding = (4 - m_nWidth % 4) % 4;
    // A half-built holder is not left behind.
    auto fail = [this] {
        Reset();
        CamThrowNew(ERR_CAM_NO_MEMORY);
    };
    // Summed in 64 bits because a width of INT_MAX gets a padding of 1, which would overflow an
    // int.
    const std::int64_t rowPixels = std::int64_t{m_nWidth} + m_nPadding;
    if (rowPixels > INT_MAX || bytesPerPixel < 1 || bytesPerPixel > 4) fail();
    void* bits = nullptr;
    m_hBitmap = CamCreateDIBSection(static_cast<int>(rowPixels), m_nHeight, 8 * bytesPerPixel, &bits);
    m_pBits = static_cast<BYTE*>(bits);
    if (!m_hBitmap) fail();
    if (withMask) {
        // The mask takes one byte per pixel and the same padded row length, so one padding value
        // serves both sections.
        m_hMask = CamCreateDIBSection(static_cast<int>(rowPixels), m_nHeight, 8, &bits);
        m_pMaskBits = static_cast<BYTE*>(bits);
        if (!m_hMask) fail();
    }
    if (bytesPerPixel == 1) {
        // Zeroed entries with version and count filled in, so the block can be passed as a logical
        // palette even before a decoder writes colours to it.
        m_pPalette = new (std::nothrow) CamPaletteBlock{};
        if (!m_pPalette) fail();
        m_pPalette->palVersion = ce::kPaletteVersion;
        m_pPalette->palNumEntries = 256;
        m_bOwnsPalette = 1;
    }
}

// --- CamDecodeTarget ---

CamDecodeTarget::~CamDecodeTarget() = default;

void CamDecodeTarget::Reset() {
    m_nDelay = 0;
    m_nDisposal = 1;
    m_bInterlaced = 0;
    m_bUserInput = 0;
    m_rcFrame.SetEmpty();
    m_rcDecoded.SetEmpty();
}

void CamFreeDecodeTargets(CamDecodeTarget** frames, int count) {
    // Lets an error handler pass an array that was never allocated.
    if (!frames) return;
    for (int i = 0; i < count; ++i) delete frames[i];
    delete[] frames;
}

// --- CamImageDecoder ---

CamImageDecoder::~CamImageDecoder() = default;

void CamImageDecoder::LoadHeader(CamStream* stream, CamImageHeader* header) {
    CamTry([&] { Open(stream, header); },
           [&](CamException* e) {
               // The handler raises again, so the Close at the end runs only on success and the
               // decoder is closed once on either path.
               Close();
               CamThrow(e);
           });
    Close();
}

void CamImageDecoder::LoadFileHeader(const ce::WCHAR* path, CamImageHeader* header) {
    if (!path || !path[0] || !header) CamThrowNew(ERR_CAM_BAD_ARGUMENT, kLoadLocation, 18, 1);
    CamStream* stream = nullptr;
    CamOpenFileStream(path, &stream);
    // LoadHeader closes the decoder before it returns or raises, so the stream is deleted only
    // after that.
    CamTry([&] { LoadHeader(stream, header); },
           [&](CamException* e) {
               delete stream;
               CamThrow(e);
           });
    delete stream;
}

void CamImageDecoder::LoadFrameInfo(CamStream* stream, CamFrameInfo* info, int frame) {
    CamImageHeader header;
    CamTry(
        [&] {
            Open(stream, &header);
            ReadFrameInfo(stream, info, frame);
        },
        [&](CamException* e) {
            Close();
            CamThrow(e);
        });
    Close();
}

void CamImageDecoder::LoadScaled(CamStream* stream, CamDibBitmap* bitmap, int maxWidth, int maxHeight) {
    CamImageHeader header;
    CamTry(
        [&] {
            Open(stream, &header);
            if (header.m_nFrameCount <= 0) CamThrowNew(ERR_CAM_NO_FRAMES, kLoadLocation, 72);
            CamFrameInfo info;
            ReadFrameInfo(stream, &info, 0);
            CamSize size;
            CamFitSize(maxWidth, maxHeight, info.m_rcFrame.Width(), info.m_rcFrame.Height(), size, false);
            bitmap->Create(size.cx, size.cy, info.m_nBytesPerPixel, false);
            // Must follow Create, whose Reset puts the transparent index back to -1.
            bitmap->m_nTransparent = info.m_nTransparent;
            info.m_rcClip = info.m_rcFrame;
            SetDestination(info, *bitmap);
            DecodeFrame(stream, &info, 0);
        },
        [&](CamException* e) {
            bitmap->Reset();
            Close();
            CamThrow(e);
        });
    Close();
}

void CamImageDecoder::LoadFileScaled(const ce::WCHAR* path, CamDibBitmap* bitmap, int maxWidth, int maxHeight) {
    if (!path || !path[0] || !bitmap || maxWidth < 1 || maxHeight < 1) {
        CamThrowNew(ERR_CAM_BAD_ARGUMENT, kLoadLocation, 35, 1);
    }
    CamStream* stream = nullptr;
    CamOpenFileStream(path, &stream);
    CamTry([&] { LoadScaled(stream, bitmap, maxWidth, maxHeight); },
           [&](CamException* e) {
               delete stream;
               CamThrow(e);
           });
    delete stream;
}

void CamImageDecoder::LoadBitmap(CamStream* stream, CamImageInfo* info, CamDecodeTarget*** frames, int percent) {
    // The last argument only marks the calling operation in raised errors.
    LoadFrames(stream, info, frames, Scaling::Percent, percent, nullptr, nullptr, 146);
}

void CamImageDecoder::LoadBitmapClipped(CamStream* stream, CamImageInfo* info, CamDecodeTarget*** frames,
                                        const CamRect* clip, const CamSize* target) {
    LoadFrames(stream, info, frames, Scaling::Clipped, 100, clip, target, 144);
}

void CamImageDecoder::LoadFileBitmap(const ce::WCHAR* path, CamImageInfo* info, CamDecodeTarget*** frames,
                                     const CamRect* clip, const CamSize* target) {
    if (!path || !path[0] || !info || !frames) CamThrowNew(ERR_CAM_BAD_ARGUMENT, kLoadLocation, 104, 1);
    CamStream* stream = nullptr;
    CamOpenFileStream(path, &stream);
    CamTry([&] { LoadBitmapClipped(stream, info, frames, clip, target); },
           [&](CamException* e) {
               delete stream;
               CamThrow(e);
           });
    delete stream;
}

// Both bitmap loads end here. The result has one target per frame, even for frames that yield no
// pixels, so array positions match frame numbers.
void CamImageDecoder::LoadFrames(CamStream* stream, CamImageInfo* info, CamDecodeTarget*** frames, Scaling scaling,
                                 int percent, const CamRect* clip, const CamSize* target, DWORD place) {
    *frames = nullptr;
    CamImageHeader header;
    CamDecodeTarget** array = nullptr;
    int count = 0;
    CamTry(
        [&] {
            Open(stream, &header);
            if (header.m_nFrameCount <= 0) CamThrowNew(ERR_CAM_NO_FRAMES, kLoadLocation, place);
            info->Assign(header);
            count = header.m_nFrameCount;
            // The trailing parentheses set every slot to null, so the handler can free a partly
            // filled array.
            array = new (std::nothrow) CamDecodeTarget*[static_cast<std::size_t>(count)]();
            if (!array) CamThrowNew(ERR_CAM_NO_MEMORY, kLoadLocation, place);
            for (int f = 0; f < count; ++f) {
                CamDecodeTarget* result = new (std::nothrow) CamDecodeTarget;
                if (!result) CamThrowNew(ERR_CAM_NO_MEMORY, kLoadLocation, place);
                // Stored before anything else can raise, so the handler frees this target too.
                array[f] = result;
                CamFrameInfo frame;
                ReadFrameInfo(stream, &frame, f);
                result->m_nDelay = static_cast<WORD>(frame.m_nDelay);
                result->m_nDisposal = static_cast<BYTE>(frame.m_nDisposal);
                result->m_bInterlaced = static_cast<BYTE>(frame.m_bInterlaced);
                result->m_bUserInput = static_cast<BYTE>(frame.m_bUserInput);
                result->m_rcFrame = frame.m_rcFrame;

                CamRect decode = frame.m_rcFrame;
                if (clip && scaling == Scaling::Clipped) {
                    // A frame outside the clip keeps its timing and rectangle but gets no bitmap,
                    // and its decoded rectangle stays empty.
                    if (!decode.Intersect(frame.m_rcFrame, *clip)) continue;
                } else if (IsEmptyRect(decode)) {
                    continue;
                }

                // 64-bit, so that multiplying before dividing does not overflow an int.
                std::int64_t width = decode.Width();
                std::int64_t height = decode.Height();
                if (scaling == Scaling::Percent) {
                    // Rounds down: 50 percent of 101 is 50, and of 1 is 0, which leaves the bitmap
                    // empty and skips decoding below.
                    width = width * percent / 100;
                    height = height * percent / 100;
                } else if (target) {
                    // Scaled as the whole image would be; an image of no size shows nothing.
                    if (header.m_nWidth <= 0 || header.m_nHeight <= 0) continue;
                    // Scales by the ratio of the target to the whole image, not to the clip: a
                    // 50-pixel part of a 200-pixel image with target 100 becomes 50 * 100 / 200 =
                    // 25.
                    width = width * target->cx / header.m_nWidth;
                    height = height * target->cy / header.m_nHeight;
                }
                if (width > INT_MAX || height > INT_MAX) CamThrowNew(ERR_CAM_NO_MEMORY, kLoadLocation, place);

                CamDibBitmap& bitmap = result->m_Bitmap;
                bitmap.Create(static_cast<int>(width), static_cast<int>(height), frame.m_nBytesPerPixel, false);
                bitmap.m_nTransparent = frame.m_nTransparent;
                if (bitmap.IsEmpty()) continue;
                frame.m_rcClip = decode;
                SetDestination(frame, bitmap);
                DecodeFrame(stream, &frame, f);
                // Read back after the call because the decoder receives the record by pointer and
                // may change the clip.
                result->m_rcDecoded = frame.m_rcClip;
            }
        },
        [&](CamException* e) {
            // The caller's pointer is still null here, since the array is published only after
            // every frame has succeeded.
            CamFreeDecodeTargets(array, count);
            info->Reset();
            Close();
            CamThrow(e);
        });
    *frames = array;
    Close();
}

// --- CamImageLoader ---

CamImageLoader::~CamImageLoader() { Close(); }

void CamImageLoader::Open(CamStream* stream, CamImageHeader* header) {
    // Drops the decoder of an earlier Open, which would leak when the pointer is overwritten.
    Close();
    if (CamDetectImageFormat(stream) != CAM_IMAGE_GIF) {
        CamThrowNew(ERR_CAM_UNSUPPORTED_FORMAT, kLoaderLocation, 39, 101);
    }
    m_pDecoder = new (std::nothrow) CamGifDecoder;
    if (!m_pDecoder) CamThrowNew(ERR_CAM_NO_MEMORY, kLoaderLocation, 39, 102);
    // If this raises, the inner decoder stays held until Close or the destructor deletes it.
    m_pDecoder->Open(stream, header);
}

void CamImageLoader::ReadFrameInfo(CamStream* stream, CamFrameInfo* info, int frame) {
    if (!m_pDecoder) CamThrowNew(ERR_CAM_NO_DECODER, kLoaderLocation, 39, 101);
    m_pDecoder->ReadFrameInfo(stream, info, frame);
}

void CamImageLoader::DecodeFrame(CamStream* stream, CamFrameInfo* info, int frame) {
    if (!m_pDecoder) CamThrowNew(ERR_CAM_NO_DECODER, kLoaderLocation, 39, 101);
    m_pDecoder->DecodeFrame(stream, info, frame);
}

void CamImageLoader::Close() {
    // Makes repeated calls harmless, as Open, the load operations and the destructor each call
    // Close. Nulling the pointer afterwards makes later reads raise instead of using a deleted
    // decoder.
    if (!m_pDecoder) return;
    m_pDecoder->Close();
    delete m_pDecoder;
    m_pDecoder = nullptr;
}
