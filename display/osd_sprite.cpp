#include "display/osd_sprite.h"

#include <algorithm>

#include "platform/gdi.h"

namespace {

constexpr ce::WORD kKeyPixel = 0x0040;
constexpr ce::WORD kBlendPixel = 1;
constexpr ce::DWORD kSpread = 0x07E0F81F;
constexpr ce::DWORD kFullLevel = 32;

ce::WORD Rgb565(ce::COLORREF colour) {
    return static_cast<ce::WORD>((ce::GetRValue(colour) >> 3) << 11 | (ce::GetGValue(colour) >> 2) << 5 |
                                 ce::GetBValue(colour) >> 3);
}

}  // namespace

ce::WORD MixRgb565(ce::WORD destination, ce::WORD colour, ce::DWORD level) {
    level = std::min(level, kFullLevel);
    // Green goes to the high half so that each channel has room to multiply by 32.
    const ce::DWORD d = (destination * 0x10001u) & kSpread;
    const ce::DWORD c = (colour * 0x10001u) & kSpread;
    const ce::DWORD mixed = ((d * (kFullLevel - level) + c * level) >> 5) & kSpread;
    return static_cast<ce::WORD>((mixed & 0xFFFF) | (mixed >> 16));
}

bool BlendSpriteRgb565(ce::WORD* destination, const ce::WORD* sheet, int width, int height, int x, int y, int sheetRow,
                       int sheetHeight, const CamRect& sprite, const CamSpriteBlend* blend) {
    const int w = sprite.Width(), h = sprite.Height();
    if (!destination || !sheet || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width || y + h > height) return false;
    if (sprite.left < 0 || sprite.top < 0 || sprite.right > sheetRow || sprite.bottom > sheetHeight) return false;
    const ce::WORD colour = blend ? Rgb565(blend->colour) : 0;
    for (int row = 0; row < h; ++row) {
        const ce::WORD* from = sheet + static_cast<std::ptrdiff_t>(sprite.top + row) * sheetRow + sprite.left;
        ce::WORD* to = destination + static_cast<std::ptrdiff_t>(y + row) * width + x;
        for (int i = 0; i < w; ++i) {
            const ce::WORD pixel = from[i];
            if (pixel == kKeyPixel) continue;
            to[i] = blend && pixel == kBlendPixel ? MixRgb565(to[i], colour, blend->level) : pixel;
        }
    }
    return true;
}
