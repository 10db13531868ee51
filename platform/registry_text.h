// The registry's text form, for the registry's own source files: what registry.reg holds, what
// Registry::Dump gives and Registry::Load takes. The grammar is in registry_text.cpp.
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
