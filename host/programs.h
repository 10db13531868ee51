// The system's programs this phone-sim is built with, registered by path on every boot (the
// device's own programs, Hello.exe and the stand-ins, come with its boot step, device/boot.h).
// The test fixture's BootPhone registers the same, so a test boots the phone a person runs.
#pragma once

#include <string>
#include <vector>

#include "platform/device/device.h"

#include "platform/process.h"
#include "platform/process/processes.h"

namespace phone::host {

// "\Windows\Firstrun.exe" and "\Windows\Camera.exe".
void RegisterBuiltInPrograms(ce::Processes& processes);

// How long the program at `path` may take to end once asked to close, on the phone's clock:
// the camera waits for its threads; 0 for a program whose shutdown takes no time of its own.
ce::DWORD ShutdownTimeOf(const std::u16string& path);

// A button of the camera's own on-screen box: what it answers (its label's string id), its
// label, where it is on the screen, and whether it has the keyboard focus.
struct OnScreenBoxButton {
    int value = 0;
    std::u16string label;
    ce::RECT rect{};
    bool focused = false;
};
// The buttons of the box a running camera has up, in the box's order; empty when none is up.
// Read while the phone is settled (its window thread waits for messages).
std::vector<OnScreenBoxButton> CameraBoxButtons(ce::Device& device);

}  // namespace phone::host
