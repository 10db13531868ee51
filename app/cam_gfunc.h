// The program's shared functions (CamGFunc): storage-card roots, folder paths and free file
// names (app/storage_paths.cpp), and the small pure helpers (app/shared_helpers.cpp).
#pragma once

#include <functional>

#include "capture/cam_resample.h"
#include "foundation/cam_string.h"
#include "platform/gdi.h"
#include "platform/types.h"

// File type codes of captures (a profile's encode formats use the same codes).
inline constexpr ce::DWORD FILETYPE_BMP = 0x1;
inline constexpr ce::DWORD FILETYPE_JPEG = 0x2;
inline constexpr ce::DWORD FILETYPE_AVI = 0x8;
inline constexpr ce::DWORD FILETYPE_MP4 = 0x10;
inline constexpr ce::DWORD FILETYPE_3GP = 0x20;
inline constexpr ce::DWORD FILETYPE_3G2 = 0x1000;

namespace CamGFunc {

// Fills or extends the program-wide list of storage-card roots (folder names, no backslashes):
// the enumerated flash cards except the internal flash disk and "Storage", and with
// `withProfiles` the folders of the storage manager's profiles.
void BuildStorageCardList(bool withProfiles);
// Whether the first component of an absolute path is a storage-card root.
bool IsStorageCardPath(const ce::WCHAR* path);
// Creates every missing folder of an absolute path, never a storage card's own folder.
bool CreateFolderPath(const ce::WCHAR* path);

// ".jpg" and the others; empty for a type without one.
const ce::WCHAR* FileTypeExtension(ce::DWORD fileType, bool mp4As3gp);
bool IsVideoFileType(ce::DWORD fileType);
// "%4d%02d%02d" for date mode 1, "%4d%02d%02d%02d%02d" for 2, of the local time; else empty.
CamString DateText(int dateMode);
// Walks the numbered names of a folder from `start` up to 10^digits - 1 and then, when the
// start was not 1, once from 1 up to the start: `prefix` + ("_" unless `joined`) + the number
// zero-padded (the number alone for an empty prefix) + extension. `free` is told each name
// that does not exist and returns true to end the walk.
void WalkFreeNames(const ce::WCHAR* folder, const ce::WCHAR* prefix, bool joined, const ce::WCHAR* extension,
                   ce::DWORD start, int digits,
                   const std::function<bool(ce::DWORD number, const CamString& name)>& free);
// The first free name (with extension) of the counter's family, or empty; the counter takes
// its number (1 when the walk wrapped and found none). `defaultPrefix` names in the
// "IMAG0001.jpg" form and ignores the date mode.
CamString GetNextFileName(const ce::WCHAR* folder, const ce::WCHAR* prefix, int dateMode, ce::DWORD fileType,
                          ce::DWORD& counter, int digits, bool defaultPrefix, bool mp4As3gp);

// "mm:ss", "hh:mm:ss" or with hundredths "mm:ss.cc" (hundredths truncated); one hour and more
// always as "hh:mm:ss".
CamString FormatDuration(ce::DWORD ms, int hundredths, bool hours);
// The display's orientation as an angle code: 1 for 0 degrees, 2 for 90, 4 for 180, 3 for 270,
// 0 for any other (or when it cannot be read).
ce::LONG GetOSAngle();
// A rectangle of a width x height screen turned a quarter: code 3 one way, code 1 the other;
// other codes leave it.
void RotateRect(int width, int height, ce::RECT& rect, int code);
// A rectangle of a width x height screen moved for the display angle code (2, 3 a quarter, 4 a
// half turn), keeping its size (turned for a quarter); other codes leave it.
void RotateRectBySize(int width, int height, ce::RECT& rect, int code);
// A point of a width x height screen turned a quarter: code 1 one way, code 3 the other.
void RotatePoint(int width, int height, ce::POINT& point, int code);
// Whether the slide keyboard is open (it turns the display).
bool IsSlideKeyRotation();

}  // namespace CamGFunc

// later - earlier, modulo 2^32.
ce::DWORD TickDiff(ce::DWORD earlier, ce::DWORD later);
// The program's build number from the compiler's date and time.
ce::WORD GetBuildNumber();
// From a date text "Oct 13 2008" ("Oct  3 2008" for a single-digit day) and a time
// "20:33:44".
ce::WORD BuildNumberOf(const char* date, const char* time);
