/*
 * Wraps the voJPEGEnc library: a picture's settings are checked and handed over once, then frames
 * laid out by those settings are turned into JPEG bytes. fnEncodeBegin has to open the handle
 * first, SetupEncodeParameters then stores and sends the settings, and both source and encode
 * calls refuse to work until m_nIsSetupOK is set. fnSetSourceBuf turns the source type into plane
 * pointers in m_InBuf, which EncodeFrameByChunk passes to the library. EncodeFrame joins these two
 * steps for one picture, while a caller with a small output buffer sets the source once and
 * repeats the chunk call.
 */
#include "capture/visualon_jpeg_encoder.h"

#include <algorithm>
#include <cstdint>

#include "platform/debug.h"

namespace {

using ce::DWORD;
using ce::Log;

// Library quality of a quality code (exactly one of the low 7 bits), or 0.
DWORD LibraryQuality(DWORD code) {
    // Bits above the low seven are ignored, so 0x88 reads as 8 and gives 50. No bit or several
    // bits, such as 3, match no case and give 0, which set-up takes as a refusal.
    switch (code & 0x7F) {
    case 1: return 20;
    case 2: return 30;
    case 4: return 40;
    case 8: return 50;
    case 16: return 65;
    case 32: return 80;
    case 64: return 90;
    default: return 0;
    }
}

// Takes the type after set-up has cleared bit 3. A type added here also needs a case in
// fnSetSourceBuf, whose default branch lays out everything else as packed 4:2:2.
bool KnownSourceType(DWORD type) {
    switch (type) {
    case kJpegSrcI420: case kJpegSrcI422: case kJpegSrcI444: case kJpegSrcFull444:
    case kJpegSrcBgr24: case kJpegSrcRgb565: case kJpegSrcPacked422:
        return true;
    default:
        return false;
    }
}

// One plane as the library reads it: offset in the source, stride, rows and bytes per row.
struct PlaneRead {
    std::uint64_t offset;
    std::uint64_t stride;
    std::uint64_t rows;
    // Can exceed the stride: at width 5 a 4:2:0 chroma row is read as 3 bytes while rows start 2
    // bytes apart.
    std::uint64_t rowBytes;
};

}  // namespace

CVisualOnJpegEncoder::~CVisualOnJpegEncoder() {
    if (m_hVOCodec) voJPEGEncUninit(m_hVOCodec);
    m_hVOCodec = nullptr;
}

int CVisualOnJpegEncoder::fnEncodeBegin() {
    // A handle already open is kept, so repeated calls neither leak it nor lose its settings.
    if (m_hVOCodec) return kJpegEncOk;
    if (voJPEGEncInit(&m_hVOCodec) != VO_JPEGENC_OK) {
        // Back to null so that later calls see no codec, the destructor has nothing to close and
        // another begin can try again.
        m_hVOCodec = nullptr;
        Log(u"[Camera] CVisualOnJpegEncoder::fnEncodeBegin(), voJPEGEncInit() return failed");
        return kJpegEncInitFailed;
    }
    return kJpegEncOk;
}

int CVisualOnJpegEncoder::SetupEncodeParameters(const DSVISUALONPARAMETER* param, DWORD* requiredSize) {
    if (!m_hVOCodec) {
        Log(u"[Camera] SetupEncodeParameters(), m_hVOCodec is NULL.");
        return kJpegEncNoCodec;
    }
    // Cleared before the members are overwritten: a refused record leaves a mix of new values that
    // no encode call may use.
    m_nIsSetupOK = 0;
    // The values are taken even from a record of the wrong size, which is then refused.
    if (param) {
        m_nWidth = param->dwWidth;
        m_nHeight = param->dwHeight;
        m_nSrcBufType = param->dwSrcBufType;
        m_nQuality = param->dwQuality;
        m_nThumbnail = param->dwThumbnail;
        m_nThumbWidth = param->dwThumbWidth;
        m_nThumbHeight = param->dwThumbHeight;
    }
    if (!param || param->dwSize != sizeof(DSVISUALONPARAMETER)) {
        Log(u"[Camera] SetupEncodeParameters(), It is not DSVISUALONPARAMETER.");
        return kJpegEncBadRecord;
    }
    if (m_nWidth == 0 || m_nHeight == 0) {
        Log(u"[Camera] SetupEncodeParameters(), m_nWidth or m_nHeight is 0.");
        return kJpegEncBadSize;
    }
    // A type of 9 becomes 1, planar 4:2:0; a type of 8 alone becomes 0 and is refused below.
    m_nSrcBufType &= ~DWORD{8};
    if (!KnownSourceType(m_nSrcBufType)) {
        Log(u"[Camera] SetupEncodeParameters(), m_nSrcBufType is not supported.%x", m_nSrcBufType);
        return kJpegEncBadSourceType;
    }
    // Kept in a local until it is known to be good, so that the log line shows the code the caller
    // passed.
    DWORD quality = LibraryQuality(m_nQuality);
    if (quality == 0) {
        Log(u"[Camera] SetupEncodeParameters(), m_nQuality is not supported.%x", m_nQuality);
        return kJpegEncBadQuality;
    }
    m_nQuality = quality;
    // Must come before fnSetParameter, which refuses to run while the flag is 0.
    m_nIsSetupOK = 1;
    // A stream set up for another size must not keep an old answer.
    m_nRequiredSize = 0;
    if (int result = fnSetParameter(); result != kJpegEncOk) return result;
    if (int result = ReadRequiredSize(); result != kJpegEncOk) {
        Log(u"[Camera] SetupEncodeParameters(), voJPEGEncGetParameter(VOID_PRE_JPEGSIZE) is failed");
        return result;
    }
    // The caller may pass null when it doesn't want the size; it stays stored for EncodeFrame's
    // check of the output room.
    if (requiredSize) *requiredSize = m_nRequiredSize;
    Log(u"[Camera] Required size is %d.", m_nRequiredSize);
    return kJpegEncOk;
}

int CVisualOnJpegEncoder::ReadRequiredSize() {
    DWORD size = 0;
    // A size of 0 counts as a failure even when the library reports success, because 0 in
    // m_nRequiredSize means not yet known.
    if (voJPEGEncGetParameter(m_hVOCodec, VOID_PRE_JPEGSIZE, &size) != VO_JPEGENC_OK || size == 0)
        return kJpegEncSizeUnknown;
    m_nRequiredSize = size;
    return kJpegEncOk;
}

// Sends the stored settings one by one and stops at the first refusal; the parameters sent before
// it are not taken back. m_nQuality must already hold the library's scale here, not the caller's
// code.
int CVisualOnJpegEncoder::fnSetParameter() {
    if (!m_nIsSetupOK) {
        Log(u"[Camera] CVisualOnJpegEncoder::fnSetParameter(), m_nIsSetupOK is FALSE.");
        return kJpegEncNotSetUp;
    }
    Log(u"[Camera] m_nWidth = %d", m_nWidth);
    if (voJPEGEncSetParameter(m_hVOCodec, VOID_COM_VIDEO_WIDTH, m_nWidth) != VO_JPEGENC_OK) {
        Log(u"[Camera] CVisualOnJpegEncoder::fnSetParameter(), voJPEGEncSetParameter(VOID_COM_VIDEO_WIDTH).m_nWidth = %d.",
            m_nWidth);
        return kJpegEncParameterFailed;
    }
    Log(u"[Camera] m_nHeight = %d", m_nHeight);
    if (voJPEGEncSetParameter(m_hVOCodec, VOID_COM_VIDEO_HEIGHT, m_nHeight) != VO_JPEGENC_OK) {
        Log(u"[Camera] CVisualOnJpegEncoder::fnSetParameter(), voJPEGEncSetParameter(VOID_COM_VIDEO_HEIGHT).m_nHeight = %d.",
            m_nHeight);
        return kJpegEncParameterFailed;
    }
    Log(u"[Camera] m_nQuality = %d", m_nQuality);
    if (voJPEGEncSetParameter(m_hVOCodec, VOID_JPEG_QUALITY, m_nQuality) != VO_JPEGENC_OK) {
        Log(u"[Camera] CVisualOnJpegEncoder::fnSetParameter(), voJPEGEncSetParameter(VOID_JPEG_QUALITY).m_nQuality = %d.",
            m_nQuality);
        return kJpegEncParameterFailed;
    }
    // The thumbnail's sizes are sent only when it is wanted. Otherwise support is switched off
    // explicitly, since the same handle may have been set up with a thumbnail before.
    if (m_nThumbnail) {
        if (voJPEGEncSetParameter(m_hVOCodec, VOID_THUMPIC_SUPPT, 1) != VO_JPEGENC_OK) {
            Log(u"[Camera] CVisualOnJpegEncoder::fnSetParameter(), voJPEGEncSetParameter(VOID_THUMPIC_SUPPT).m_nThumbnail = %d.",
                m_nThumbnail);
            return kJpegEncParameterFailed;
        }
        if (voJPEGEncSetParameter(m_hVOCodec, VOID_THUMPIC_WIDTH, m_nThumbWidth) != VO_JPEGENC_OK) {
            Log(u"[Camera] CVisualOnJpegEncoder::fnSetParameter(), voJPEGEncSetParameter(VOID_THUMPIC_WIDTH).m_nThumbWidth = %d.",
                m_nThumbWidth);
            return kJpegEncParameterFailed;
        }
        if (voJPEGEncSetParameter(m_hVOCodec, VOID_THUMPIC_HEIGHT, m_nThumbHeight) != VO_JPEGENC_OK) {
            Log(u"[Camera] CVisualOnJpegEncoder::fnSetParameter(), voJPEGEncSetParameter(VOID_THUMPIC_HEIGHT).m_nThumbHeight = %d.",
                m_nThumbHeight);
            return kJpegEncParameterFailed;
        }
    } else if (voJPEGEncSetParameter(m_hVOCodec, VOID_THUMPIC_SUPPT, 0) != VO_JPEGENC_OK) {
        Log(u"[Camera] CVisualOnJpegEncoder::fnSetParameter(), voJPEGEncSetParameter(VOID_THUMPIC_SUPPT).m_nThumbnail = %d.",
            m_nThumbnail);
        return kJpegEncParameterFailed;
    }
    if (voJPEGEncSetParameter(m_hVOCodec, VOID_EXIFINFO_SUPPT, 0) != VO_JPEGENC_OK) {
        Log(u"[Camera] CVisualOnJpegEncoder::fnSetParameter(), voJPEGEncSetParameter(VOID_EXIFINFO_SUPPT).");
        return kJpegEncParameterFailed;
    }
    return kJpegEncOk;
}

// Nothing is copied: m_InBuf points into the caller's buffer, which must stay valid and unchanged
// until the last chunk of the picture has been encoded.
int CVisualOnJpegEncoder::fnSetSourceBuf(const ce::BYTE* source, DWORD sourceSize) {
    if (!m_nIsSetupOK) {
        Log(u"[Camera] CVisualOnJpegEncoder::fnSetSourceBuf(), m_nIsSetupOK is FALSE.");
        return kJpegEncNotSetUp;
    }
    if (!source) {
        Log(u"[Camera] CVisualOnJpegEncoder::fnSetSourceBuf(), pSrcBuf is NULL.");
        return kJpegEncNullBuffer;
    }
    // Widened to 64 bits before multiplying: 65536 by 65536 would wrap to 0 in 32 bits and let a
    // tiny source pass the size test.
    const std::uint64_t w = m_nWidth;
    const std::uint64_t h = m_nHeight;
    const std::uint64_t cw = (w + 1) / 2;  // chroma the library reads for an odd width
    const std::uint64_t wh = w * h;
    std::uint64_t needed = 0;
    PlaneRead reads[3] = {};
    int planes = 3;
    // Starts from an empty record so that a one-plane source doesn't inherit the second and third
    // planes of an earlier planar one.
    m_InBuf = VoJpegEncInput{};
    switch (m_nSrcBufType) {
    case kJpegSrcI420:
        // For 5 by 3, wh is 15 and cw is 3: the chroma planes start at 15 and 18, each with 2
        // rows, 2 bytes apart. The nominal size is 15 * 3 / 2 = 22.
        reads[0] = {0, w, h, w};
        reads[1] = {wh, w / 2, (h + 1) / 2, cw};
        reads[2] = {wh + wh / 4, w / 2, (h + 1) / 2, cw};
        needed = wh * 3 / 2;
        m_InBuf.colorType = VO_JPEGENC_COLOR_YUV420;
        break;
    case kJpegSrcI422:
        reads[0] = {0, w, h, w};
        reads[1] = {wh, w / 2, h, cw};
        reads[2] = {wh * 3 / 2, w / 2, h, cw};
        needed = 2 * wh;
        m_InBuf.colorType = VO_JPEGENC_COLOR_YUV422;
        break;
    // Both types share one layout of three full-size planes; only the colour type told to the
    // library differs.
    case kJpegSrcI444:
    case kJpegSrcFull444:
        reads[0] = {0, w, h, w};
        reads[1] = {wh, w, h, w};
        reads[2] = {2 * wh, w, h, w};
        needed = 3 * wh;
        m_InBuf.colorType = m_nSrcBufType == kJpegSrcI444 ? VO_JPEGENC_COLOR_YUV444 : VO_JPEGENC_COLOR_YUV444_FULL;
        break;
    case kJpegSrcBgr24:
        reads[0] = {0, 3 * w, h, 3 * w};
        planes = 1;
        needed = 3 * wh;
        m_InBuf.colorType = VO_JPEGENC_COLOR_BGR24;
        break;
    case kJpegSrcRgb565:
        reads[0] = {0, 2 * w, h, 2 * w};
        planes = 1;
        needed = 2 * wh;
        m_InBuf.colorType = VO_JPEGENC_COLOR_RGB565;
        break;
    default:  // kJpegSrcPacked422; set-up lets no other type through
        // Pixels come in pairs of 4 bytes, so an odd width reads a whole last pair: width 5 has a
        // stride of 10 but reads 12 bytes in a row.
        reads[0] = {0, 2 * w, h, 4 * cw};
        planes = 1;
        needed = 2 * wh;
        m_InBuf.colorType = VO_JPEGENC_COLOR_YUYV;
        break;
    }
    // Raises needed to the furthest byte read in each plane. In the 5 by 3 planar 4:2:0 case the
    // last plane ends at 18 + 1 * 2 + 3 = 23, one more than the nominal 22. Set-up refuses a
    // height of 0, so rows - 1 doesn't wrap.
    for (int i = 0; i < planes; ++i) {
        m_InBuf.plane[i] = source + reads[i].offset;
        m_InBuf.stride[i] = static_cast<std::int32_t>(reads[i].stride);
        // Odd sizes make the library read a little past the nominal size: the source must
        // hold that too.
        needed = std::max(needed, reads[i].offset + (reads[i].rows - 1) * reads[i].stride + reads[i].rowBytes);
    }
    if (sourceSize < needed) {
        // The planes were filled in before the size was known to suffice; they are dropped so that
        // a later chunk call can't read past the short buffer.
        m_InBuf = VoJpegEncInput{};
        Log(u"[Camera] CVisualOnJpegEncoder::fnSetSourceBuf(), SrcBuf too small.");
        return kJpegEncSourceTooSmall;
    }
    return kJpegEncOk;
}

int CVisualOnJpegEncoder::EncodeFrameByChunk(ce::BYTE* output, DWORD* outputLength) {
    Log(u"[Camera] +CVisualOnJpegEncoder::EncodeFrameByChunk()");
    if (!m_nIsSetupOK) {
        Log(u"[Camera] CVisualOnJpegEncoder::EncodeFrameByChunk(), m_nIsSetupOK is FALSE.");
        return kJpegEncNotSetUp;
    }
    // These early refusals leave the caller's length as it was; only a failed library call sets it
    // to 0.
    if (!output || !outputLength || *outputLength == 0) {
        Log(u"[Camera] CVisualOnJpegEncoder::EncodeFrameByChunk(), pOutBuf is NULL.");
        return kJpegEncNullBuffer;
    }
    // Asks again when set-up ended without a size.
    if (m_nRequiredSize == 0 && ReadRequiredSize() != kJpegEncOk) {
        Log(u"[Camera] CVisualOnJpegEncoder::EncodeFrameByChunk(), voJPEGEncGetParameter(VOID_PRE_JPEGSIZE) is failed");
        return kJpegEncSizeUnknown;
    }
    Log(u"[Camera] OutData.length = %d", *outputLength);
    VoJpegEncOutput out{output, *outputLength};
    const std::uint32_t result = voJPEGEncProcess(m_hVOCodec, &m_InBuf, &out);
    // More output is a normal outcome: the buffer holds a valid part, its length is reported
    // below, and the caller calls again for the next one.
    if (result != VO_JPEGENC_OK && result != VO_JPEGENC_MORE_OUTPUT) {
        *outputLength = 0;
        Log(u"[Camera] CVisualOnJpegEncoder::EncodeFrameByChunk(), voJPEGEncProcess() failed, %x.", result);
        return result == VO_JPEGENC_ERR_INPUT ? kJpegEncBadRecord : kJpegEncProcessFailed;
    }
    *outputLength = out.length;
    Log(u"[Camera] CVisualOnJpegEncoder::EncodeFrameByChunk(), voJPEGEncProcess() return %d.", *outputLength);
    return result == VO_JPEGENC_MORE_OUTPUT ? kJpegEncMoreOutput : kJpegEncOk;
}

int CVisualOnJpegEncoder::EncodeFrame(const ce::BYTE* source, DWORD sourceSize, ce::BYTE* output, DWORD* outputLength) {
    if (int result = fnSetSourceBuf(source, sourceSize); result != kJpegEncOk) return result;
    // With the size still unknown (0) this test lets through whatever length is given, and
    // EncodeFrameByChunk then asks the library or refuses. A null output is also left to that
    // call.
    if (!outputLength || *outputLength < m_nRequiredSize) {
        Log(u"[Camera] CVisualOnJpegEncoder::EncodeFrame(), OutBuf is smaller than the required size %d.", m_nRequiredSize);
        return kJpegEncOutputTooSmall;
    }
    return EncodeFrameByChunk(output, outputLength);
}
