// The platform's GPS intermediate driver ("GPSAPI.dll", loaded by name) as the GPS-photo kind
// uses it: CGPSControl opens, reads and closes the multiplexed device; CCameraGPS keeps the last
// full fix with its time and says whether a position is usable.
//
// The window thread opens, polls, stores and resets; the photo saver may read the stored fix on
// the encode thread, so the fix is copied under a lock and its flags are atomic.
#pragma once

#include <atomic>

#include "device/exports/gps_api.h"
#include "platform/kernel.h"
#include "platform/types.h"

// The valid fields of a full fix: its time, latitude and longitude.
inline constexpr ce::DWORD kGpsFullFix = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
// How old a position the device may answer, ms.
inline constexpr ce::DWORD kGpsQueryAge = 5000;

class CGPSControl {
public:
    CGPSControl();
    virtual ~CGPSControl();
    CGPSControl(const CGPSControl&) = delete;
    CGPSControl& operator=(const CGPSControl&) = delete;

    // 1 when the device record was read into `device` (zeroed when not).
    int GetDeviceState(GPS_DEVICE* device);
    // 1 when the device is open (now or before): its service on and multiplexed.
    int GPSOpen(ce::HANDLE newLocation, ce::HANDLE stateChange);
    // The position the device has within the age; a failed query has no valid field.
    void GetPosition(GPS_POSITION* position, ce::DWORD maximumAgeMs);
    // Closes an open device; the close's result (0 when it was not open).
    ce::DWORD GPSClose();
    bool IsOpen() const { return m_bOpen != 0; }

protected:
    ce::DWORD m_bOpen = 0;
    ce::HANDLE m_hDevice = nullptr;
    GPS_POSITION m_position{};
    GPS_DEVICE m_device{};

private:
    // The library and its exports, loaded at the first use; false when it or one is missing.
    bool Bind();

    ce::HMODULE m_hGpsDll = nullptr;
    PFN_GPSOpenDevice m_pfnOpen = nullptr;
    PFN_GPSCloseDevice m_pfnClose = nullptr;
    PFN_GPSGetPosition m_pfnGetPosition = nullptr;
    PFN_GPSGetDeviceState m_pfnGetDeviceState = nullptr;
};

class CCameraGPS : public CGPSControl {
public:
    CCameraGPS();
    ~CCameraGPS() override;

    // Opens the device when needed and offers its position; 1 when a position could be read.
    int InitialGPS();
    // Keeps the position when it is a full fix, with the time now; whether it was kept.
    bool StoreFix(const GPS_POSITION& position);
    // Whether a position is usable now: a full fix read now (`storedNow` set), or a fix stored
    // within the maximum age. Without any fix stored, never.
    bool IsPositionValid(bool* storedNow);
    ce::BOOL HasFix() const { return m_bValid.load() ? 1 : 0; }
    // The stored fix into `position`; non-zero when one is stored.
    ce::BOOL GetPosition(GPS_POSITION* position) const;
    void SetMaxAge(ce::DWORD ms) { m_dwMaxAge = ms; }
    ce::DWORD MaxAge() const { return m_dwMaxAge; }
    ce::DWORD FixTick() const { return m_dwFixTick; }
    // Closes the device and forgets the fix.
    void Reset();

private:
    // Both stay 0: the driver is polled.
    ce::HANDLE m_hNewLocationEvent = nullptr;
    ce::HANDLE m_hStateChangeEvent = nullptr;
    std::atomic<ce::BYTE> m_bValid{0};
    GPS_POSITION m_fix{};
    std::atomic<ce::DWORD> m_dwFixTick{0};
    std::atomic<ce::DWORD> m_dwMaxAge{0};
    mutable ce::CRITICAL_SECTION m_csFix{};
};
