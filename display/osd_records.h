// The static layout records from which a manager builds its controls: one common record per
// control, and the record of its type (icon, text or bar) taken in order from that type's table.
#pragma once

#include <cstdint>

#include "platform/types.h"

inline constexpr std::int32_t kOsdTypeIcon = 1;
inline constexpr std::int32_t kOsdTypeText = 2;
inline constexpr std::int32_t kOsdTypeBar = 3;

struct CZuOSDCommonRecord {
    std::int32_t type;  // kOsdTypeIcon, kOsdTypeText or kOsdTypeBar
    std::int32_t id;
    std::uint32_t style;
    ce::COLORREF key;
    std::int32_t width;
    std::int32_t height;
    std::int32_t x0, y0;  // layout variant 0
    std::int32_t x1, y1;  // layout variant 1
    std::int32_t x2, y2;  // layout variant 2
    std::int32_t visible;  // 0: created hidden
    std::int32_t index;    // within its type's table; the controls do not read it
    std::int32_t onOverlay;
};
static_assert(sizeof(CZuOSDCommonRecord) == 15 * 4);

struct CZuOSDIconRecord {
    ce::UINT imageId;
    ce::UINT kind;  // 1: palette image strip
    std::int32_t frameCount;
    std::uint32_t word3;  // kept, not read
    ce::COLORREF replace;
    ce::COLORREF replacement;  // 0xFFFFFFFF: none
    std::int32_t linkId;       // an earlier control of the set, 0 for none
    std::int32_t load;         // 1: picture loaded at creation
};
static_assert(sizeof(CZuOSDIconRecord) == 8 * 4);

struct CZuOSDTextRecord {
    ce::UINT fontImageId;  // bitmap font; 0: a platform font
    ce::UINT fontKind;
    std::uint32_t word2;  // kept, not read
    ce::COLORREF replace;
    std::int32_t cellWidth;
    std::int32_t cellHeight;
    const ce::WCHAR* characters;  // the bitmap font's characters in frame order
    std::int32_t fontWidth;
    std::int32_t fontHeight;
    std::int32_t fontWeight;
    std::int32_t charSet;
    const ce::WCHAR* face;  // null: "System"
    ce::COLORREF textColor;  // bitmap fonts: the replacement colour
    const ce::WCHAR* text;   // null: none
};

struct CZuOSDBarRecord {
    std::int32_t length;
    ce::COLORREF colour;
};
static_assert(sizeof(CZuOSDBarRecord) == 2 * 4);
