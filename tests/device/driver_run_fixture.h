// A booted phone with the camera driver loaded by name and the main camera opened: the ground of
// the tests of the driver's preview, still and recording runs.
#pragma once

#include <gtest/gtest.h>

#include <type_traits>

#include "capture/camera_driver_api.h"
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
            entry = ce::FromFarProc<std::remove_reference_t<decltype(entry)>>(ce::GetProcAddress(module, name));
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
