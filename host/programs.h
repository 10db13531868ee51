// The system's programs this phone-sim is built with, registered by path on every boot (the
// device's own programs, Hello.exe and the stand-ins, come with its boot step, device/boot.h).
#pragma once

#include "platform/process.h"
#include "platform/process/processes.h"

namespace phone::host {

// "\Windows\Firstrun.exe".
void RegisterBuiltInPrograms(ce::Processes& processes);

}  // namespace phone::host
