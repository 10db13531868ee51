// The phone's own files in its device folder on the host (the registry, the attribute table,
// device.ini): read whole at boot, written so that a crash or a power cut keeps them whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ce {

// The whole file; nullopt when nothing is there. Anything else that keeps it from being read
// (a folder, a dangling or looping link, an I/O error) throws std::runtime_error naming the
// file: the phone does not boot on what it cannot read, and never saves over it.
std::optional<std::string> ReadHostFile(const std::filesystem::path& file);

// Writes a temporary file beside it, syncs it, renames it over the file and syncs the folder,
// so the old content or the new survives, never half of one. The error, or an empty code.
std::error_code WriteHostFileSafely(const std::filesystem::path& file, std::string_view content);

}  // namespace ce
