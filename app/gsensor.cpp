// The G-sensor: the service's notifications, the one-shot reading and the conversions.
#include "app/gsensor.h"

#include <cstdint>
#include <cstring>

#include "app/cam_gfunc.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "device/exports/gsensor_api.h"
#include "foundation/cam_registry.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/modules.h"

using namespace ce;
using ce::Log;
using camera::WM_GSENSOR_CHANGED;

namespace {

constexpr WCHAR kSensorLibrary[] = u"OrlixSensorSDK.dll";

// The callback comes on the shell's thread, outside the program's process: it is given the
// window to post to as its user data, as the platform's window handles are 32-bit words.
DWORD WindowWord(HWND window) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(window)); }
HWND WindowOfWord(DWORD word) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(word)); }

// Opens the service's named event and signals it once.
bool SignalService(const WCHAR* name) {
    // The event is opened, never created, so a failure here means that the service has not made
    // it.
    const HANDLE event = OpenEvent(EVENT_ALL_ACCESS, FALSE, name);
    if (!event) return false;
    SetEvent(event);
    CloseHandle(event);
    return true;
}

}  // namespace

// The steps build on each other: the availability value, the service's start event, then the
// registration. Whichever fails, the one Close at the end undoes as much as was done.
BOOL CGSensor::Open(HWND window) {
    Log(u"[Dir-IR]: ++Gensor open");
    BOOL result = FALSE;
    if (window) {
        // Opening again first gives back the old registration, whose handle would otherwise be
        // overwritten. Close also clears the window, so the new one is stored after it.
        if (m_hNotify) Close();
        m_hNotifyWnd = window;
        DWORD available = 0;
        if (!CamRegReadDword(CamString(ORLIX_GSENSOR_KEY) + u"\\" + ORLIX_GSENSOR_AVAILABILITY, &available,
                             HKEY_LOCAL_MACHINE) ||
            available == 0) {
            Log(u"[Dir-IR]: GSensor is not available");
        } else if (!SignalService(ORLIX_GSENSOR_SERVICESTART)) {
            Log(u"[Dir-IR]: Open GSensor event failed");
        } else {
            // Set before the registration is tried, so that Close signals the service to stop if
            // the registration fails.
            m_bStarted = 1;
            // The handle is turned into a 32-bit word and back first. If it does not survive that,
            // the callback would post to a wrong window, so it counts as a failed registration.
            if (WindowOfWord(WindowWord(window)) != window ||
                FAILED(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, ORLIX_GSENSOR_KEY, ORLIX_GSENSOR_EVENT,
                                              &CGSensor::OnSensorNotify, WindowWord(window), nullptr, &m_hNotify))) {
                m_hNotify = nullptr;
                Log(u"[Dir-IR]: GSensor register notify failed.");
            } else {
                result = TRUE;
            }
        }
    }
    if (!result) Close();
    Log(u"[Dir-IR]: --Gensor open, bRet:%d", result);
    return result;
}

// Each step is guarded by its own field, so closing twice or closing an object that never opened
// does nothing further. The notification goes first, before the service is told to stop. The kept
// orientation falls back to 0.
BOOL CGSensor::Close() {
    Log(u"[Dir-IR]: ++GSensor close");
    HRESULT closed = S_OK;
    if (m_hNotify) {
        closed = RegistryCloseNotification(m_hNotify);
        m_hNotify = nullptr;
    }
    if (m_bStarted) {
        if (!SignalService(ORLIX_GSENSOR_SERVICESTOP)) Log(u"[Dir-IR]: Close GSensor event failed");
        m_bStarted = 0;
    }
    m_hNotifyWnd = nullptr;
    m_dwOrientation = 0;
    Log(u"[Dir-IR]: --GSensor close, RetCode:0x%x", static_cast<DWORD>(closed));
    return TRUE;
}

void CGSensor::OnOrientationMessage(UINT message, DWORD orientation, DWORD currentMode) {
    Log(u"[Dir-IR]: GSensor command, Msg:0x%x, CurrentMode:0x%x", message, currentMode);
    if (message != WM_GSENSOR_CHANGED) return;
    Log(u"[Dir-IR]: GSensor original orientation:0x%x, now orientation:0x%x", m_dwOrientation, orientation);
    m_dwOrientation = orientation;
}

// Works without Open, as it loads the sensor library for this one reading and frees it again. On
// failure the caller's orientation is still written, as 0, so the return value has to be checked.
BOOL CGSensor::QueryOrientation(DWORD* orientation) {
    DWORD found = 0;
    BOOL result = FALSE;
    const HMODULE library = LoadLibrary(kSensorLibrary);
    PFN_OrlixSensorQueryCapability query = nullptr;
    PFN_OrlixSensorOpen open = nullptr;
    PFN_OrlixSensorGetDataOutput read = nullptr;
    PFN_OrlixSensorClose close = nullptr;
    if (library) {
        BindProc(library, u"OrlixSensorQueryCapability", query);
        BindProc(library, u"OrlixSensorOpen", open);
        BindProc(library, u"OrlixSensorGetDataOutput", read);
        BindProc(library, u"OrlixSensorClose", close);
    }
    OrlixSensorCapability capability{};
    WCHAR vendor[ORLIX_SENSOR_TEXT_LENGTH] = {};
    WCHAR version[ORLIX_SENSOR_TEXT_LENGTH] = {};
    // The test stops at the first missing function, so the library is called only when all four
    // were found.
    if (!query || !open || !read || !close ||
        query(ORLIX_SENSOR_GSENSOR, &capability, vendor, version) != TRUE) {
        Log(u"[Dir-IR]: Can't query GSensor capability, code:0x%x", GetLastError());
    } else {
        Log(u"[Dir-IR]: GSensor vendor:%s, version:%s", vendor, version);
        const HANDLE sensor = open(ORLIX_SENSOR_GSENSOR);
        if (!sensor) {
            Log(u"[Dir-IR]: Open GSensor failed");
        } else {
            OrlixSensorData data{};
            result = read(sensor, &data) == TRUE ? TRUE : FALSE;
            if (result) found = SensorCodeToDmdo(data.dwOrientation);
            Log(u"[Dir-IR]: Get GSensor data output. bRet:%d, dwSensorOrientation:%d", result, found);
            // The library's close gives the handle back: closing it again here could close a
            // handle another thread has been given since.
            close(sensor);
        }
    }
    // The four function pointers are dead from here on, so the sensor has to be closed before
    // this.
    if (library) FreeLibrary(library);
    if (orientation) *orientation = found;
    return result;
}

// The upright hold is DMDO_270, which gives 1. DMDO_0 has index 0 and gives 6, which viewers show
// turned a quarter clockwise; DMDO_180 gives 8 and DMDO_90 gives 3. The table must agree with the
// one in GetRotationIndex.
WORD CGSensor::GetExifOrientation(DWORD orientation) {
    if (CamGFunc::IsSlideKeyRotation()) return 1;
    static constexpr WORD kExif[] = {6, 1, 8, 3};
    return kExif[DmdoToIndex(orientation)];
}

int CGSensor::GetRotationIndex(DWORD orientation) {
    if (CamGFunc::IsSlideKeyRotation()) return 0;
    static constexpr int kTurn[] = {1, 0, 3, 2};
    return kTurn[DmdoToIndex(orientation)];
}

int CGSensor::DmdoToIndex(DWORD orientation) {
    switch (orientation) {
        case DMDO_0: return 0;
        case DMDO_90: return 3;
        case DMDO_180: return 2;
        default: return 1;
    }
}

// The inverse of DmdoToIndex for 0..3. Any other index gives DMDO_0, which is not the fallback of
// the other direction.
DWORD CGSensor::IndexToDmdo(int index) {
    switch (index) {
        case 1: return DMDO_270;
        case 2: return DMDO_180;
        case 3: return DMDO_90;
        default: return DMDO_0;
    }
}

// Code 1 gives DMDO_270, for example, and code 4 is already outside the table and gives DMDO_0.
DWORD CGSensor::SensorCodeToDmdo(DWORD code) {
    static constexpr DWORD kDisplay[] = {DMDO_90, DMDO_270, DMDO_0, DMDO_180};
    return code < 4 ? kDisplay[code] : DMDO_0;
}

void CGSensor::OnSensorNotify(HREGNOTIFY, DWORD userData, const BYTE* data, UINT size) {
    if (!data || size < sizeof(DWORD)) {
        Log(u"[Dir-IR]: Invalid GSensor callback");
        return;
    }
    DWORD value = 0;
    // Copied byte by byte, since the notification's data need not be aligned for a DWORD. The high
    // word is the event's type and the low word the sensor's code.
    std::memcpy(&value, data, sizeof value);
    const DWORD type = value >> 16;
    Log(u"[Dir-IR]: GSensor event type:0x%x", type);
    if (type != ORLIX_GSENSOR_EVENT_ORIENTATION) return;
    const DWORD orientation = SensorCodeToDmdo(value & 0xFFFF);
    Log(u"[Dir-IR]: GSensor output orientation:%d", orientation);
    // The orientation is handed over by message and not stored here, because the window thread
    // reads and writes it without a lock.
    if (const HWND window = WindowOfWord(userData)) PostMessage(window, WM_GSENSOR_CHANGED, orientation, 1);
}

// ---------------------------------------------------------------------------------------------
// The area

void CamGSensor::OnEnterCameraView() {
    DWORD orientation = 0;
    // If the reading fails after a successful Open, the sensor stays open and later notifications
    // replace the fallback. The orientation is set last, because Close, which a failed Open runs,
    // clears it.
    if (!m_GSensor.Open(MainWindow().m_hWnd) || !m_GSensor.QueryOrientation(&orientation)) {
        orientation = CGSensor::IndexToDmdo(Settings().m_nOsdComponentRotation);
    }
    m_GSensor.SetOrientation(orientation);
}

void CamGSensor::Close() { m_GSensor.Close(); }

void CamGSensor::OnOrientationMessage(UINT message, WPARAM orientation) {
    m_GSensor.OnOrientationMessage(message, static_cast<DWORD>(orientation), Modes().m_dwCurrentMode);
}

// The values are frozen at the key press, so turning the phone while the photo is being processed
// does not change how it is turned.
void CamGSensor::TakeCaptureKeyOrientation() {
    m_bKeySlideRotation = CamGFunc::IsSlideKeyRotation() ? 1 : 0;
    m_dwKeyOrientation = m_GSensor.Orientation();
}
