/*
 * Reads positions through a GPS library loaded at run time and keeps the last full fix. The base
 * class binds the library's exports when first needed, opens the device only if its service is on,
 * and queries it. The derived class stores a reading with its tick count under a critical section,
 * provided that all required fields are valid. Its InitialGPS opens the device and takes a first
 * reading, IsPositionValid takes a new one or falls back on the stored fix's age, and its
 * GetPosition hands out the stored copy without touching the device.
 */
#include "app/camera_gps.h"

#include "app/cam_gfunc.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/modules.h"

using namespace ce;

namespace {

constexpr const WCHAR* kGpsLibrary = u"GPSAPI.dll";

}  // namespace

CGPSControl::CGPSControl() = default;

CGPSControl::~CGPSControl() {
    // For a CCameraGPS this runs after its own destructor has closed the device, so the close
    // export is still loaded at that point.
    if (m_hGpsDll) FreeLibrary(m_hGpsDll);
}

bool CGPSControl::Bind() {
    // A loaded library is not loaded again, so a missing export fails each later call too. A
    // failed load is tried again on the next call.
    if (m_hGpsDll) return m_pfnOpen && m_pfnClose && m_pfnGetPosition && m_pfnGetDeviceState;
    m_hGpsDll = LoadLibrary(kGpsLibrary);
    if (!m_hGpsDll) return false;
    // Each is tried, so that a library without one export still closes what it opened.
    const bool open = BindProc(m_hGpsDll, u"GPSOpenDevice", m_pfnOpen);
    const bool close = BindProc(m_hGpsDll, u"GPSCloseDevice", m_pfnClose);
    const bool position = BindProc(m_hGpsDll, u"GPSGetPosition", m_pfnGetPosition);
    const bool state = BindProc(m_hGpsDll, u"GPSGetDeviceState", m_pfnGetDeviceState);
    return open && close && position && state;
}

int CGPSControl::GetDeviceState(GPS_DEVICE* device) {
    m_device = GPS_DEVICE{};
    m_device.dwVersion = GPS_VERSION_1;
    m_device.dwSize = sizeof(GPS_DEVICE);
    int read = 0;
    if (Bind() && m_pfnGetDeviceState(&m_device) == ERROR_SUCCESS) {
        read = 1;
    } else {
        // Wipes whatever a failed query left, so the caller gets an all-zero device and not a
        // partly filled one.
        m_device = GPS_DEVICE{};
    }
    if (device) *device = m_device;
    return read;
}

int CGPSControl::GPSOpen(HANDLE newLocation, HANDLE stateChange) {
    // A second open keeps the handle and events of the first; the new arguments are ignored.
    if (m_bOpen) return 1;
    GPS_DEVICE device{};
    if (!GetDeviceState(&device) || device.szGPSMultiplexPrefix[0] == 0 || device.dwServiceState != SERVICE_STATE_ON)
        return 0;
    // The pointer is bound here, because GetDeviceState succeeds only when all four exports were
    // found.
    m_hDevice = m_pfnOpen(newLocation, stateChange, nullptr, 0);
    if (!m_hDevice) return 0;
    Log(u"[CGPSControl::GPSOpen] : GPSOpen");
    m_bOpen = 1;
    return 1;
}

void CGPSControl::GetPosition(GPS_POSITION* position, DWORD maximumAgeMs) {
    m_position.dwVersion = GPS_VERSION_1;
    m_position.dwSize = sizeof(GPS_POSITION);
    // A failure zeroes only the valid-field mask. Other fields may still hold an earlier reading,
    // so callers must check the mask.
    if (!m_bOpen || !Bind() || m_pfnGetPosition(m_hDevice, &m_position, maximumAgeMs, 0) != ERROR_SUCCESS)
        m_position.dwValidFields = 0;
    if (position) *position = m_position;
}

DWORD CGPSControl::GPSClose() {
    DWORD result = ERROR_SUCCESS;
    if (m_bOpen) {
        result = m_pfnClose ? m_pfnClose(m_hDevice) : ERROR_INVALID_HANDLE;
        if (result == ERROR_SUCCESS) Log(u"[CGPSControl::GPSClose()] : GPSClose");
    }
    // Cleared even if the close failed, so a later open starts afresh.
    m_bOpen = 0;
    m_hDevice = nullptr;
    return result;
}

CCameraGPS::CCameraGPS() { InitializeCriticalSection(&m_csFix); }

CCameraGPS::~CCameraGPS() {
    if (IsOpen()) GPSClose();
    DeleteCriticalSection(&m_csFix);
}

int CCameraGPS::InitialGPS() {
    Log(u"[CCameraGPS::InitialGPS()] : InitialGPS()");
    if (!IsOpen()) {
        Log(u"[CCameraGPS::InitialGPS()] : OpenGPS()");
        if (!GPSOpen(m_hNewLocationEvent, m_hStateChangeEvent)) return 0;
    }
    GPS_POSITION position{};
    CGPSControl::GetPosition(&position, kGpsQueryAge);
    StoreFix(position);
    // Success means that the device is open; the first reading need not have been a full fix.
    return 1;
}

bool CCameraGPS::StoreFix(const GPS_POSITION& position) {
    // A partial reading leaves the earlier fix and its tick untouched.
    if ((position.dwValidFields & kGpsFullFix) != kGpsFullFix) return false;
    EnterCriticalSection(&m_csFix);
    m_fix = position;
    m_dwFixTick = GetTickCount();
    m_bValid = 1;
    LeaveCriticalSection(&m_csFix);
    return true;
}

// Without a new full fix the stored one counts while it is younger than m_dwMaxAge. The tick
// difference survives the counter's wrap: a fix at 0xFFFFFF00 and a present tick of 0x100 give 512
// ms.
bool CCameraGPS::IsPositionValid(bool* storedNow) {
    GPS_POSITION position{};
    CGPSControl::GetPosition(&position, kGpsQueryAge);
    const bool stored = StoreFix(position);
    if (storedNow) *storedNow = stored;
    if (stored) {
        Log(u"+++[Camera]+++ Position data Valid");
        return true;
    }
    Log(u"+++[Camera]+++ Position data Invalid");
    // A zeroed fix tick is no fix: without the flag an early uptime would pass for a fresh one.
    return m_bValid.load() && TickDiff(m_dwFixTick, GetTickCount()) < m_dwMaxAge;
}

BOOL CCameraGPS::GetPosition(GPS_POSITION* position) const {
    EnterCriticalSection(&m_csFix);
    // Copied under the lock, so position and flag belong to the same fix. Its age is not checked
    // here.
    if (position) *position = m_fix;
    const BOOL valid = m_bValid.load() ? 1 : 0;
    LeaveCriticalSection(&m_csFix);
    return valid;
}

void CCameraGPS::Reset() {
    if (IsOpen()) GPSClose();
    EnterCriticalSection(&m_csFix);
    m_fix = GPS_POSITION{};
    m_bValid = 0;
    m_dwFixTick = 0;
    LeaveCriticalSection(&m_csFix);
}
