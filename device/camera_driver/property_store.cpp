#include "device/camera_driver/property_store.h"

#include <algorithm>

namespace phone {

namespace {

constexpr ce::DWORD kFlicker[] = {1, 2, 4};
constexpr ce::DWORD kWhiteBalance[] = {1, 2, 4, 8};
// 0x100 is white balance's fifth choice; 0xF1, 0xF2 and 0xF4 end the effect 2, 4 and 8.
constexpr ce::DWORD kEffect[] = {1, 2, 4, 8, 0x100, 0xF1, 0xF2, 0xF4};
constexpr ce::DWORD kMetering[] = {1, 2};
constexpr ce::DWORD kOnOff[] = {0, 1};
constexpr ce::DWORD kMirror[] = {1, 4};

// The image adjustments are settings minus one: brightness 1..9, the others 1..5, each starting
// in the middle.
constexpr CameraPropertyStore::Definition kDefinitions[] = {
    {1, 1, false, 0, 0, kFlicker},        // flicker
    {2, 1, false, 0, 0, kWhiteBalance},   // white balance
    {4, 2, false, 0, 4, {}},              // contrast
    {5, 4, false, 0, 8, {}},              // brightness
    {6, 2, false, 0, 4, {}},              // saturation
    {7, 2, true, 0, 4, {}},               // hue
    {8, 2, false, 0, 4, {}},              // gamma
    {9, 2, false, 0, 4, {}},              // sharpness
    {10, 1, false, 0, 0, kEffect},        // effect
    {11, 0, true, 0, 30, {}},             // frame rate: no frames flow yet
    {12, 1, false, 0, 0, kMetering},      // metering
    {13, 0, false, 0, 0, kOnOff},         // display held
    {15, 0, false, 0, 0xFFFF, {}},        // focus: 0 stop, 1 start, 2 reset, or a touch cell
    {34, 1, false, 0, 0, kMirror},        // mirror
    {35, 0, false, 0, 51, {}},            // zoom step
};

const CameraPropertyStore::Definition* Find(ce::DWORD id) {
    for (const auto& definition : kDefinitions) {
        if (definition.id == id) return &definition;
    }
    return nullptr;
}

// The ended effect gives way to none.
constexpr ce::DWORD EffectEndedBy(ce::DWORD value) { return (value & 0x0F) << 1; }

}  // namespace

std::span<const CameraPropertyStore::Definition> CameraPropertyStore::Definitions() { return kDefinitions; }

bool CameraPropertyStore::Accepts(const Definition& definition, ce::DWORD value) {
    if (!definition.values.empty()) {
        return std::find(definition.values.begin(), definition.values.end(), value) != definition.values.end();
    }
    // A touch cell: ((column + row * 16) << 8) | 0xFF.
    if (definition.id == 15) return value <= 2 || (value <= 0xFFFF && (value & 0xFF) == 0xFF);
    return value >= definition.low && value <= definition.high;
}

void CameraPropertyStore::Reset() {
    values_.clear();
    for (const auto& definition : kDefinitions) values_[definition.id] = definition.initial;
}

bool CameraPropertyStore::Set(ce::DWORD id, ce::DWORD value) {
    const Definition* definition = Find(id);
    if (!definition || definition->readOnly || !Accepts(*definition, value)) return false;
    if (id == 10 && (value & 0xF0) == 0xF0) {
        if (values_[id] == EffectEndedBy(value)) values_[id] = 1;
        return true;
    }
    values_[id] = value;
    return true;
}

std::optional<ce::DWORD> CameraPropertyStore::Get(ce::DWORD id) const {
    const auto found = values_.find(id);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

bool CameraPropertyStore::Put(ce::DWORD id, ce::DWORD value) {
    if (!Find(id)) return false;
    values_[id] = value;
    return true;
}

}  // namespace phone
