// The file listing of the script's "files" command, also what scenario tests compare.
#pragma once

#include <string>
#include <string_view>

namespace phone::host {

// Everything below a device folder of the booted phone, depth first in the file system's name
// order, one entry a line (UTF-8):
//   \Windows\StartUp\                  a folder: its path and a backslash
//   \Windows\StartUp\Firstrun.lnk 23   a file: its path and size in bytes, then " R", " H",
//                                      " S" for read-only, hidden, system
// The folder itself is not listed. Throws std::runtime_error when it is not a folder.
std::string ListFiles(std::u16string_view folder);

}  // namespace phone::host
