/*
 * Keeps a DIB section in the caller's record and makes a new one only when the size or the stored
 * depth no longer fits. CreateDIB passes an unsuitable bitmap to DeleteDIB before it creates the
 * next, and fills the record only once creation has succeeded.
 */
#include "capture/cam_dib.h"

#include <cstddef>
#include <cstring>

#include "foundation/cam_dib_section.h"

namespace CamGFunc {

int CreateDIB(int width, int height, CamDIB* dib, int bitsPerPixel, int clear) {
    if (!dib || width <= 0 || height <= 0) return 0;
    if (bitsPerPixel != 15 && bitsPerPixel != 16 && bitsPerPixel != 24) return 0;
    const int storedBits = bitsPerPixel == 24 ? 24 : 16;
    auto bytes = [&](int paddedWidth) {
        return static_cast<std::size_t>(paddedWidth) * static_cast<std::size_t>(height) *
               static_cast<std::size_t>(storedBits) / 8;
    };
    if (dib->hBitmap) {
        ce::BITMAP info{};
        if (ce::GetObject(dib->hBitmap, sizeof info, &info) != 0 && info.bmHeight == height &&
            info.bmWidth == width + dib->nPadding && info.bmBitsPixel == storedBits && dib->pBits) {
            if (clear) std::memset(dib->pBits, 0, bytes(info.bmWidth));
            return 1;
        }
        DeleteDIB(dib);
        *dib = CamDIB{};
    }
    // Rows of a multiple of four pixels fill whole DWORDs at 16 and at 24 bits, so `bytes` needs
    // no stride rounding. A width of 130 gets 2 pixels of padding and is stored as 132.
    const int padding = width % 4 ? 4 - width % 4 : 0;
    void* bits = nullptr;
    ce::HBITMAP bitmap = CamCreateDIBSection(width + padding, height, bitsPerPixel, &bits);
    if (!bitmap) return 0;
    dib->hBitmap = bitmap;
    dib->pBits = bits;
    dib->nPadding = padding;
    if (clear) std::memset(bits, 0, bytes(width + padding));
    return 1;
}

int DeleteDIB(CamDIB* dib) {
    if (!dib || !dib->hBitmap || !dib->pBits) return 0;
    ce::DeleteObject(dib->hBitmap);
    *dib = CamDIB{};
    return 1;
}

}  // namespace CamGFunc
