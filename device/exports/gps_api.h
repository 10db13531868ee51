// The platform's GPS intermediate driver, "GPSAPI.dll", as the camera uses it: its four exports
// and the two records they fill (version 1), laid out as the platform publishes them.
//   HANDLE GPSOpenDevice(HANDLE newLocation, HANDLE stateChange, const WCHAR* name, DWORD flags)
//       a handle of the multiplexed device, null when it cannot be opened.
//   DWORD GPSCloseDevice(HANDLE device)                         ERROR_SUCCESS, or an error code
//   DWORD GPSGetPosition(HANDLE device, GPS_POSITION* position, DWORD maximumAgeMs, DWORD flags)
//       ERROR_SUCCESS with the fields received within maximumAgeMs marked in dwValidFields;
//       the record's dwVersion and dwSize must be set by the caller.
//   DWORD GPSGetDeviceState(GPS_DEVICE* device)                 likewise for the device record
#pragma once

#include <cstddef>

#include "platform/clock.h"
#include "platform/types.h"

inline constexpr ce::DWORD GPS_VERSION_1 = 1;
inline constexpr int GPS_MAX_SATELLITES = 12;
inline constexpr int GPS_MAX_PREFIX_NAME = 16;
inline constexpr int GPS_MAX_FRIENDLY_NAME = 64;

// dwValidFields of the position.
inline constexpr ce::DWORD GPS_VALID_UTC_TIME = 0x00000001;
inline constexpr ce::DWORD GPS_VALID_LATITUDE = 0x00000002;
inline constexpr ce::DWORD GPS_VALID_LONGITUDE = 0x00000004;
inline constexpr ce::DWORD GPS_VALID_SPEED = 0x00000008;
inline constexpr ce::DWORD GPS_VALID_HEADING = 0x00000010;
inline constexpr ce::DWORD GPS_VALID_MAGNETIC_VARIATION = 0x00000020;
inline constexpr ce::DWORD GPS_VALID_ALTITUDE_WRT_SEA_LEVEL = 0x00000040;
inline constexpr ce::DWORD GPS_VALID_ALTITUDE_WRT_ELLIPSOID = 0x00000080;
inline constexpr ce::DWORD GPS_VALID_SATELLITE_COUNT = 0x00000800;

// dwServiceState and dwDeviceState of the device record.
inline constexpr ce::DWORD SERVICE_STATE_OFF = 0;
inline constexpr ce::DWORD SERVICE_STATE_ON = 1;
inline constexpr ce::DWORD SERVICE_STATE_UNKNOWN = 5;

struct GPS_POSITION {
    ce::DWORD dwVersion;
    ce::DWORD dwSize;
    ce::DWORD dwValidFields;
    ce::DWORD dwFlags;
    ce::SYSTEMTIME stUTCTime;
    double dblLatitude;   // degrees, north positive
    double dblLongitude;  // degrees, east positive
    float flSpeed;        // knots
    float flHeading;      // degrees from true north
    double dblMagneticVariation;
    float flAltitudeWRTSeaLevel;  // metres
    float flAltitudeWRTEllipsoid;
    ce::DWORD FixQuality;
    ce::DWORD FixType;
    ce::DWORD SelectionType;
    float flPositionDilutionOfPrecision;
    float flHorizontalDilutionOfPrecision;
    float flVerticalDilutionOfPrecision;
    ce::DWORD dwSatelliteCount;
    ce::DWORD rgdwSatellitesUsedPRNs[GPS_MAX_SATELLITES];
    ce::DWORD dwSatellitesInView;
    ce::DWORD rgdwSatellitesInViewPRNs[GPS_MAX_SATELLITES];
    ce::DWORD rgdwSatellitesInViewElevation[GPS_MAX_SATELLITES];
    ce::DWORD rgdwSatellitesInViewAzimuth[GPS_MAX_SATELLITES];
    ce::DWORD rgdwSatellitesInViewSignalToNoiseRatio[GPS_MAX_SATELLITES];
};
static_assert(sizeof(GPS_POSITION) == 344);
static_assert(offsetof(GPS_POSITION, stUTCTime) == 16);
static_assert(offsetof(GPS_POSITION, dblLatitude) == 32);
static_assert(offsetof(GPS_POSITION, dblLongitude) == 40);
static_assert(offsetof(GPS_POSITION, flAltitudeWRTSeaLevel) == 64);
static_assert(offsetof(GPS_POSITION, dwSatelliteCount) == 96);
static_assert(offsetof(GPS_POSITION, dwSatellitesInView) == 148);

struct GPS_DEVICE {
    ce::DWORD dwVersion;
    ce::DWORD dwSize;
    ce::DWORD dwServiceState;
    ce::DWORD dwDeviceState;
    ce::FILETIME ftLastDataReceived;
    ce::WCHAR szGPSDriverPrefix[GPS_MAX_PREFIX_NAME];
    ce::WCHAR szGPSMultiplexPrefix[GPS_MAX_PREFIX_NAME];
    ce::WCHAR szGPSFriendlyName[GPS_MAX_FRIENDLY_NAME];
};
static_assert(sizeof(GPS_DEVICE) == 216);
static_assert(offsetof(GPS_DEVICE, ftLastDataReceived) == 16);
static_assert(offsetof(GPS_DEVICE, szGPSMultiplexPrefix) == 56);
static_assert(offsetof(GPS_DEVICE, szGPSFriendlyName) == 88);

using PFN_GPSOpenDevice = ce::HANDLE (*)(ce::HANDLE newLocation, ce::HANDLE stateChange, const ce::WCHAR* name,
                                         ce::DWORD flags);
using PFN_GPSCloseDevice = ce::DWORD (*)(ce::HANDLE device);
using PFN_GPSGetPosition = ce::DWORD (*)(ce::HANDLE device, GPS_POSITION* position, ce::DWORD maximumAgeMs,
                                         ce::DWORD flags);
using PFN_GPSGetDeviceState = ce::DWORD (*)(GPS_DEVICE* device);
