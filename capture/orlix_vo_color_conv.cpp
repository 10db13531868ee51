/*
 * Translates the program's frame types and rotation codes into the colour library's numbers and
 * passes whole-frame operations on to it. The operations follow one pattern: refuse unusable
 * arguments, map the type or rotation through LibraryType and LibraryRotation, make a single
 * library call, and turn its status into 1 or 0. No state is kept between calls, and output goes
 * straight into the caller's buffer, which must be large enough for the result. The library is not
 * called until the mappings have succeeded.
 */
#include "capture/orlix_vo_color_conv.h"

#include <cstdint>

#include "device/codecs/vo_color_conversion.h"
#include "platform/debug.h"

using ce::BYTE;
using ce::Log;

namespace {

// The low word of an address, as the log shows it.
unsigned Hex(const void* p) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)); }

// Searches the table from the top and leaves *out alone when the type is not in it. The return
// value alone tells success, because 0 is itself a valid library number (that of 0x100004).
bool LibraryType(CamVideoType type, int* out) {
    struct Entry {
        CamVideoType type;
        int library;
    };
    // Program type first, library number second: 0x10001 becomes 11 and 0x10008 becomes 30. A type
    // added here is at once accepted by the operations that map through this table, but not by
    // fnConvertRotateFrame, which has its own list.
    static constexpr Entry kMap[] = {
        {0x10001, 11}, {0x10002, 14}, {0x10004, 10}, {0x10008, 30}, {0x10010, 32}, {0x20001, 3},
        {0x20002, 15}, {0x40002, 6},  {0x80002, 7},  {0x100002, 8}, {0x100004, 0}, {0x200002, 16},
        {0x400002, 9}, {0x800002, 17}, {0x1000002, 1}, {0x40008, 31},
    };
    for (const Entry& e : kMap) {
        if (e.type == type) {
            *out = e.library;
            return true;
        }
    }
    return false;
}

bool LibraryRotation(int rotation, int* out) {
    switch (rotation) {
        case CAM_ROTATE_NONE: *out = VO_RT_DISABLE; return true;
        case CAM_ROTATE_90: *out = VO_RT_90R; return true;
        case CAM_ROTATE_180: *out = VO_RT_180; return true;
        // Three quarter turns to the right equal one to the left, which is the form the library
        // takes.
        case CAM_ROTATE_270: *out = VO_RT_90L; return true;
        default: return false;
    }
}

}  // namespace

int COrlixVoColorConv::fnGetVOvideoType(CamVideoType type, int* libraryType) {
    int number = 0;
    if (!LibraryType(type, &number)) {
        Log(u"[Camera] COrlixVoColorConv::fnGetVOvideoType(%d) Video type(dest) is not supported.", type);
        return 0;
    }
    // The pointer may be null when the caller only wants to know whether the type is supported.
    if (libraryType) *libraryType = number;
    return 1;
}

int COrlixVoColorConv::fnScaleFrame(const BYTE* source, BYTE* dest, int sourceWidth, int sourceHeight, int destWidth,
                                    int destHeight, CamVideoType type) {
    if (!source || !dest || !sourceWidth || !sourceHeight || !destWidth || !destHeight) {
        // Only the addresses are logged, so two non-zero values here mean that one of the sizes
        // was zero.
        Log(u"[Camera] COrlixVoColorConv::fnScaleFrame(%x, %x)", Hex(source), Hex(dest));
        return 0;
    }
    int library = 0;
    if (!LibraryType(type, &library)) {
        Log(u"[Camera] COrlixVoColorConv::fnScaleFrame(%d) Video type is not supported.", type);
        return 0;
    }
    // A single type describes both frames: this call changes the size, never the format.
    const VO_U32 result = voScaleFrame(source, dest, sourceWidth, sourceHeight, destWidth, destHeight, library, 0);
    if (result != VO_ERR_NONE) {
        Log(u"[Camera] voScaleFrame failed. %x", result);
        return 0;
    }
    return 1;
}

// Changes the format and keeps the size: one width and height serve both frames. The two types are
// mapped separately, so the log line tells which one was refused.
int COrlixVoColorConv::fnConvertFrame(const BYTE* source, BYTE* dest, CamVideoType sourceType, CamVideoType destType,
                                      int width, int height, int stride) {
    if (!source || !dest || !width || !height) {
        Log(u"[Camera] COrlixVoColorConv::fnConvertFrame(%x, %x)", Hex(source), Hex(dest));
        return 0;
    }
    int from = 0, to = 0;
    if (!LibraryType(sourceType, &from)) {
        Log(u"[Camera] COrlixVoColorConv::fnConvertFrame(%d) Video type(source) is not supported.", sourceType);
        return 0;
    }
    if (!LibraryType(destType, &to)) {
        Log(u"[Camera] COrlixVoColorConv::fnConvertFrame(%d) Video type(dest) is not supported.", destType);
        return 0;
    }
    // A stride of 0 stands for rows without padding, so a 640-wide frame is passed with a stride
    // of 640.
    if (voColorConvert(source, dest, from, to, width, height, stride ? stride : width, 0) != VO_ERR_NONE) {
        Log(u"[Camera] voColorConvert failed.");
        return 0;
    }
    return 1;
}

// Converts to RGB565 and turns in one library call, choosing among three converters by source
// type. The unnamed parameter is not used, and the two planar values reach only the planar
// converter; the others get 0 in their place.
int COrlixVoColorConv::fnConvertRotateFrame(const BYTE* source, BYTE* dest, CamVideoType sourceType,
                                            CamVideoType destType, int sourceWidth, int sourceHeight, int destWidth,
                                            int destHeight, int rotation, int, int planarValue1, int planarValue2) {
    if (!source || !dest || !sourceWidth || !sourceHeight || !destWidth || !destHeight) {
        Log(u"[Camera] COrlixVoColorConv::fnConvertRotateFrame(%x, %x)", Hex(source), Hex(dest));
        return 0;
    }
    const bool packed422 = sourceType == CAM_YUV422_CrY1CbY0 || sourceType == CAM_YUV422_CrY0CbY1;
    // Narrower than the type table: a type that fnConvertFrame accepts can still be refused here.
    // The branches below rely on this check, since whatever is neither planar nor line-packed is
    // taken as one of the two packed 4:2:2 types.
    if (destType != CAM_RGB565 ||
        (sourceType != CAM_YUV420_PLANAR && sourceType != CAM_YUV420_LINE_PACKED && !packed422)) {
        Log(u"[Camera] COrlixVoColorConv::fnConvertRotateFrame() source type or dest type  is wrong.");
        return 0;
    }
    int libraryRotation = 0;
    if (!LibraryRotation(rotation, &libraryRotation)) {
        Log(u"[Camera] COrlixVoColorConv::fnConvertRotateFrame() RotateFlag is wrong.");
        return 0;
    }
    if (sourceType == CAM_YUV420_PLANAR) {
        // The crop is the whole source, from 0, 0 to its full width and height.
        if (voYUV420PlanartoRGB16Rotate(source, dest, sourceWidth, sourceHeight, 0, 0, sourceWidth, sourceHeight,
                                        destHeight, destWidth, planarValue1, planarValue2,
                                        libraryRotation) != VO_ERR_NONE) {
            Log(u"[Camera] voYUV420PlanartoRGB16Rotate failed.");
            return 0;
        }
        return 1;
    }
    if (sourceType == CAM_YUV420_LINE_PACKED) {
        if (voYUV420PacktoRGB16Rotate(source, dest, sourceWidth, sourceHeight, 0, 0, sourceWidth, sourceHeight,
                                      destHeight, destWidth, 0, 0, libraryRotation) != VO_ERR_NONE) {
            Log(u"[Camera] voYUV420PacktoRGB16Rotate failed.");
            return 0;
        }
        return 1;
    }
    // These are the same numbers the type table gives for 0x800002 and 0x400002, so a change there
    // has to be repeated here.
    const int library = sourceType == CAM_YUV422_CrY1CbY0 ? 17 : 9;
    if (voYUV422PacktoRGB16Rotate(library, source, dest, sourceWidth, sourceHeight, 0, 0, sourceWidth, sourceHeight,
                                  destHeight, destWidth, 0, 0, libraryRotation) != VO_ERR_NONE) {
        Log(u"[Camera] voYUV422PacktoRGB16Rotate failed.");
        return 0;
    }
    return 1;
}

// The output size is only checked for zero and goes no further; the library gets the source size
// for both of its size pairs. For a quarter turn of a 640 x 480 image it is still told 640 x 480
// twice.
int COrlixVoColorConv::fnRotateRGB16(const BYTE* source, BYTE* dest, int width, int height, int outWidth,
                                     int outHeight, int rotation) {
    if (!source || !dest || !width || !height || !outWidth || !outHeight) {
        Log(u"[Camera] COrlixVoColorConv::fnRotateRGB16(%x, %x)", Hex(source), Hex(dest));
        return 0;
    }
    int libraryRotation = 0;
    if (!LibraryRotation(rotation, &libraryRotation)) {
        Log(u"[Camera] COrlixVoColorConv::fnRotateRGB16() RotateFlag is wrong.");
        return 0;
    }
    if (voRotateFrame(source, dest, width, height, width, height, VO_COLOR_RGB565_PACKED, libraryRotation) !=
        VO_ERR_NONE) {
        Log(u"[Camera] voRotateFamer failed.");
        return 0;
    }
    return 1;
}

int COrlixVoColorConv::fnRGB565toYUV420(const BYTE* source, BYTE* dest, int width, int height) {
    if (!source || !dest || !width || !height) {
        Log(u"[Camera] COrlixVoColorConv::fnRGB565toYUV420(%x, %x)", Hex(source), Hex(dest));
        return 0;
    }
    // Both formats are fixed, so no table lookup is needed. The width doubles as the stride, so
    // source rows must follow each other without padding. A 640 x 480 image shrinks from 614400
    // bytes to 460800.
    if (voColorConvert(source, dest, VO_COLOR_RGB565_PACKED, VO_COLOR_YUV_PLANAR420, width, height, width, 0) !=
        VO_ERR_NONE) {
        Log(u"[Camera] voColorConvert failed.");
        return 0;
    }
    return 1;
}

// Here the crop's size comes before its position, while fnScaleCroppedFrame takes the position
// first. All of them are plain ints, so the compiler will not notice a mix-up.
int COrlixVoColorConv::fnScaleRGB565CroppedFrame(const BYTE* source, BYTE* dest, int sourceWidth, int sourceHeight,
                                                 int cropWidth, int cropHeight, int cropX, int cropY) {
    if (!source || !dest || !sourceWidth || !sourceHeight || !cropWidth || !cropHeight) {
        Log(u"[Camera] COrlixVoColorConv::fnScaleRGB565CroppedFrame(%x, %x)", Hex(source), Hex(dest));
        return 0;
    }
    // The crop size is passed again as the output size and rotation is disabled, so the pixels are
    // copied out unscaled and unturned.
    const VO_U32 result = voRotateCroppedFrame(source, dest, sourceWidth, sourceHeight, cropX, cropY, cropWidth,
                                               cropHeight, cropWidth, cropHeight, VO_COLOR_RGB565_PACKED,
                                               VO_RT_DISABLE);
    if (result != VO_ERR_NONE) {
        Log(u"[Camera] voRotateCroppedFrame failed. %x", result);
        return 0;
    }
    return 1;
}

// Cuts out a rectangle and scales it to the destination size without changing the format: a 320 x
// 240 crop at 160, 120 of a 640 x 480 frame can fill a 640 x 480 destination, a twofold zoom. A
// crop position of 0 is valid and so is not checked; the caller must keep the rectangle inside the
// source.
int COrlixVoColorConv::fnScaleCroppedFrame(const BYTE* source, BYTE* dest, int sourceWidth, int sourceHeight,
                                           int cropX, int cropY, int cropWidth, int cropHeight, int destWidth,
                                           int destHeight, CamVideoType type) {
    if (!source || !dest || !sourceWidth || !sourceHeight || !cropWidth || !cropHeight || !destWidth ||
        !destHeight) {
        Log(u"[Camera] COrlixVoColorConv::fnScaleCroppedFrame(%x, %x)", Hex(source), Hex(dest));
        return 0;
    }
    int library = 0;
    if (!LibraryType(type, &library)) {
        Log(u"[Camera] COrlixVoColorConv::fnScaleCroppedFrame(%d) Video type(dest) is not supported.", type);
        return 0;
    }
    const VO_U32 result = voScaleCroppedFrame(source, dest, sourceWidth, sourceHeight, cropX, cropY, cropWidth,
                                              cropHeight, destWidth, destHeight, library, 0);
    if (result != VO_ERR_NONE) {
        Log(u"[Camera] voScaleCroppedFrame failed. %x", result);
        return 0;
    }
    return 1;
}

// Eight arguments select this overload, seven the RGB565 one. The pointers and sizes go to the
// library unchecked, so the caller must have validated them; the two unnamed values are ignored.
int COrlixVoColorConv::fnRotateRGB16(const BYTE* source, BYTE* dest, CamVideoType type, int width, int height, int,
                                     int, int rotation) {
    int library = 0;
    if (!LibraryType(type, &library)) return 0;
    int libraryRotation = 0;
    if (!LibraryRotation(rotation, &libraryRotation)) {
        Log(u"[Camera] COrlixVoColorConv::fnRotateRGB16() RotateFlag is wrong.");
        return 0;
    }
    // As in the RGB565 overload, the source size is passed for both size pairs; only the type
    // number differs, coming from the table instead of a constant.
    if (voRotateFrame(source, dest, width, height, width, height, library, libraryRotation) != VO_ERR_NONE) {
        Log(u"[Camera] voRotateFamer failed.");
        return 0;
    }
    return 1;
}
