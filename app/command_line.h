// The camera's command line: the switch that chooses a capture kind or a capture command, the
// values that override a profile for one start, and the capture-request mark.
#pragma once

#include "foundation/cam_string.h"
#include "platform/types.h"

namespace CamGFunc {

inline constexpr int kModeNone = -1;
inline constexpr int kModeCaptureCommand = 255;

// Returns the mode: 0..9 a capture kind (0 when the line names none, or names a kind no enabled
// profile of the maker's registry has), 255 a capture command, -1 for an empty line (nothing
// else is then set). Each out argument may be null; a value switch found sets its value (0
// when the number after it is not one the switch accepts), one not found leaves it as it was.
int ParseCommandLine(const ce::WCHAR* commandLine, CamString* text, ce::DWORD* ipcFlag, ce::DWORD* captureFormat,
                     ce::DWORD* resolution, ce::DWORD* audio, ce::DWORD* quality);

// The line holds the switch in its "/" or "-" form ("a" for "/a" or "-a"), anywhere.
bool HasSwitch(const ce::WCHAR* commandLine, const ce::WCHAR* name);

}  // namespace CamGFunc
