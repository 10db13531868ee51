/*
 * Writes the phone's composed screen as a PNG and turns a failed write into an exception naming
 * the file.
 */
#include "host/screenshot.h"

#include <stdexcept>
#include <string>

#include "platform/device/device.h"
#include "platform/gdi/screen.h"

namespace phone::host {

void WriteScreenshot(ce::Device& device, const std::filesystem::path& file) {
    std::string error;
    if (!device.screen().WritePng(file, &error)) throw std::runtime_error(file.string() + ": " + error);
}

}  // namespace phone::host
