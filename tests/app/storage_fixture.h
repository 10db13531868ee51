// The camera object in a camera process with the flash-card library registered, the phone's
// clock on 31 December 2007 at 15:30 and a one-profile table, for the storage and naming tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "app/camera_modes.h"
#include "app/settings.h"
#include "app/storage.h"
#include "device/note_prj.h"
#include "platform/clock.h"
#include "platform/files/files_service.h"
#include "platform/window.h"
#include "tests/app/camera_app_fixture.h"

namespace camera::test {

// The device-change message of a storage card (a port device "DSK1:") coming or going, as the
// platform sends it with WM_DEVICECHANGE, handed to the storage area.
inline void CardChange(CZuCameraApp& app, ce::WPARAM event) {
    std::vector<ce::DWORD> record(8, 0);
    auto* port = reinterpret_cast<ce::DEV_BROADCAST_PORT*>(record.data());
    port->dbcp_size = 24;
    port->dbcp_devicetype = ce::DBT_DEVTYP_PORT;
    std::copy_n(u"DSK1:", 6, port->dbcp_name);
    app.Storage().OnDeviceChange(event, reinterpret_cast<ce::LPARAM>(port));
}

class StorageTest : public CameraAppTest {
protected:
    void SetUp() override {
        CameraAppTest::SetUp();
        device().modules().Register(phone::FlashCardLibraryImage(phone::kFlashCardLibraryName));
    }

    // Runs the body with the clock set and profile 0 of the given kind, property and camera-1
    // size code; the counters at 1, the default prefixes.
    void InCamera(ce::DWORD kind, ce::DWORD property, ce::DWORD sizeCode, Body body) {
        RunInCamera([&](CZuCameraApp& app) {
            SetToday(2007, 12, 31, 15, 30);
            CaptureProfile& profile = app.Settings().m_profiles[0];
            profile.dwKind = kind;
            profile.dwProperty = property;
            profile.dwSizeCode[1] = sizeCode;
            app.Settings().m_nProfileCount = 1;
            app.Settings().SetProfile(0);
            app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_ACTIVE_CAMERA_SHIFT, 2, 1);
            app.Settings().m_prefs.dwNextImageNumber = app.Settings().m_prefs.dwNextGpsNumber = app.Settings().m_prefs.dwNextVideoNumber = 1;
            app.Settings().m_prefs.dwStillDateFolder = app.Settings().m_prefs.dwVideoDateFolder = 1;
            app.Settings().m_strImagePrefix = u"IMAGE";
            app.Settings().m_strVideoPrefix = u"VIDEO";
            app.Settings().m_strGpsPrefix = u"GPS";
            body(app);
        });
    }

    static void SetToday(int year, int month, int day, int hour = 12, int minute = 0) {
        ce::SYSTEMTIME time{};
        time.wYear = static_cast<ce::WORD>(year);
        time.wMonth = static_cast<ce::WORD>(month);
        time.wDay = static_cast<ce::WORD>(day);
        time.wHour = static_cast<ce::WORD>(hour);
        time.wMinute = static_cast<ce::WORD>(minute);
        ASSERT_TRUE(ce::SetLocalTime(&time));
    }

    // An empty file, its folders made.
    static void Touch(const std::u16string& path) {
        for (std::size_t at = path.find(u'\\', 1); at != std::u16string::npos; at = path.find(u'\\', at + 1)) {
            ce::CreateDirectory(path.substr(0, at).c_str(), nullptr);
        }
        const ce::HANDLE file = ce::CreateFile(path.c_str(), ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, ce::INVALID_HANDLE_VALUE) << ce::WideToUtf8(path);
        ce::CloseHandle(file);
    }
    static bool Exists(const std::u16string& path) {
        return ce::GetFileAttributes(path.c_str()) != ce::INVALID_FILE_ATTRIBUTES;
    }
    static std::string Text(const CamString& text) { return ce::WideToUtf8(text.CStr()); }
};

}  // namespace camera::test
