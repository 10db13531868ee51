// The program and the driver declare the records they exchange each on its own side; both must
// lay them out alike, field by field.
#include <gtest/gtest.h>

#include <cstddef>

#include "capture/camera_driver_api.h"
#include "device/camera_driver/driver_records.h"

namespace {

#define SAME_FIELD(Record, field)                                                         \
    static_assert(offsetof(::Record, field) == offsetof(phone::Record, field), #field);    \
    static_assert(sizeof(::Record::field) == sizeof(phone::Record::field), #field)

SAME_FIELD(CameraStartParam, byStartMode);
SAME_FIELD(CameraStartParam, nSourceWidth);
SAME_FIELD(CameraStartParam, nSourceHeight);
SAME_FIELD(CameraStartParam, nCropLeft);
SAME_FIELD(CameraStartParam, nCropTop);
SAME_FIELD(CameraStartParam, nCropRight);
SAME_FIELD(CameraStartParam, nCropBottom);
SAME_FIELD(CameraStartParam, byDisplay);
SAME_FIELD(CameraStartParam, nScreenLeft);
SAME_FIELD(CameraStartParam, nScreenTop);
SAME_FIELD(CameraStartParam, nScreenRight);
SAME_FIELD(CameraStartParam, nScreenBottom);
SAME_FIELD(CameraStartParam, byFixed);
SAME_FIELD(CameraStartParam, pfnCallback);
SAME_FIELD(CameraStartParam, byDriverKind);
SAME_FIELD(CameraStartParam, nEncodeLeft);
SAME_FIELD(CameraStartParam, nEncodeTop);
SAME_FIELD(CameraStartParam, nEncodeRight);
SAME_FIELD(CameraStartParam, nEncodeBottom);
static_assert(sizeof(::CameraStartParam) == sizeof(phone::CameraStartParam));

SAME_FIELD(JpegEncodeParam, dwSize);
SAME_FIELD(JpegEncodeParam, dwFlags);
SAME_FIELD(JpegEncodeParam, pFrame);
SAME_FIELD(JpegEncodeParam, nFrameWidth);
SAME_FIELD(JpegEncodeParam, nFrameHeight);
SAME_FIELD(JpegEncodeParam, nOutputWidth);
SAME_FIELD(JpegEncodeParam, nOutputHeight);
SAME_FIELD(JpegEncodeParam, dwQuality);
SAME_FIELD(JpegEncodeParam, pJpeg);
SAME_FIELD(JpegEncodeParam, pdwJpegSize);
static_assert(sizeof(::JpegEncodeParam) == sizeof(phone::JpegEncodeParam));
static_assert(JPEG_ENCODE_PARAM_SIZE == phone::kJpegEncodeParamSize);

SAME_FIELD(ExifInfoParam, dwSize);
SAME_FIELD(ExifInfoParam, dwFlashFired);
SAME_FIELD(ExifInfoParam, dwGpsPosition);
SAME_FIELD(ExifInfoParam, szOwnerName);
SAME_FIELD(ExifInfoParam, dwLargePicture);
SAME_FIELD(ExifInfoParam, sFixedOne);
SAME_FIELD(ExifInfoParam, wReserved);
static_assert(sizeof(::ExifInfoParam) == sizeof(phone::ExifInfoParam));
static_assert(EXIF_INFO_PARAM_SIZE == phone::kExifInfoParamSize);

SAME_FIELD(RecordParam, dwSize);
SAME_FIELD(RecordParam, dwFlags);
SAME_FIELD(RecordParam, dwWidth);
SAME_FIELD(RecordParam, dwHeight);
SAME_FIELD(RecordParam, dwBitRate);
SAME_FIELD(RecordParam, dwFrameRate);
SAME_FIELD(RecordParam, dwLimitType);
SAME_FIELD(RecordParam, dwLimitValue);
SAME_FIELD(RecordParam, szRootFolder);
SAME_FIELD(RecordParam, dwMagic);
SAME_FIELD(RecordParam, pLastFrame);
SAME_FIELD(RecordParam, pdwFrameSize);
static_assert(sizeof(::RecordParam) == sizeof(phone::RecordParam));
static_assert(RECORD_PARAM_SIZE == phone::kRecordParamSize);
static_assert(RECORD_PARAM_MAGIC == phone::kRecordParamMagic);

// The callbacks travel as each other's types.
static_assert(std::is_same_v<CameraStillCallback, phone::CameraStillCallback>);
static_assert(std::is_same_v<CameraBurstCallback, phone::CameraBurstCallback>);
static_assert(std::is_same_v<CameraRecordDataCallback, phone::CameraRecordDataCallback>);
static_assert(std::is_same_v<CameraRecordEventCallback, phone::CameraRecordEventCallback>);
static_assert(std::is_same_v<CameraCallback, phone::CameraCallback>);

// The layouts are checked where they are compiled; this names the check among the tests.
TEST(DriverRecordsTest, TheProgramAndTheDriverAgree) {
    EXPECT_EQ(sizeof(::CameraStartParam), sizeof(void*) == 4 ? 76u : 88u);
    EXPECT_EQ(sizeof(::RecordParam), sizeof(void*) == 4 ? 564u : 576u);
}

}  // namespace
