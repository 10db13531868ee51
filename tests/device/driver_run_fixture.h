// A booted phone with the camera driver loaded by name and the main camera opened: the ground of
// the tests of the driver's preview, still and recording runs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>

#include "device/exports/camera_driver_api.h"
#include "platform/modules.h"
#include "tests/support/device_fixture.h"

class DriverRunTest : public ce::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        phone::DeviceSettings settings;
        settings.sensorDelayMs = 0;
        BootPhone(settings);
        const ce::HMODULE module = ce::LoadLibrary(CAMERA_DRIVER_DLL);
        ASSERT_NE(module, nullptr);
        const auto bind = [module](auto& entry, const ce::WCHAR* name) {
            ce::BindProc(module, name, entry);
        };
        bind(init, u"Camera_Init");
        bind(begin, u"Camera_Begin");
        bind(end, u"Camera_End");
        bind(setProperty, u"Camera_SetProperty");
        bind(encode, u"Camera_EncodeJPEG");
        bind(setRecordParams, u"Camera_SetRecordParams");
        ce::DWORD error = 0;
        ASSERT_TRUE(init(CAMERA_INDEX_MAIN, &error));
    }

    PFN_Camera_Init init = nullptr;
    PFN_Camera_Begin begin = nullptr;
    PFN_Camera_End end = nullptr;
    PFN_Camera_SetProperty setProperty = nullptr;
    PFN_Camera_EncodeJPEG encode = nullptr;
    PFN_Camera_SetRecordParams setRecordParams = nullptr;
};

// The record of a video run of `width` x `height` at `rate` frames a second with `flags`, a
// 50 MB size limit, saving to the card; `frameSize` (the preview's 4:2:0 frame) must outlive it.
inline RecordParam VideoRecord(ce::DWORD flags, ce::DWORD width, ce::DWORD height, ce::DWORD rate,
                               ce::DWORD& frameSize) {
    RecordParam record{};
    record.dwSize = RECORD_PARAM_SIZE;
    record.dwFlags = flags | RECORD_FLAG_SIZE_LIMIT;
    record.dwWidth = width;
    record.dwHeight = height;
    record.dwBitRate = 384000;
    record.dwFrameRate = rate;
    record.dwLimitType = RECORD_LIMIT_SIZE;
    record.dwLimitValue = 50u << 20;
    std::copy_n(u"\\Storage Card\\", 14, record.szRootFolder);
    record.dwMagic = RECORD_PARAM_MAGIC;
    frameSize = 240 / 2 * 320 * 3;
    record.pdwFrameSize = &frameSize;
    return record;
}

// The start record of a still of the main camera, the frames to `callback`: the crop of the
// 2592 x 1944 sensor from its top-left corner, the screen at (0, 80).
inline CameraStartParam StillStart(CameraStillCallback callback, ce::LONG cropWidth = 2592, ce::LONG cropHeight = 1944,
                                   ce::LONG screenWidth = 480, ce::LONG screenHeight = 640) {
    CameraStartParam p{};
    p.byStartMode = CAMERA_START_STILL;
    p.nSourceWidth = 2592;
    p.nSourceHeight = 1944;
    p.nCropRight = cropWidth - 1;
    p.nCropBottom = cropHeight - 1;
    p.nScreenTop = 80;
    p.nScreenRight = screenWidth - 1;
    p.nScreenBottom = 80 + screenHeight - 1;
    p.byFixed[1] = 8;
    p.pfnCallback = ToCameraCallback(callback);
    p.byDriverKind = CAMERA_KIND_STILL;
    p.nEncodeRight = cropWidth - 1;
    p.nEncodeBottom = cropHeight - 1;
    return p;
}

// The start record of the video kind over the whole 640 x 480 sensor mode, the frames to
// `callback`.
inline CameraStartParam VideoStart(CameraRecordDataCallback callback) {
    CameraStartParam start{};
    start.byStartMode = CAMERA_START_VIDEO;
    start.nSourceWidth = 640;
    start.nSourceHeight = 480;
    start.nCropRight = 639;
    start.nCropBottom = 479;
    start.byDisplay = 1;
    start.nScreenRight = 479;
    start.nScreenBottom = 639;
    start.byFixed[1] = 8;
    start.pfnCallback = ToCameraCallback(callback);
    start.byDriverKind = CAMERA_KIND_VIDEO;
    start.nEncodeRight = 639;
    start.nEncodeBottom = 479;
    return start;
}
