// The quick-preview writer: builds a photo's SPMO object (a reduced baseline copy of the photo,
// the index of its scan and a checksum tying it to the photo) from one pass over the photo's
// JPEG, and puts it into the JPEG as "SCALADO" APP4 segments. Codes: spmo_index.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "capture/spmo_index.h"
#include "platform/types.h"

struct CapsSize {
    int width = 0, height = 0;
};
// Bytes given: {length, pointer}.
struct CapsData {
    ce::DWORD length = 0;
    const std::uint8_t* data = nullptr;
};
// A JPEG buffer: {capacity, pointer}.
struct CapsBuffer {
    ce::DWORD capacity = 0;
    std::uint8_t* data = nullptr;
};
// What caps_createSpmoEnd hands out: {size, bytes}.
struct SpmoObject {
    ce::DWORD size = 0;
    std::uint8_t* bytes = nullptr;
};

struct SpmoBuilder;

inline constexpr ce::DWORD kSpmoChunkBytes = 65517;
inline constexpr std::size_t kSpmoPreviewHeaderBytes = 607;

int caps_createSpmoBegin(SpmoBuilder** builder, CapsSize target);
// Consecutive parts of the JPEG, as many calls as wanted.
int caps_createSpmoIterate(SpmoBuilder* builder, CapsData data);
// Always frees the builder; *object is null unless the result is 0 and there was a preview.
int caps_createSpmoEnd(SpmoBuilder* builder, SpmoObject** object);
// Inserts the object's segments (the photo's checksum filled in first when it is 0) after the
// photo's leading APPn segments, replacing older SPMO segments. jpegLength 0: found by the EOI.
int caps_insertSpmoIntoJpeg(CapsBuffer jpeg, SpmoObject* object, ce::DWORD jpegLength, ce::DWORD* newLength);
ce::DWORD caps_getSpmoSize(const SpmoObject* object);
void caps_destroySpmo(SpmoObject* object);

// The builder's parts, and the insertion's.
// Halvings s (0..3) of a W x H photo for a T x T target, and the preview's size.
int caps_spmoPreviewSize(CapsSize photo, CapsSize target, CapsSize* preview);
int caps_fillSpmoChecksum(SpmoObject* object, const std::uint8_t* jpeg, std::size_t length);
// Where the segments go and which older SPMO segments go: 0 or 11.
struct SpmoInsertion {
    std::size_t at = 0;
    std::vector<std::pair<std::size_t, std::size_t>> removals;  // offset, bytes
};
int caps_findSpmoInsertion(const std::uint8_t* jpeg, std::size_t length, SpmoInsertion* insertion);
