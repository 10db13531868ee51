// The factory image: what a new device folder is filled with (the maker's registry, the
// phone's folders, shortcuts and template pictures, and device.ini), assembled by the build
// from resources/factory.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace phone {

// Where this build assembled the image.
std::filesystem::path FactoryImage();

// True for a device folder still to be made: one that is missing, empty, or holds only a
// device.ini (a person wrote the hardware first) and the entries named in `alsoThere` (what the
// host keeps in it, such as its lock).
bool NeedsFactoryImage(const std::filesystem::path& folder, std::initializer_list<std::string_view> alsoThere = {});

// Copies the image into the folder, making it when missing; a device.ini already there is kept
// and read first, so that a bad one throws before anything is copied. Any other folder, or a
// copy that fails, throws std::runtime_error.
void CreateDeviceFolder(const std::filesystem::path& folder, const std::filesystem::path& image = FactoryImage());

}  // namespace phone
