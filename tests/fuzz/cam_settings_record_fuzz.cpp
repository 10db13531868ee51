// libFuzzer target: the stored settings record through the camera's own start. The input is
// the record's value as the registry holds it (any length; a person or another program may
// have written it); the camera starts on the phone with it, comes up, and closes, saving its
// record. A crash, a sanitizer report, a start that hangs, a camera that does not end or a
// saved record of another size is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/preferences_record.h"
#include "platform/registry.h"
#include "host/programs.h"
#include "tests/fuzz/fuzz_phone.h"

namespace {

constexpr const ce::WCHAR* kPreferencesKey = u"Software\\Orlix\\Camera\\6.06\\Preferences";
constexpr const ce::WCHAR* kRecordValue = u"Values";
// A few preview frames with the record's settings, on the phone's clock.
constexpr ce::DWORD kPreviewMs = 100;

void StoreRecord(const std::uint8_t* data, std::size_t size) {
    ce::HKEY key = nullptr;
    if (ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, kPreferencesKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ce::ERROR_SUCCESS) {
        fuzz::Finding("the record's key could not be made");
    }
    ce::RegSetValueEx(key, kRecordValue, 0, ce::REG_BINARY, data, static_cast<ce::DWORD>(size));
    ce::RegCloseKey(key);
}

ce::DWORD SavedRecordSize() {
    ce::HKEY key = nullptr;
    if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, kPreferencesKey, 0, 0, &key) != ce::ERROR_SUCCESS) return 0;
    ce::DWORD type = 0, size = 0;
    ce::RegQueryValueEx(key, kRecordValue, nullptr, &type, nullptr, &size);
    ce::RegCloseKey(key);
    return type == ce::REG_BINARY ? size : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzPhone& run = fuzz::FuzzPhone::Get(&phone::host::RegisterBuiltInPrograms);
    run.Reset();
    StoreRecord(data, size);
    const ce::HANDLE camera = run.StartCamera();
    const ce::HWND window = run.WaitCameraWindow(camera);
    if (window) run.Settle(window, kPreviewMs);
    run.EndCamera(camera, window);
    if (window && SavedRecordSize() != PreferencesRecord::kSize) fuzz::Finding("a saved record of another size");
    return 0;
}
