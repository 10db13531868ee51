// The program and the driver exchange records and call each other through one declaration of
// each: a function is called through the very type it is defined with.
#include <gtest/gtest.h>

#include <type_traits>

#include "device/camera_driver/driver_records.h"
#include "device/exports/camera_driver_api.h"

namespace {

static_assert(std::is_same_v<::CameraStartParam, phone::CameraStartParam>);
static_assert(std::is_same_v<::JpegEncodeParam, phone::JpegEncodeParam>);
static_assert(std::is_same_v<::ExifInfoParam, phone::ExifInfoParam>);
static_assert(std::is_same_v<::RecordParam, phone::RecordParam>);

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
