// The camera program, "\Windows\Camera.exe": its entry and its registration on the phone.
#pragma once

#include "platform/process.h"
#include "platform/types.h"

namespace camera {

inline constexpr const ce::WCHAR* kCameraPath = u"\\Windows\\Camera.exe";
inline constexpr const ce::WCHAR* kMainClass = u"Zuvek20_Main";
inline constexpr const ce::WCHAR* kAgentClass = u"ZUCW_AGENT";
inline constexpr const ce::WCHAR* kInstanceMutex = u"_ZUVEK_MUTEX_";

// The close waits up to 2 s for the event thread and twice 10 s for the power thread.
inline constexpr ce::DWORD kEventThreadWaitMs = 2000;
inline constexpr ce::DWORD kPowerThreadWaitMs = 10000;
inline constexpr ce::DWORD kCameraShutdownMs = kEventThreadWaitMs + 2 * kPowerThreadWaitMs;

// The exit code when a window could not be made.
inline constexpr int kExitNoWindow = -102;
// What the window classes' registration gives when the battery disabled the camera.
inline constexpr int kExitCameraDisabled = -105;

// The program's entry: the start gates, one instance with the hand-off to a running one, the
// windows, the message loop and the final save. Returns the exit code.
int WinMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show);

// Makes the program startable as kCameraPath, its module holding the string table.
void RegisterCamera(ce::Processes& processes);

}  // namespace camera
