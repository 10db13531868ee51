// The registry on the program's everyday work: reading the 300 or so configuration values of a
// start, and saving the 200-byte settings record, each through the foundation functions (a key
// opened and closed per value) and through the platform calls (a key opened once).
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/cam_registry.h"
#include "platform/device/device.h"
#include "platform/format.h"
#include "platform/kernel/clock_service.h"
#include "platform/registry.h"
#include "tests/support/temp_folder.h"

namespace {

using ce::DWORD;

constexpr int kSections = 6;
constexpr int kValues = 300;
constexpr const char16_t* kSectionNames[kSections] = {u"General",   u"Image",  u"Video",
                                                      u"Captparam", u"Common", u"OSDMenu"};
constexpr const char16_t* kRecordPath = u"Software\\Orlix\\Camera\\6.06\\Preferences\\Values";

// One value to store and read back: its key path, its name within that key, and whether it holds a
// string instead of a DWORD.
struct Value {
    std::u16string key;
    std::u16string name;
    bool text;
};

// Two DWORDs to one string, spread over the sections as the device's values are.
std::vector<Value> MakeValues() {
    // The index alone decides section and type, so every call gives the same set. i % 3 == 2 makes
    // 100 strings and 200 DWORDs; as six is a multiple of three, the strings all land in sections
    // 2 and 5. Index 8, for example, is the string Value008 under Video.
    std::vector<Value> values;
    for (int i = 0; i < kValues; ++i) {
        values.push_back({std::u16string(u"SOFTWARE\\Orlix\\Camera\\") + kSectionNames[i % kSections],
                          ce::Format(u"Value%03d", i), i % 3 == 2});
    }
    return values;
}

void Fill(const std::vector<Value>& values) {
    for (const Value& v : values) {
        // The foundation functions take key and value name as one path, so the two are joined with
        // a backslash.
        const CamString path = CamString(v.key.c_str()) + u"\\" + v.name.c_str();
        if (v.text) {
            CamRegWriteString(path, u"\\My Documents\\My Pictures", ce::HKEY_LOCAL_MACHINE);
        } else {
            CamRegWriteDword(path, 16, ce::HKEY_LOCAL_MACHINE);
        }
    }
}

void BM_Read300Values_Foundation(benchmark::State& state) {
    ce::Device device(ce::Device::Config{ce::ClockKind::Virtual, {}});
    const std::vector<Value> values = MakeValues();
    Fill(values);
    std::vector<CamString> paths;
    // The paths are joined ahead of the loop, so that the timing holds the registry reads and not
    // the string building.
    for (const Value& v : values) paths.push_back(CamString(v.key.c_str()) + u"\\" + v.name.c_str());
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i) {
            if (values[i].text) {
                CamString text;
                CamRegReadString(paths[i], text, 260, u"", ce::HKEY_LOCAL_MACHINE);
                benchmark::DoNotOptimize(text.CStr());
            } else {
                DWORD number = 0;
                CamRegReadDword(paths[i], &number, ce::HKEY_LOCAL_MACHINE);
                benchmark::DoNotOptimize(number);
            }
        }
    }
    // An item is one value, so the reported rate is values per second and can be compared between
    // the two reading benchmarks.
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Read300Values_Foundation);

void BM_Read300Values_Platform(benchmark::State& state) {
    ce::Device device(ce::Device::Config{ce::ClockKind::Virtual, {}});
    const std::vector<Value> values = MakeValues();
    Fill(values);
    for (auto _ : state) {
        // values[0] to values[5] lie in sections 0 to 5, so values[section] names the section's
        // key. Stepping by six from there visits that section's 50 values: section 2 reads 2, 8
        // and so on up to 296.
        for (int section = 0; section < kSections; ++section) {
            ce::HKEY key = nullptr;
            ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, values[section].key.c_str(), 0, ce::KEY_ALL_ACCESS, &key);
            for (int i = section; i < kValues; i += kSections) {
                ce::BYTE data[520];
                DWORD type = 0;
                // RegQueryValueEx takes the buffer's size here and puts the data's size in its
                // place, so it is set again for each value; otherwise the last value's length
                // would limit the next read.
                DWORD size = sizeof data;
                ce::RegQueryValueEx(key, values[i].name.c_str(), nullptr, &type, data, &size);
                benchmark::DoNotOptimize(data);
            }
            ce::RegCloseKey(key);
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Read300Values_Platform);

void BM_Write200ByteRecord_Foundation(benchmark::State& state) {
    ce::Device device(ce::Device::Config{ce::ClockKind::Virtual, {}});
    std::vector<ce::BYTE> record(200, 0x5A);
    for (auto _ : state) {
        // The first byte changes on each pass, wrapping at 256, so no write repeats the bytes of
        // the one before.
        ++record[0];
        benchmark::DoNotOptimize(CamRegWriteBinary(kRecordPath, record.data(), 200, ce::HKEY_CURRENT_USER));
    }
    state.SetBytesProcessed(state.iterations() * 200);
}
BENCHMARK(BM_Write200ByteRecord_Foundation);

void BM_Write200ByteRecord_Platform(benchmark::State& state) {
    ce::Device device(ce::Device::Config{ce::ClockKind::Virtual, {}});
    std::vector<ce::BYTE> record(200, 0x5A);
    for (auto _ : state) {
        ++record[0];
        // Opening or creating the key and closing it again are inside the timed loop, once for
        // each record.
        ce::HKEY key = nullptr;
        ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, u"Software\\Orlix\\Camera\\6.06\\Preferences", 0, nullptr, 0,
                           ce::KEY_ALL_ACCESS, nullptr, &key, nullptr);
        benchmark::DoNotOptimize(ce::RegSetValueEx(key, u"Values", 0, ce::REG_BINARY, record.data(), 200));
        ce::RegCloseKey(key);
    }
    state.SetBytesProcessed(state.iterations() * 200);
}
BENCHMARK(BM_Write200ByteRecord_Platform);

// The record written and flushed to registry.reg beside the 300 values: what persisting one
// change costs (the whole file, written to a temporary file and renamed).
void BM_Write200ByteRecordAndFlush(benchmark::State& state) {
    // An optional lets the folder be built inside the try yet live on to the end of the function.
    std::optional<ce::test::TempFolder> folder;
    try {
        folder.emplace("phone-bench");
    } catch (const std::filesystem::filesystem_error&) {
        state.SkipWithError("no temporary device folder");
        return;
    }
    {
        // The device is given the folder's path, so this inner block ends its life before the
        // folder's.
        ce::Device device(ce::Device::Config{ce::ClockKind::Virtual, folder->path()});
        Fill(MakeValues());
        std::vector<ce::BYTE> record(200, 0x5A);
        for (auto _ : state) {
            ++record[0];
            CamRegWriteBinary(kRecordPath, record.data(), 200, ce::HKEY_CURRENT_USER);
            benchmark::DoNotOptimize(ce::RegFlushKey(ce::HKEY_CURRENT_USER));
        }
    }
}
BENCHMARK(BM_Write200ByteRecordAndFlush);

}  // namespace
