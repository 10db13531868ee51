// The script's sound list: what the phone played, so that a script can check it.
#pragma once

#include <string>

#include "platform/device/device.h"

namespace phone::host {

// One sound a line, in the order they began: "WHAT TICK MS". WHAT is the sound's WAVE id in the
// camera's resource library, else the device path (in double quotes) of a .wav file of the
// phone whose samples it played, else "?"; TICK the phone's tick count when it began; MS how long it played (all its
// passes, less when it was stopped).
std::string SoundList(ce::Device& device);

}  // namespace phone::host
