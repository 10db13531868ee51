// The programs this phone-sim is built with, registered by path on every boot.
#pragma once

#include "platform/process.h"

namespace phone::host {

// "\Windows\Firstrun.exe" and the test program "\Windows\Hello.exe" (until the camera program
// exists, the program that exercises windows, drawing, sound and WM_COPYDATA through the host).
void RegisterBuiltInPrograms(ce::Processes& processes);

}  // namespace phone::host
