#include "app/command_line.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/debug.h"
#include "platform/format.h"
#include "platform/registry.h"

namespace CamGFunc {

namespace {

using ce::DWORD;
using ce::WCHAR;

struct ModeSwitch {
    const WCHAR* name;
    int mode;
};

// In the order they are looked for: the first found decides ("pa" before "p").
constexpr ModeSwitch kModeSwitches[] = {
    {u"i", 0}, {u"v", 1}, {u"m", 4}, {u"pa", 5}, {u"p", 3},   {u"t", 2},  {u"b", 6},
    {u"s", 7}, {u"g", 8}, {u"d", 2}, {u"1vs", 9}, {u"c", kModeCaptureCommand},
};

constexpr int kProfileKeys = 15;

// Where "/name" or "-name" first ends in the line.
std::optional<std::size_t> FindSwitch(std::u16string_view line, std::u16string_view name) {
    for (const WCHAR lead : {u'/', u'-'}) {
        const std::u16string wanted = std::u16string(1, lead) + std::u16string(name);
        const std::size_t at = line.find(wanted);
        if (at != std::u16string_view::npos) return at + wanted.size();
    }
    return std::nullopt;
}

// The unsigned decimal right after the switch; 0 when no digit follows.
DWORD NumberAfter(std::u16string_view line, std::size_t at) {
    DWORD value = 0;
    for (; at < line.size() && line[at] >= u'0' && line[at] <= u'9'; ++at) value = value * 10 + (line[at] - u'0');
    return value;
}

bool ReadMachineDword(const std::u16string& path, const WCHAR* name, DWORD& value) {
    ce::HKEY key = nullptr;
    if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key) != ce::ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD size = sizeof value;
    const bool read = ce::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &size) ==
                          ce::ERROR_SUCCESS &&
                      type == ce::REG_DWORD && size == sizeof value;
    ce::RegCloseKey(key);
    return read;
}

// A kind stands when an enabled profile key of the maker's has it; else the photo kind.
int CheckedMode(int mode) {
    for (int n = 1; n <= kProfileKeys; ++n) {
        const std::u16string key = ce::Format(u"SOFTWARE\\Orlix\\Camera\\P%d", n);
        DWORD kind = 0;
        if (!ReadMachineDword(key, u"CaptureType", kind)) return 0;
        if (kind != static_cast<DWORD>(mode)) continue;
        DWORD enabled = 0;
        return ReadMachineDword(key, u"Enable", enabled) && enabled != 0 ? mode : 0;
    }
    return 0;
}

std::u16string Trimmed(std::u16string_view line) {
    const auto trim = [&](WCHAR c) {
        while (!line.empty() && line.front() == c) line.remove_prefix(1);
        while (!line.empty() && line.back() == c) line.remove_suffix(1);
    };
    const auto isBlank = [](WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    trim(u'"');
    return std::u16string(line);
}

// Reads one value switch into `out` when asked for and present.
void ReadValue(std::u16string_view line, const WCHAR* name, DWORD* out, std::initializer_list<DWORD> accepted,
               const WCHAR* logFormat) {
    if (!out) return;
    const auto at = FindSwitch(line, name);
    if (!at) return;
    *out = 0;
    const DWORD value = NumberAfter(line, *at);
    if (accepted.size() == 0 || std::find(accepted.begin(), accepted.end(), value) != accepted.end()) *out = value;
    ce::Log(logFormat, *out);
}

}  // namespace

bool HasSwitch(const WCHAR* commandLine, const WCHAR* name) {
    return commandLine && FindSwitch(commandLine, name).has_value();
}

int ParseCommandLine(const WCHAR* commandLine, CamString* text, DWORD* ipcFlag, DWORD* captureFormat,
                     DWORD* resolution, DWORD* audio, DWORD* quality) {
    if (!commandLine || !commandLine[0]) return kModeNone;
    const std::u16string_view line(commandLine);
    int mode = 0;
    for (const ModeSwitch& entry : kModeSwitches) {
        if (FindSwitch(line, entry.name)) {
            mode = entry.mode;
            break;
        }
    }
    if (mode >= 0 && mode <= 9) mode = CheckedMode(mode);
    if (text) *text = Trimmed(line).c_str();
    ce::Log(u"[Dir-IR] : CMD LINE : %s", commandLine);
    ReadValue(line, u"fmt", captureFormat, {2, 8, 16, 32, 4096}, u"[Dir-IR] : capture format : %u");
    ReadValue(line, u"r", resolution, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048},
              u"[Dir-IR] : resolution : %u");
    ReadValue(line, u"_audio", audio, {}, u"[Dir-IR] : Audio : %u");
    ReadValue(line, u"q", quality, {}, u"[Dir-IR] : Jpeg quality : %u");
    if (ipcFlag && line.find(u"-orlixipc") != std::u16string_view::npos) *ipcFlag = 1;
    return mode;
}

}  // namespace CamGFunc
