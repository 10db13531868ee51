// The composed screen of the phone as a PNG file.
#pragma once

#include <filesystem>

#include "platform/device/device.h"

namespace phone::host {

// Throws std::runtime_error when the file cannot be written.
void WriteScreenshot(ce::Device& device, const std::filesystem::path& file);

}  // namespace phone::host
