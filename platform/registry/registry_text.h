// The registry's text form, for the registry's own source files: what registry.reg holds, what
// Registry::Dump gives and Registry::Load takes.
//
// The text of the registry, one line at a time (UTF-8; blank lines and lines starting with ';'
// are skipped; leading and trailing blanks do not count):
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Orlix\Camera]   a key; every missing level is created
//   "Name"="text"             REG_SZ, stored with one terminator
//   "Name"=dword:0000000a     REG_DWORD (1 to 8 hex digits)
//   "Name"=hex:01,ff          REG_BINARY (no bytes after the colon: an empty value)
//   "Name"=hex(2):41,00       any other type, given in hex; also any value the forms above
//                             cannot show exactly (a REG_SZ without its terminator, a
//                             REG_DWORD of 3 bytes)
//   @=...                     the unnamed value
//
// A hex list continues on the next line when a line ends in a backslash. In quoted text \\, \",
// \n, \r, \t and \uXXXX (one UTF-16 unit) are escapes. HKLM and HKCU may stand for the hive
// names. The dump writes each key that has values or no sub-keys (so empty keys persist), in a
// walk of the tree with names sorted without case, a blank line between keys, 16 bytes a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace ce::detail {

// The deepest a key may be below its hive.
inline constexpr std::size_t kMaxKeyDepth = 512;

// The names of a sub-key path; one leading and one trailing backslash are ignored. 0, or
// ERROR_INVALID_PARAMETER for a name the registry cannot hold or a path too deep.
[[nodiscard]] DWORD SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>& parts);

struct RegistryTextValue {
    std::u16string name;
    DWORD type;
    std::vector<BYTE> data;
};

struct RegistryTextKey {
    HKEY hive;
    std::vector<std::u16string> path;
    std::vector<RegistryTextValue> values;
};

// The keys in the order of the text. An error throws std::runtime_error "<source>:<line>: ...".
std::vector<RegistryTextKey> ParseRegistryText(std::string_view text, const std::string& source);

// The writer: a key's header line (a blank line before it unless it comes first), then its values.
void AppendRegistryKey(std::string& out, std::u16string_view path);
void AppendRegistryValue(std::string& out, std::u16string_view name, DWORD type, const std::vector<BYTE>& data);

}  // namespace ce::detail
