// The system's programs this phone-sim is built with, registered by path on every boot (the
// device's own programs, Hello.exe and the stand-ins, come with its boot step, device/boot.h).
// The test fixture's BootPhone registers the same, so a test boots the phone a person runs.
#pragma once

#include <string>

#include "platform/process.h"
#include "platform/process/processes.h"

namespace phone::host {

// "\Windows\Firstrun.exe" and "\Windows\Camera.exe".
void RegisterBuiltInPrograms(ce::Processes& processes);

// How long the program at `path` may take to end once asked to close, on the phone's clock:
// the camera waits for its threads; 0 for a program whose shutdown takes no time of its own.
ce::DWORD ShutdownTimeOf(const std::u16string& path);

}  // namespace phone::host
