// The EXIF segment the driver's encoder puts into its JPEGs: the phone's make and model, the
// time taken, the owner as artist and the flash from the program's owner record, and the
// picture's size, in a little-endian TIFF block; for a photo the program marks as located, the
// GPS receiver's position.
#pragma once

#include <span>
#include <vector>

#include "device/camera_driver/driver_records.h"
#include "device/exports/gps_api.h"
#include "platform/clock.h"
#include "platform/types.h"

namespace phone {

inline constexpr const char* kDriverExifMake = "Orlix";

// The whole APP1 segment, marker included. The model is the phone's OEM text; the owner name
// goes in as Windows-1252 ('?' for what it lacks) and is left out when empty; without a record
// the flash did not fire. With a position, a GPS directory carries its place (degrees, minutes
// and seconds in hundredths), its altitude when valid and its UTC time when valid.
std::vector<ce::BYTE> DriverExifSegment(const ExifInfoParam* owner, const ce::SYSTEMTIME& taken, ce::DWORD width,
                                        ce::DWORD height, const GPS_POSITION* gps = nullptr);

// `out` becomes the JPEG with the segment right after its start marker; false (and `out` the
// JPEG as it is) when it has none. `out` keeps its memory for the next.
bool JoinAfterStartOfImage(std::span<const ce::BYTE> jpeg, const std::vector<ce::BYTE>& segment,
                           std::vector<ce::BYTE>& out);

}  // namespace phone
