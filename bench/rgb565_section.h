// A top-down RGB565 DIB section for the pixel benchmarks, in a memory DC when asked.
#pragma once

#include "platform/gdi.h"

namespace bench {

struct Rgb565Section {
    Rgb565Section(int width, int height, bool withDC) {
        // With BI_BITFIELDS the three colour masks must follow the header directly, as they do
        // here: 5 bits of red, 6 of green, 5 of blue.
        struct {
            ce::BITMAPINFOHEADER header;
            ce::DWORD masks[3];
        } info{{sizeof(ce::BITMAPINFOHEADER), width, -height, 1, 16, ce::BI_BITFIELDS, 0, 0, 0, 3, 0},
               {0xF800, 0x07E0, 0x001F}};
        bitmap = ce::CreateDIBSection(nullptr, reinterpret_cast<const ce::BITMAPINFO*>(&info), ce::DIB_RGB_COLORS,
                                      &bits, nullptr, 0);
        if (withDC) {
            dc = ce::CreateCompatibleDC(nullptr);
            old = ce::SelectObject(dc, bitmap);
        }
    }
    ~Rgb565Section() {
        if (dc) {
            // GDI will not delete a bitmap that is still selected into a DC, so the old object
            // goes back first.
            ce::SelectObject(dc, old);
            ce::DeleteDC(dc);
        }
        ce::DeleteObject(bitmap);
    }
    // A copy would delete the same bitmap and DC a second time.
    Rgb565Section(const Rgb565Section&) = delete;
    Rgb565Section& operator=(const Rgb565Section&) = delete;
    ce::HBITMAP bitmap = nullptr;
    void* bits = nullptr;
    ce::HDC dc = nullptr;
    ce::HGDIOBJ old = nullptr;
};

}  // namespace bench
