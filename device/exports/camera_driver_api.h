// The camera-driver library as the program meets it: `OrlixCamera1.dll`, loaded by name, its
// eleven exports, the records they take and the callbacks it makes on its own threads.
//
// The records stay inside the process: they keep their fields, order and value widths, and
// their pointers are native, so on a 64-bit build a record holding a pointer is larger than
// the 32-bit layout its size word still names (the asserts below pin both).
#pragma once

#include <cstddef>

#include "platform/types.h"

// --- the library and its exports ---------------------------------------------------------------

inline constexpr const ce::WCHAR CAMERA_DRIVER_DLL[] = u"OrlixCamera1.dll";

struct CameraStartParam;
struct JpegEncodeParam;
struct ExifInfoParam;
struct RecordParam;

// Camera index 1 (main) or 2 (second); nonzero is success, with *errorCode set (0 none).
using PFN_Camera_Init = ce::BOOL (*)(ce::DWORD cameraIndex, ce::DWORD* errorCode);
using PFN_Camera_Deinit = ce::BOOL (*)();
// Nonzero when started; the program retries a zero.
using PFN_Camera_Begin = ce::BOOL (*)(CameraStartParam* param);
using PFN_Camera_End = ce::BOOL (*)();
// Nonzero when accepted; the value travels through the pointer both ways.
using PFN_Camera_GetProperty = ce::BOOL (*)(ce::DWORD propertyId, ce::DWORD* value);
using PFN_Camera_SetProperty = ce::BOOL (*)(ce::DWORD propertyId, ce::DWORD* value);
using PFN_Camera_SetRecordParams = ce::BOOL (*)(RecordParam* param);
// Never called, but the library must have it.
using PFN_Camera_SetStillImgParams = ce::BOOL (*)(void* param);
using PFN_Camera_EncodeJPEG = ce::BOOL (*)(JpegEncodeParam* param);
using PFN_Camera_JPEG_EXIF_INFO = ce::BOOL (*)(ExifInfoParam* param);
// CAMERA_FLASH_ON or CAMERA_FLASH_OFF.
using PFN_Camera_FlashLight = ce::BOOL (*)(ce::DWORD mode);

struct CameraDriverExport {
    const ce::WCHAR* name;
    bool required;  // window creation fails without it
};

// In the order the program looks them up.
inline constexpr CameraDriverExport CAMERA_DRIVER_EXPORTS[] = {
    {u"Camera_Init", true},
    {u"Camera_Deinit", true},
    {u"Camera_Begin", true},
    {u"Camera_End", true},
    {u"Camera_GetProperty", true},
    {u"Camera_SetProperty", true},
    {u"Camera_SetRecordParams", true},
    {u"Camera_SetStillImgParams", true},
    {u"Camera_EncodeJPEG", true},
    {u"Camera_JPEG_EXIF_INFO", false},
    {u"Camera_FlashLight", false},
};

// Camera_Init's error code for a driver short of memory; any other nonzero code is a failure.
inline constexpr ce::DWORD CAMERA_INIT_ERROR_OUT_OF_MEMORY = 4;

inline constexpr ce::DWORD CAMERA_INDEX_MAIN = 1;
inline constexpr ce::DWORD CAMERA_INDEX_SECOND = 2;

inline constexpr ce::DWORD CAMERA_FLASH_ON = 1;
inline constexpr ce::DWORD CAMERA_FLASH_OFF = 2;

// --- properties (Camera_SetProperty / Camera_GetProperty) --------------------------------------

inline constexpr ce::DWORD CAMERA_PROPERTY_FLICKER = 1;        // 1 automatic, 2, 4
inline constexpr ce::DWORD CAMERA_PROPERTY_WHITE_BALANCE = 2;  // one-hot 1 (auto), 2, 4, 8
inline constexpr ce::DWORD CAMERA_PROPERTY_CONTRAST = 4;       // 0..4
inline constexpr ce::DWORD CAMERA_PROPERTY_BRIGHTNESS = 5;     // 0..8
inline constexpr ce::DWORD CAMERA_PROPERTY_SATURATION = 6;     // 0..4
inline constexpr ce::DWORD CAMERA_PROPERTY_HUE = 7;            // 0..4, read only
inline constexpr ce::DWORD CAMERA_PROPERTY_GAMMA = 8;          // 0..4
inline constexpr ce::DWORD CAMERA_PROPERTY_SHARPNESS = 9;      // 0..4
inline constexpr ce::DWORD CAMERA_PROPERTY_EFFECT = 10;        // CAMERA_EFFECT_*
inline constexpr ce::DWORD CAMERA_PROPERTY_FRAME_RATE = 11;    // frames per second, read only
inline constexpr ce::DWORD CAMERA_PROPERTY_METERING = 12;      // 1 or 2
inline constexpr ce::DWORD CAMERA_PROPERTY_DISPLAY_HELD = 13;  // 1 while the backlight is held on
inline constexpr ce::DWORD CAMERA_PROPERTY_FOCUS = 15;         // CAMERA_FOCUS_* or a touch cell
inline constexpr ce::DWORD CAMERA_PROPERTY_MIRROR = 34;        // second camera: CAMERA_IMAGE_MIRROR_*
inline constexpr ce::DWORD CAMERA_PROPERTY_ZOOM = 35;          // zoom step 0..51

inline constexpr ce::DWORD CAMERA_EFFECT_NONE = 1;
// White balance's fifth choice travels as an effect.
inline constexpr ce::DWORD CAMERA_EFFECT_WHITE_BALANCE_16 = 0x100;
// End the effect 2, 4 or 8 before another one is chosen.
inline constexpr ce::DWORD CAMERA_EFFECT_END_2 = 0xF1;
inline constexpr ce::DWORD CAMERA_EFFECT_END_4 = 0xF2;
inline constexpr ce::DWORD CAMERA_EFFECT_END_8 = 0xF4;

inline constexpr ce::DWORD CAMERA_FOCUS_STOP = 0;
inline constexpr ce::DWORD CAMERA_FOCUS_START = 1;
inline constexpr ce::DWORD CAMERA_FOCUS_RESET = 2;
// Touch focus on a cell of the 16 x 16 grid.
constexpr ce::DWORD CameraFocusCell(ce::DWORD column, ce::DWORD row) { return ((column + row * 16) << 8) | 0xFF; }

inline constexpr ce::DWORD CAMERA_IMAGE_MIRROR_NORMAL = 1;
inline constexpr ce::DWORD CAMERA_IMAGE_MIRROR_LEFTRIGHT = 4;

// --- callbacks, called on a driver thread ------------------------------------------------------

// The still frame stays valid while the callback runs, the last one until the next Camera_Begin.
using CameraStillCallback = void (*)(ce::BYTE* frame, ce::DWORD length, ce::DWORD length2);
// Burst and sport frames.
using CameraBurstCallback = void (*)(ce::BYTE* frame, ce::DWORD length);
// A recording block (an 8-byte header first), its length and a value for the recorder.
using CameraRecordDataCallback = void (*)(ce::BYTE* block, ce::DWORD length, ce::DWORD value);
using CameraRecordEventCallback = void (*)(ce::DWORD type, ce::DWORD value);

// The start record's one callback field holds any of the frame callbacks; the driver calls it
// as the kind and display flag say: still kind with display 0 a CameraStillCallback, still kind
// with display 1 (sport, burst) a CameraBurstCallback, video kind a CameraRecordDataCallback.
using CameraCallback = void (*)();
template <class F>
CameraCallback ToCameraCallback(F* callback) {
    return reinterpret_cast<CameraCallback>(callback);
}

inline constexpr ce::DWORD CAMERA_RECORD_EVENT_LIMIT = 32;
inline constexpr ce::DWORD CAMERA_RECORD_EVENT_SIZE_LIMIT = 34;  // the value with the type above

// --- CameraStartParam (Camera_Begin) -----------------------------------------------------------

inline constexpr ce::BYTE CAMERA_START_PREVIEW_LIGHT = 1;
inline constexpr ce::BYTE CAMERA_START_PREVIEW = 2;
inline constexpr ce::BYTE CAMERA_START_STILL_FLASH = 3;
inline constexpr ce::BYTE CAMERA_START_STILL = 4;
inline constexpr ce::BYTE CAMERA_START_VIDEO_LIGHT = 5;
inline constexpr ce::BYTE CAMERA_START_VIDEO = 6;

inline constexpr ce::BYTE CAMERA_KIND_PREVIEW = 0;
inline constexpr ce::BYTE CAMERA_KIND_STILL = 2;
inline constexpr ce::BYTE CAMERA_KIND_VIDEO = 3;

// Rectangles are inclusive: right = left + width - 1.
struct CameraStartParam {
    ce::BYTE byStartMode;  // CAMERA_START_*
    ce::LONG nSourceWidth;
    ce::LONG nSourceHeight;
    ce::LONG nCropLeft;
    ce::LONG nCropTop;
    ce::LONG nCropRight;
    ce::LONG nCropBottom;
    ce::BYTE byDisplay;  // 1 for preview, video, sport and burst
    ce::LONG nScreenLeft;
    ce::LONG nScreenTop;
    ce::LONG nScreenRight;
    ce::LONG nScreenBottom;
    ce::BYTE byFixed[3];         // always 0, 8, 0
    CameraCallback pfnCallback;  // null for preview
    ce::BYTE byDriverKind;       // CAMERA_KIND_*
    ce::LONG nEncodeLeft;
    ce::LONG nEncodeTop;
    ce::LONG nEncodeRight;
    ce::LONG nEncodeBottom;
};

// --- JpegEncodeParam (Camera_EncodeJPEG) -------------------------------------------------------

inline constexpr ce::DWORD JPEG_ENCODE_PARAM_SIZE = 40;  // what dwSize holds
inline constexpr ce::DWORD JPEG_ENCODE_FLAG = 2;
inline constexpr ce::DWORD JPEG_ENCODE_ROTATE_0 = 0x1000;
inline constexpr ce::DWORD JPEG_ENCODE_ROTATE_270 = 0x2000;  // 90 degrees counter-clockwise
inline constexpr ce::DWORD JPEG_ENCODE_ROTATE_90 = 0x4000;   // 90 degrees clockwise
inline constexpr ce::DWORD JPEG_ENCODE_ROTATE_180 = 0x8000;

struct JpegEncodeParam {
    ce::DWORD dwSize;   // JPEG_ENCODE_PARAM_SIZE
    ce::DWORD dwFlags;  // JPEG_ENCODE_FLAG | one JPEG_ENCODE_ROTATE_*
    ce::BYTE* pFrame;   // the driver's frame
    ce::LONG nFrameWidth;
    ce::LONG nFrameHeight;
    ce::LONG nOutputWidth;
    ce::LONG nOutputHeight;
    ce::DWORD dwQuality;     // 'A', 'K', 'U' or 'Z'
    ce::BYTE* pJpeg;         // out: the JPEG the driver made
    ce::DWORD* pdwJpegSize;  // out: its size
};

// --- ExifInfoParam (Camera_JPEG_EXIF_INFO) -----------------------------------------------------

inline constexpr ce::DWORD EXIF_INFO_PARAM_SIZE = 540;

struct ExifInfoParam {
    ce::DWORD dwSize;         // EXIF_INFO_PARAM_SIZE
    ce::DWORD dwFlashFired;   // 1 when the flash fires for this capture
    ce::DWORD dwGpsPosition;  // GPS-photo kind: nonzero when a position is stored
    ce::WCHAR szOwnerName[260];
    ce::DWORD dwLargePicture;  // 1 for a size code of 128 or more
    ce::SHORT sFixedOne;       // always 1
    ce::WORD wReserved;
};

// --- RecordParam (Camera_SetRecordParams) ------------------------------------------------------

inline constexpr ce::DWORD RECORD_PARAM_SIZE = 564;  // what dwSize holds
inline constexpr ce::DWORD RECORD_PARAM_MAGIC = 96112;

// dwFlags: the container, the sound, the limit and the turn.
inline constexpr ce::DWORD RECORD_FLAG_MP4 = 1;  // also 3G2
inline constexpr ce::DWORD RECORD_FLAG_3GP = 2;
inline constexpr ce::DWORD RECORD_FLAG_AVI = 4;
inline constexpr ce::DWORD RECORD_FLAG_SOUND = 0x10;
inline constexpr ce::DWORD RECORD_FLAG_SOUND_3G2 = 0x20;
inline constexpr ce::DWORD RECORD_FLAG_NO_SOUND = 0x80;
inline constexpr ce::DWORD RECORD_FLAG_TIME_LIMIT = 0x900;
inline constexpr ce::DWORD RECORD_FLAG_SIZE_LIMIT = 0xA00;  // also with no limit
inline constexpr ce::DWORD RECORD_FLAG_ROTATED = 0x1000;

inline constexpr ce::DWORD RECORD_LIMIT_TIME = 0x100;  // dwLimitValue in milliseconds
inline constexpr ce::DWORD RECORD_LIMIT_SIZE = 0x200;  // dwLimitValue in bytes

struct RecordParam {
    ce::DWORD dwSize;  // RECORD_PARAM_SIZE
    ce::DWORD dwFlags;
    ce::DWORD dwWidth;
    ce::DWORD dwHeight;
    ce::DWORD dwBitRate;    // bits per second
    ce::DWORD dwFrameRate;  // frames per second
    ce::DWORD dwLimitType;  // RECORD_LIMIT_*
    ce::DWORD dwLimitValue;
    ce::WCHAR szRootFolder[260];  // the storage's root, with a trailing backslash
    ce::DWORD dwMagic;            // RECORD_PARAM_MAGIC
    ce::BYTE* pLastFrame;         // out: the driver's last-frame buffer
    ce::DWORD* pdwFrameSize;      // bytes of a 4:2:0 frame of the preview rectangle
};

// --- layouts -----------------------------------------------------------------------------------

static_assert(offsetof(CameraStartParam, nSourceWidth) == 4);
static_assert(offsetof(CameraStartParam, nCropBottom) == 24);
static_assert(offsetof(CameraStartParam, byDisplay) == 28);
static_assert(offsetof(CameraStartParam, nScreenLeft) == 32);
static_assert(offsetof(CameraStartParam, nScreenBottom) == 44);
static_assert(offsetof(CameraStartParam, byFixed) == 48);
static_assert(offsetof(CameraStartParam, pfnCallback) == (sizeof(void*) == 4 ? 52 : 56));
static_assert(offsetof(CameraStartParam, byDriverKind) == (sizeof(void*) == 4 ? 56 : 64));
static_assert(offsetof(CameraStartParam, nEncodeLeft) == (sizeof(void*) == 4 ? 60 : 68));
static_assert(offsetof(CameraStartParam, nEncodeBottom) == (sizeof(void*) == 4 ? 72 : 80));
static_assert(sizeof(CameraStartParam) == (sizeof(void*) == 4 ? 76 : 88));

static_assert(offsetof(JpegEncodeParam, pFrame) == 8);
static_assert(offsetof(JpegEncodeParam, nFrameWidth) == (sizeof(void*) == 4 ? 12 : 16));
static_assert(offsetof(JpegEncodeParam, dwQuality) == (sizeof(void*) == 4 ? 28 : 32));
static_assert(offsetof(JpegEncodeParam, pJpeg) == (sizeof(void*) == 4 ? 32 : 40));
static_assert(offsetof(JpegEncodeParam, pdwJpegSize) == (sizeof(void*) == 4 ? 36 : 48));
static_assert(sizeof(JpegEncodeParam) == (sizeof(void*) == 4 ? JPEG_ENCODE_PARAM_SIZE : 56));

static_assert(offsetof(ExifInfoParam, szOwnerName) == 12);
static_assert(offsetof(ExifInfoParam, dwLargePicture) == 532);
static_assert(offsetof(ExifInfoParam, sFixedOne) == 536);
static_assert(sizeof(ExifInfoParam) == EXIF_INFO_PARAM_SIZE);

static_assert(offsetof(RecordParam, dwFrameRate) == 0x14);
static_assert(offsetof(RecordParam, dwLimitValue) == 0x1C);
static_assert(offsetof(RecordParam, szRootFolder) == 0x20);
static_assert(offsetof(RecordParam, dwMagic) == 0x228);
static_assert(offsetof(RecordParam, pLastFrame) == (sizeof(void*) == 4 ? 0x22C : 0x230));
static_assert(offsetof(RecordParam, pdwFrameSize) == (sizeof(void*) == 4 ? 0x230 : 0x238));
static_assert(sizeof(RecordParam) == (sizeof(void*) == 4 ? RECORD_PARAM_SIZE : 0x240));
