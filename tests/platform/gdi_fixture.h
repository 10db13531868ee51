// Drawing tests: 16-bit surfaces in memory DCs, read back as pictures of characters.
#pragma once

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "platform/gdi/gdi_service.h"
#include "tests/support/device_fixture.h"

namespace ce::test {

// A top-down RGB565 section selected into its own memory DC.
struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    WORD* bits = nullptr;
    LONG width = 0;
    LONG height = 0;
    LONG stride = 0;  // pixels a row

    WORD& At(LONG x, LONG y) { return bits[y * stride + x]; }
    void Clear(WORD pixel) {
        for (LONG y = 0; y < height; ++y) {
            for (LONG x = 0; x < width; ++x) At(x, y) = pixel;
        }
    }
};

struct Info565 {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

inline Info565 Header565(LONG width, LONG height) {
    Info565 info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    info.header.biClrUsed = 3;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    return info;
}

class DrawingTest : public DeviceTest {
protected:
    void TearDown() override {
        for (Surface& s : surfaces_) {
            SelectObject(s.dc, s.old);
            DeleteObject(s.bitmap);
            DeleteDC(s.dc);
        }
        surfaces_.clear();
        EXPECT_EQ(device().gdi().ObjectCount(), 0u) << "objects left behind";
        DeviceTest::TearDown();
    }

    // Cleared to `fill`; lives until the end of the test.
    Surface& Make(LONG width, LONG height, WORD fill = 0) {
        Surface s;
        const Info565 info = Header565(width, -height);
        void* bits = nullptr;
        s.bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                    nullptr, 0);
        EXPECT_NE(s.bitmap, nullptr);
        s.dc = CreateCompatibleDC(nullptr);
        s.old = SelectObject(s.dc, s.bitmap);
        s.bits = static_cast<WORD*>(bits);
        s.width = width;
        s.height = height;
        s.stride = (width * 2 + 3) / 4 * 2;
        surfaces_.push_back(s);
        surfaces_.back().Clear(fill);
        return surfaces_.back();
    }

    // Each pixel as the character the legend gives its value, '?' for any other.
    static std::vector<std::string> Picture(Surface& s, const std::map<WORD, char>& legend) {
        std::vector<std::string> rows;
        for (LONG y = 0; y < s.height; ++y) {
            std::string row;
            for (LONG x = 0; x < s.width; ++x) {
                const auto it = legend.find(s.At(x, y));
                row += it == legend.end() ? '?' : it->second;
            }
            rows.push_back(row);
        }
        return rows;
    }

    static std::string Lines(const std::vector<std::string>& rows) {
        std::string out;
        for (const auto& row : rows) out += row + "\n";
        return out;
    }

private:
    std::deque<Surface> surfaces_;
};

// Fonts made and selected by a test, given back before the surfaces go.
class FontDrawingTest : public DrawingTest {
protected:
    void TearDown() override {
        for (auto& [dc, old] : selected_) SelectObject(dc, old);
        for (HFONT font : fonts_) EXPECT_TRUE(DeleteObject(font));
        selected_.clear();
        fonts_.clear();
        DrawingTest::TearDown();
    }

    HFONT Font(const LOGFONT& logical) {
        HFONT font = CreateFontIndirect(&logical);
        EXPECT_NE(font, nullptr);
        if (font) fonts_.push_back(font);
        return font;
    }
    // Selects the font into the surface's DC; the DC's first selection is restored at the end.
    void Use(HDC dc, HFONT font) {
        HGDIOBJ old = SelectObject(dc, font);
        bool seen = false;
        for (const auto& s : selected_) seen |= s.first == dc;
        if (!seen) selected_.emplace_back(dc, old);
    }

private:
    std::vector<HFONT> fonts_;
    std::vector<std::pair<HDC, HGDIOBJ>> selected_;
};

}  // namespace ce::test
