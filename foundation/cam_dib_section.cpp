/*
 * Fills in a bitmap header and, for 8 and 16 bits, the table after it, then asks for the section;
 * a pixel pointer reaches the caller only together with a valid handle.
 */
#include "foundation/cam_dib_section.h"

#include <cstring>

#include "platform/types.h"

ce::HBITMAP CamCreateDIBSection(int width, int height, int bitsPerPixel, void** bits) {
    *bits = nullptr;
    if (width <= 0 || height <= 0) return nullptr;
    if (bitsPerPixel != 8 && bitsPerPixel != 15 && bitsPerPixel != 16 && bitsPerPixel != 24) return nullptr;
    // The table after the header: three masks for RGB565, 256 palette indices for 8 bits.
    struct {
        ce::BITMAPINFOHEADER header;
        ce::WORD table[256];
    } info{};
    info.header.biSize = sizeof(ce::BITMAPINFOHEADER);
    info.header.biWidth = width;
    // A negative height makes row 0 the top one.
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    // Under BI_RGB, 16-bit pixels mean 5-5-5, so depth 15 becomes 16 without masks; RGB565 has to
    // state its masks.
    info.header.biBitCount = static_cast<ce::WORD>(bitsPerPixel == 15 ? 16 : bitsPerPixel);
    info.header.biCompression = ce::BI_RGB;
    ce::UINT usage = ce::DIB_RGB_COLORS;
    if (bitsPerPixel == 16) {
        info.header.biCompression = ce::BI_BITFIELDS;
        info.header.biClrUsed = 3;
        const ce::DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
        static_assert(sizeof masks <= sizeof info.table);
        std::memcpy(info.table, masks, sizeof masks);
    } else if (bitsPerPixel == 8) {
        usage = ce::DIB_PAL_COLORS;
        info.header.biClrUsed = 256;
        for (int i = 0; i < 256; ++i) info.table[i] = static_cast<ce::WORD>(i);
    }
    void* pixels = nullptr;
    ce::HBITMAP bitmap =
        ce::CreateDIBSection(nullptr, reinterpret_cast<const ce::BITMAPINFO*>(&info), usage, &pixels, nullptr, 0);
    // A handle without pixels counts as a failure, and is deleted here because the caller never
    // sees it.
    if (bitmap && !pixels) {
        ce::DeleteObject(bitmap);
        return nullptr;
    }
    *bits = pixels;
    return bitmap;
}
