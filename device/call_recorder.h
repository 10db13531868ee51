// What the phone's maker modules share for tests: a log of every call of their exports, with
// the arguments, and per-export overrides that make the next calls fail or answer a given code.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/types.h"

namespace phone {

struct ModuleCall {
    std::string exportName;
    // The scalar arguments, and the values that pointer arguments pointed to on the way in.
    std::vector<ce::DWORD> args;
    // A text argument (a path), as it came in.
    std::optional<std::u16string> text;
    // A copy of a record argument as it came in; empty for none or a null pointer.
    std::vector<ce::BYTE> record;
    // A null pointer where the export takes one.
    bool nullArgument = false;
    std::int64_t result = 0;
    // What the call wrote back through a pointer (an error code, a property's value).
    std::optional<ce::DWORD> out;
    // Answered by an override of the test's, without doing anything else.
    bool overridden = false;

    // "Camera_SetProperty(35, 0) = 1", "Camera_Init(1) = 0 -> 4", "Camera_Begin(null) = 0".
    std::string Text() const;

    // The record as the module declares it.
    template <class R>
    R Record() const {
        static_assert(std::is_trivially_copyable_v<R>);
        R value{};
        std::memcpy(&value, record.data(), record.size() < sizeof value ? record.size() : sizeof value);
        return value;
    }
};

template <class R>
std::vector<ce::BYTE> RecordBytes(const R* record) {
    if (!record) return {};
    const auto* bytes = reinterpret_cast<const ce::BYTE*>(record);
    return {bytes, bytes + sizeof *record};
}

class CallRecorder {
public:
    static constexpr unsigned kEveryCall = 0;

    struct Override {
        std::int64_t result = 0;             // what the export returns
        std::optional<ce::DWORD> errorCode;  // written where the export reports one, and as the last error
        unsigned times = kEveryCall;         // how many calls it answers; kEveryCall: all from now on
    };

    // Thread-safe: exports run on any thread of the phone.
    void SetOverride(std::string exportName, Override override);
    void ClearOverrides();
    // The override for this call of the export, counting it; nullopt when there is none.
    std::optional<Override> TakeOverride(std::string_view exportName);

    void Record(ModuleCall call);
    std::vector<ModuleCall> Calls() const;
    // Each call's Text(), in order.
    std::vector<std::string> Texts() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<ModuleCall> calls_;
    std::map<std::string, Override, std::less<>> overrides_;
};

}  // namespace phone
