// The G-sensor library, `OrlixSensorSDK.dll`: its exports and records, as the camera and the
// library both declare them, and the names of its service's registry values and events.
#pragma once

#include <cstddef>

#include "platform/types.h"

inline constexpr ce::DWORD ORLIX_SENSOR_GSENSOR = 1;  // the only sensor type

// Filled by OrlixSensorQueryCapability.
struct OrlixSensorCapability {
    ce::DWORD dwSize;
    ce::DWORD dwSensorType;
    ce::DWORD dwDataSize;  // the size of OrlixSensorData
    ce::DWORD dwReserved[2];
};
static_assert(sizeof(OrlixSensorCapability) == 20);

// One reading: the tilt along the three axes and the orientation code (0, 1, 2, 3).
struct OrlixSensorData {
    ce::DWORD dwSize;
    ce::LONG nTiltX;
    ce::LONG nTiltY;
    ce::LONG nTiltZ;
    ce::DWORD dwOrientation;
};
static_assert(sizeof(OrlixSensorData) == 20);
static_assert(offsetof(OrlixSensorData, dwOrientation) == 16);

inline constexpr std::size_t ORLIX_SENSOR_TEXT_LENGTH = 260;  // vendor and version, in WCHARs

// 1 when the sensor of the type is present; the record and texts are filled then.
using PFN_OrlixSensorQueryCapability = ce::BOOL (*)(ce::DWORD type, OrlixSensorCapability* capability,
                                                    ce::WCHAR* vendor, ce::WCHAR* version);
// A handle of the sensor, or null.
using PFN_OrlixSensorOpen = ce::HANDLE (*)(ce::DWORD type);
// 1 when the reading was taken.
using PFN_OrlixSensorGetDataOutput = ce::BOOL (*)(ce::HANDLE sensor, OrlixSensorData* data);
// Gives the handle back: it is no longer open afterwards.
using PFN_OrlixSensorClose = ce::BOOL (*)(ce::HANDLE sensor);

// The sensor service's key (local machine): "DeviceAvailability" not 0 when there is a sensor;
// "EventChanged" written at each change, the event type in the high word (1: orientation) and
// the orientation code in the low word.
inline constexpr const ce::WCHAR* ORLIX_GSENSOR_KEY = u"Software\\Orlix\\OrlixSensor\\GSensor";
inline constexpr const ce::WCHAR* ORLIX_GSENSOR_AVAILABILITY = u"DeviceAvailability";
inline constexpr const ce::WCHAR* ORLIX_GSENSOR_EVENT = u"EventChanged";
inline constexpr ce::DWORD ORLIX_GSENSOR_EVENT_ORIENTATION = 1;
// Auto-reset events a client signals once to start and stop the service's reports.
inline constexpr const ce::WCHAR* ORLIX_GSENSOR_SERVICESTART = u"ORLIX_GSENSOR_SERVICESTART";
inline constexpr const ce::WCHAR* ORLIX_GSENSOR_SERVICESTOP = u"ORLIX_GSENSOR_SERVICESTOP";
