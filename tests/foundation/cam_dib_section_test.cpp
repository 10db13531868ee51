// The one maker of the program's top-down DIB sections: the header it hands the platform for
// each depth, where the first row lands, and what it refuses.
#include "foundation/cam_dib_section.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "platform/gdi/gdi_service.h"
#include "tests/support/device_fixture.h"

namespace {

// Runs against the simulated device, whose GDI service counts live objects. Both tests end by
// expecting a count of 0, so a bitmap or DC left behind fails them.
class CamDibSectionTest : public ce::test::DeviceTest {
protected:
    std::size_t GdiObjects() { return device().gdi().ObjectCount(); }

    // The colour of pixel (0, 0) as drawn through a memory DC.
    static ce::COLORREF FirstPixel(ce::HBITMAP bitmap) {
        ce::HDC dc = ce::CreateCompatibleDC(nullptr);
        ce::HGDIOBJ previous = ce::SelectObject(dc, bitmap);
        const ce::COLORREF colour = ce::GetPixel(dc, 0, 0);
        // The old bitmap goes back in before the DC is deleted, because GDI does not delete a
        // bitmap that is still selected into a DC, and the caller deletes this one next.
        ce::SelectObject(dc, previous);
        ce::DeleteDC(dc);
        return colour;
    }
};

TEST_F(CamDibSectionTest, EachDepthGetsItsHeaderAndTheFirstRowOnTop) {
    struct Case {
        int bitsPerPixel;
        ce::WORD bitCount;
        ce::DWORD compression;
        ce::DWORD colourCount;
        ce::DWORD masks[3];
        int stride;                // of 5 pixels
        std::uint32_t redPixel;    // the first pixel's bytes for pure red
        ce::COLORREF drawn;
    };
    // Depth 15 is stored in 16 bits and differs from 16 by its masks and compression. Strides are
    // rounded up to 4 bytes: 5 pixels take 10 bytes at 16 bits and become 12, 15 bytes at 24 bits
    // become 16, and 5 at 8 bits become 8.
    const Case cases[] = {
        {15, 16, ce::BI_RGB, 0, {0x7C00, 0x03E0, 0x001F}, 12, 0x7C00, ce::RGB(255, 0, 0)},
        {16, 16, ce::BI_BITFIELDS, 3, {0xF800, 0x07E0, 0x001F}, 12, 0xF800, ce::RGB(255, 0, 0)},
        {24, 24, ce::BI_RGB, 0, {0, 0, 0}, 16, 0xFF0000, ce::RGB(255, 0, 0)},  // blue, green, red bytes
        // An index into the DC's palette: entry 13 of the default one.
        {8, 8, ce::BI_RGB, 256, {0, 0, 0}, 8, 13, ce::RGB(255, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitsPerPixel);
        void* bits = nullptr;
        ce::HBITMAP bitmap = CamCreateDIBSection(5, 3, c.bitsPerPixel, &bits);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_NE(bits, nullptr);
        ce::DIBSECTION section{};
        ASSERT_EQ(ce::GetObject(bitmap, sizeof section, &section), static_cast<int>(sizeof section));
        EXPECT_EQ(section.dsBm.bmBits, bits);
        EXPECT_EQ(section.dsBmih.biSize, 40u);
        EXPECT_EQ(section.dsBmih.biWidth, 5);
        EXPECT_EQ(section.dsBmih.biHeight, -3) << "top-down";
        EXPECT_EQ(section.dsBmih.biPlanes, 1);
        EXPECT_EQ(section.dsBmih.biBitCount, c.bitCount);
        EXPECT_EQ(section.dsBmih.biCompression, c.compression);
        EXPECT_EQ(section.dsBmih.biClrUsed, c.colourCount);
        EXPECT_EQ(section.dsBm.bmWidthBytes, c.stride);
        // The masks are compared for both 16-bit layouts, including depth 15, whose header carries
        // no colour entries.
        if (c.bitCount == 16) {
            EXPECT_EQ(section.dsBitfields[0], c.masks[0]);
            EXPECT_EQ(section.dsBitfields[1], c.masks[1]);
            EXPECT_EQ(section.dsBitfields[2], c.masks[2]);
        }
        // Copies just one pixel: 2, 3 or 1 bytes. The low bytes of redPixel come first, so
        // 0xFF0000 is written as 0, 0, 255 in blue, green, red order.
        std::memcpy(bits, &c.redPixel, c.bitCount / 8);
        EXPECT_EQ(FirstPixel(bitmap), c.drawn) << "the first bytes are the top row's";
        ce::DeleteObject(bitmap);
    }
    EXPECT_EQ(GdiObjects(), 0u);
}

TEST_F(CamDibSectionTest, RefusedDepthsSizesAndMemory) {
    struct Case {
        const char* what;
        int width, height, bitsPerPixel;
    };
    const Case cases[] = {
        {"no depth", 5, 3, 0},        {"4 bits", 5, 3, 4},          {"12 bits", 5, 3, 12},
        {"32 bits", 5, 3, 32},        {"no width", 0, 3, 16},       {"no height", 5, 0, 16},
        {"a negative width", -5, 3, 16}, {"a negative height", 5, -3, 16},
        {"more than the phone holds", 5000, 5000, 24},
    };
    // A limit of 1 MiB is ample for a 5 by 3 bitmap, so the small cases are refused for their
    // depth or size. The last case needs 5000 * 5000 * 3 = 75,000,000 bytes and fails for memory.
    device().gdi().SetMemoryLimit(1 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as a non-null pointer, so the null seen afterwards must have been written by the
        // refusing call.
        void* bits = &bits;
        EXPECT_EQ(CamCreateDIBSection(c.width, c.height, c.bitsPerPixel, &bits), nullptr);
        EXPECT_EQ(bits, nullptr);
    }
    EXPECT_EQ(GdiObjects(), 0u);
}

}  // namespace
