// The camera driver's sensor properties: each id with its range and its value at Camera_Init.
#pragma once

#include <map>
#include <optional>
#include <span>

#include "platform/types.h"

namespace phone {

class CameraPropertyStore {
public:
    struct Definition {
        ce::DWORD id;
        ce::DWORD initial;
        bool readOnly;
        // Either a range [low, high] or, when `values` is not empty, one of those values.
        ce::DWORD low;
        ce::DWORD high;
        std::span<const ce::DWORD> values;
    };
    static std::span<const Definition> Definitions();

    CameraPropertyStore() { Reset(); }
    // Every property back to its initial value.
    void Reset();
    // False for an unknown or read-only id and for a value outside the id's range; the store is
    // then unchanged.
    bool Set(ce::DWORD id, ce::DWORD value);
    std::optional<ce::DWORD> Get(ce::DWORD id) const;
    // The driver's own writes and a test's: any value, read-only ids included; false for an
    // unknown id.
    bool Put(ce::DWORD id, ce::DWORD value);

    static bool Accepts(const Definition& definition, ce::DWORD value);

private:
    std::map<ce::DWORD, ce::DWORD> values_;
};

}  // namespace phone
