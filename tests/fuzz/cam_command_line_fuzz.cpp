// libFuzzer target: the camera's command line, as a launch or a second instance hands it in
// (UTF-16 little-endian, up to the first zero), read against the factory registry's profiles.
// Besides crashes, a mode or a value outside what the parser may give, or a result that depends
// on which out arguments were asked for, is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "app/command_line.h"
#include "foundation/cam_string.h"
#include "tests/fuzz/fuzz_phone.h"

namespace {

using ce::DWORD;

constexpr DWORD kUntouched = 0xC0DEC0DE;

bool OneOf(DWORD value, std::initializer_list<DWORD> accepted) {
    return value == kUntouched || value == 0 || std::find(accepted.begin(), accepted.end(), value) != accepted.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzPhone& phone = fuzz::FuzzPhone::Get();
    // The parser only reads the registry: the log alone is emptied.
    phone.device().debug().Clear();
    std::u16string line;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (unit == 0) break;
        line.push_back(unit);
    }

    CamString text;
    DWORD ipc = kUntouched, format = kUntouched, resolution = kUntouched, audio = kUntouched, quality = kUntouched;
    const int mode = CamGFunc::ParseCommandLine(line.c_str(), &text, &ipc, &format, &resolution, &audio, &quality);
    if (!(mode == CamGFunc::kModeNone || (mode >= 0 && mode <= 9) || mode == CamGFunc::kModeCaptureCommand)) {
        fuzz::Finding("a mode the parser may not give");
    }
    if ((mode == CamGFunc::kModeNone) != line.empty()) fuzz::Finding("no mode for a line, or one for none");
    if (!OneOf(ipc, {1}) || !OneOf(format, {2, 8, 16, 32, 4096}) ||
        !OneOf(resolution, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048})) {
        fuzz::Finding("a value the switch does not accept");
    }
    if (CamGFunc::ParseCommandLine(line.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != mode) {
        fuzz::Finding("the mode depends on the out arguments");
    }
    for (const ce::WCHAR* name : {u"a", u"orlixipc", u"fmt", u""}) CamGFunc::HasSwitch(line.c_str(), name);
    return 0;
}
