// The EXIF segment the driver's encoder puts into its JPEGs: the phone's make and model, the
// time taken, the owner as artist and the flash from the program's owner record, and the
// picture's size, in a little-endian TIFF block.
#pragma once

#include <vector>

#include "device/camera_driver/driver_records.h"
#include "platform/clock.h"
#include "platform/types.h"

namespace phone {

inline constexpr const char* kDriverExifMake = "Orlix";

// The whole APP1 segment, marker included. The model is the phone's OEM text; the owner name
// goes in as Windows-1252 ('?' for what it lacks) and is left out when empty; without a record
// the flash did not fire.
std::vector<ce::BYTE> DriverExifSegment(const ExifInfoParam* owner, const ce::SYSTEMTIME& taken, ce::DWORD width,
                                        ce::DWORD height);

// The segment right after the JPEG's start marker; false (and the JPEG untouched) when it has none.
bool InsertAfterStartOfImage(std::vector<ce::BYTE>& jpeg, const std::vector<ce::BYTE>& segment);

}  // namespace phone
