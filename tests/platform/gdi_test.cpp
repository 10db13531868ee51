/*
 * Checks the platform's rectangle functions, bitmaps, palettes, drawing objects and DC attributes
 * through their public calls, looking at return values, the last error and the raw pixel bytes.
 * The rectangle tests work on plain values. The others run on a fixture that hands them a fresh
 * memory DC and fails if a GDI object is still alive at the end. A drawing test usually builds a
 * header, selects a section made from it, fills rectangles, reads the bytes back and releases the
 * section. Many tests walk a table of cases, with a trace naming the row that failed.
 */
#include "platform/gdi.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/gdi_service.h"
#include "platform/kernel.h"
#include "tests/support/device_fixture.h"

namespace {

using ce::BYTE;
using ce::RECT;
using ce::test::DeviceTest;

// Gives "(left,top,right,bottom)" for traces and failure messages, since a failed comparison would
// otherwise not show the coordinates.
std::string Show(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// Compares through the platform's own EqualRect, so the rectangle tests below lean on that
// function as well as on the one they check.
bool Same(const RECT& a, const RECT& b) { return ce::EqualRect(&a, &b) != 0; }

// ---- rectangles

TEST(RectTest, IntersectUnionAndSubtractFollowThePlatformRules) {
    // Return value and resulting rectangle for a ∩ b, the union of a and b, and a minus b. The
    // order of a and b matters for the subtraction.
    struct Case {
        RECT a, b;
        int intersectOk;
        RECT intersect;
        int unionOk;
        RECT unite;
        int subtractOk;
        RECT subtract;
    };
    // Second row traced: b spans y -1 to 11, all of a's height, and runs past a's right edge at
    // 10. The intersection starts at b's left, 6, the union is the bounding box (0,-1,20,11), and
    // the subtraction moves a's right edge back to 6. In {7, 7, 3, 9} the right lies left of the
    // left edge, which counts as empty.
    const Case cases[] = {
        // Overlapping corners: subtraction keeps a, as the rest is no rectangle.
        {{0, 0, 10, 10}, {5, 5, 15, 15}, 1, {5, 5, 10, 10}, 1, {0, 0, 15, 15}, 1, {0, 0, 10, 10}},
        // b covers the full height at a's right edge / left edge / the full width at the top / bottom.
        {{0, 0, 10, 10}, {6, -1, 20, 11}, 1, {6, 0, 10, 10}, 1, {0, -1, 20, 11}, 1, {0, 0, 6, 10}},
        {{0, 0, 10, 10}, {-5, 0, 4, 10}, 1, {0, 0, 4, 10}, 1, {-5, 0, 10, 10}, 1, {4, 0, 10, 10}},
        {{0, 0, 10, 10}, {0, -3, 10, 2}, 1, {0, 0, 10, 2}, 1, {0, -3, 10, 10}, 1, {0, 2, 10, 10}},
        {{0, 0, 10, 10}, {-1, 7, 11, 30}, 1, {0, 7, 10, 10}, 1, {-1, 0, 11, 30}, 1, {0, 0, 10, 7}},
        // A band through the middle covers no side.
        {{0, 0, 10, 10}, {3, 0, 6, 10}, 1, {3, 0, 6, 10}, 1, {0, 0, 10, 10}, 1, {0, 0, 10, 10}},
        // b covers all of a.
        {{2, 2, 4, 4}, {0, 0, 10, 10}, 1, {2, 2, 4, 4}, 1, {0, 0, 10, 10}, 0, {0, 0, 0, 0}},
        // Touching edges do not intersect (right and bottom are exclusive).
        {{0, 0, 10, 10}, {10, 0, 20, 10}, 0, {0, 0, 0, 0}, 1, {0, 0, 20, 10}, 1, {0, 0, 10, 10}},
        // Empty rectangles: left out of a union; an empty a subtracts to nothing.
        {{0, 0, 10, 10}, {5, 5, 5, 50}, 0, {0, 0, 0, 0}, 1, {0, 0, 10, 10}, 1, {0, 0, 10, 10}},
        {{7, 7, 3, 9}, {1, 1, 4, 4}, 0, {0, 0, 0, 0}, 1, {1, 1, 4, 4}, 0, {0, 0, 0, 0}},
        {{7, 7, 3, 9}, {2, 2, 2, 2}, 0, {0, 0, 0, 0}, 0, {0, 0, 0, 0}, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.a) + " " + Show(c.b));
        // Starts from values that appear in no expected result. The rows returning 0 expect zeros,
        // so a function that reports an empty result without writing it fails here.
        RECT out{99, 99, 99, 99};
        EXPECT_EQ(ce::IntersectRect(&out, &c.a, &c.b), c.intersectOk);
        EXPECT_TRUE(Same(out, c.intersect)) << Show(out);
        // Reset before the next call, so that a function that writes nothing cannot pass on the
        // previous answer.
        out = RECT{99, 99, 99, 99};
        EXPECT_EQ(ce::UnionRect(&out, &c.a, &c.b), c.unionOk);
        EXPECT_TRUE(Same(out, c.unite)) << Show(out);
        out = RECT{99, 99, 99, 99};
        EXPECT_EQ(ce::SubtractRect(&out, &c.a, &c.b), c.subtractOk);
        EXPECT_TRUE(Same(out, c.subtract)) << Show(out);
    }
}

// The output may be the same object as the first or second source, so a function has to read what
// it needs before it overwrites a field. The array a is set again before each call because the
// previous one replaced it.
TEST(RectTest, ResultMayBeOneOfTheSources) {
    RECT a{0, 0, 10, 10};
    const RECT b{5, -5, 20, 20};
    ASSERT_TRUE(ce::IntersectRect(&a, &a, &b));
    // Left is max(0, 5) and top is max(0, -5), while right and bottom stay at a's 10.
    EXPECT_TRUE(Same(a, RECT{5, 0, 10, 10}));
    a = RECT{0, 0, 10, 10};
    ASSERT_TRUE(ce::UnionRect(&a, &b, &a));
    EXPECT_TRUE(Same(a, RECT{0, -5, 20, 20}));
    a = RECT{0, 0, 10, 10};
    ASSERT_TRUE(ce::SubtractRect(&a, &a, &b));
    // b covers y -5 to 20 and reaches beyond x 10, so what remains of a is the strip from 0 to 5.
    EXPECT_TRUE(Same(a, RECT{0, 0, 5, 10}));
}

TEST(RectTest, PointsAndEmptiness) {
    const RECT r{-2, -2, 3, 4};
    struct Case {
        ce::POINT p;
        int inside;
    };
    // The rectangle is half open: x runs from -2 to 2 and y from -2 to 3. So (2,3) is the last
    // point inside, while (3,0) and (0,4) lie on the excluded right and bottom edges.
    const Case cases[] = {{{-2, -2}, 1}, {{2, 3}, 1}, {{3, 0}, 0}, {{0, 4}, 0}, {{-3, 0}, 0}, {{0, -3}, 0}};
    for (const Case& c : cases) EXPECT_EQ(ce::PtInRect(&r, c.p), c.inside) << c.p.x << "," << c.p.y;

    // Zero width, zero height, then each axis inverted: one degenerate axis is enough to make a
    // rectangle empty.
    const RECT empties[] = {{0, 0, 0, 5}, {0, 0, 5, 0}, {5, 0, 4, 5}, {0, 5, 5, 4}};
    for (const RECT& e : empties) EXPECT_TRUE(ce::IsRectEmpty(&e)) << Show(e);
    EXPECT_FALSE(ce::IsRectEmpty(&r));
    // A null rectangle counts as empty and contains no point.
    EXPECT_TRUE(ce::IsRectEmpty(nullptr));
    EXPECT_FALSE(ce::PtInRect(nullptr, ce::POINT{0, 0}));
}

TEST(RectTest, SetCopyInflateOffsetAndNullArguments) {
    RECT r;
    ASSERT_TRUE(ce::SetRect(&r, 1, 2, 3, 4));
    EXPECT_TRUE(Same(r, RECT{1, 2, 3, 4}));
    ASSERT_TRUE(ce::InflateRect(&r, 2, -1));
    // Inflating by (2, -1) moves left to 1-2 and right to 3+2, but pulls top and bottom together
    // to 2+1 and 4-1. The height becomes 0 and the call still succeeds.
    EXPECT_TRUE(Same(r, RECT{-1, 3, 5, 3}));
    ASSERT_TRUE(ce::OffsetRect(&r, -10, 5));
    EXPECT_TRUE(Same(r, RECT{-11, 8, -5, 8}));
    RECT copy;
    ASSERT_TRUE(ce::CopyRect(&copy, &r));
    EXPECT_TRUE(Same(copy, r));
    EXPECT_FALSE(ce::EqualRect(&copy, nullptr));
    ASSERT_TRUE(ce::SetRectEmpty(&copy));
    EXPECT_TRUE(Same(copy, RECT{0, 0, 0, 0}));
    // Coordinates wrap at 32 bits rather than overflowing.
    RECT edge{0x7FFFFFFF, 0, 0x7FFFFFFF, 0};
    ASSERT_TRUE(ce::OffsetRect(&edge, 1, 0));
    EXPECT_EQ(edge.left, INT32_MIN);

    // A null in the place of the result or of a source is reported as failure by these calls.
    EXPECT_FALSE(ce::SetRect(nullptr, 0, 0, 1, 1));
    EXPECT_FALSE(ce::SetRectEmpty(nullptr));
    EXPECT_FALSE(ce::CopyRect(nullptr, &r));
    EXPECT_FALSE(ce::InflateRect(nullptr, 1, 1));
    EXPECT_FALSE(ce::OffsetRect(nullptr, 1, 1));
    EXPECT_FALSE(ce::IntersectRect(&r, nullptr, &r));
    EXPECT_FALSE(ce::UnionRect(nullptr, &r, &r));
    EXPECT_FALSE(ce::SubtractRect(&r, &r, nullptr));
}

// A colour keeps red in the lowest byte and blue in the third, so RGB(1, 2, 3) reads 0x030201 in
// hex. A palette index is marked by 1 in the top byte. A change to this layout stops the build.
static_assert(ce::RGB(1, 2, 3) == 0x030201);
static_assert(ce::GetRValue(0x030201) == 1 && ce::GetGValue(0x030201) == 2 && ce::GetBValue(0x030201) == 3);
static_assert(ce::PALETTEINDEX(7) == 0x01000007);

// ---- bitmaps and DCs

// A header with room for a full 8-bit colour table of either kind.
struct Info {
    ce::BITMAPINFOHEADER header;
    // Both tables begin right after the header, where the bitmap calls look for them. The usage
    // argument decides which reading applies: colours for DIB_RGB_COLORS, 16-bit palette indices
    // for DIB_PAL_COLORS.
    union {
        ce::RGBQUAD colors[256];
        ce::WORD indices[256];
    };
};

// Everything not set here is zero, including biClrUsed and the whole table, so an unfilled slot
// reads as black or as palette index 0. A negative height asks for top-down rows, a positive one
// for bottom-up rows.
Info Header(ce::LONG width, ce::LONG height, ce::WORD bits) {
    Info info;
    std::memset(&info, 0, sizeof info);
    info.header.biSize = sizeof(ce::BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = bits;
    info.header.biCompression = ce::BI_RGB;
    return info;
}

// BITMAPINFO declares a table of one entry and the rest simply follows in memory. The result
// points into the caller's Info, which has to outlive the call it is passed to.
const ce::BITMAPINFO* AsInfo(const Info& info) { return reinterpret_cast<const ce::BITMAPINFO*>(&info); }

// Holds one DC per test and room for one selected section. Select overwrites bitmap_ and old_, so
// a second Select needs a Release before it, or the first section can no longer be put back and
// deleted.
class GdiTest : public DeviceTest {
protected:
    // The base sets up before the first GDI call, and TearDown runs the other way round, reading
    // the object count before the base goes down.
    void SetUp() override {
        DeviceTest::SetUp();
        dc_ = ce::CreateCompatibleDC(nullptr);
        ASSERT_NE(dc_, nullptr);
    }
    void TearDown() override {
        // Deleting the DC lets go of what it holds without deleting it, so a section or palette
        // forgotten by a test still shows up in the count below.
        if (dc_) ce::DeleteDC(dc_);
        EXPECT_EQ(device().gdi().ObjectCount(), 0u) << "objects left behind";
        DeviceTest::TearDown();
    }

    // Creates a section and selects it into dc_; the previous bitmap goes back on Release().
    BYTE* Select(const Info& info, ce::UINT usage = ce::DIB_RGB_COLORS) {
        // The returned pointer is the section's own pixel memory and dies with the bitmap in
        // Release. For a positive height its first row is the lowest row of the picture.
        void* bits = nullptr;
        bitmap_ = ce::CreateDIBSection(dc_, AsInfo(info), usage, &bits, nullptr, 0);
        // EXPECT is used since the fatal ASSERT macros need a function returning void.
        EXPECT_NE(bitmap_, nullptr);
        old_ = ce::SelectObject(dc_, bitmap_);
        EXPECT_NE(old_, nullptr);
        return static_cast<BYTE*>(bits);
    }
    // The old bitmap goes back first, because a bitmap still selected into a DC refuses to be
    // deleted.
    void Release() {
        ce::SelectObject(dc_, old_);
        EXPECT_TRUE(ce::DeleteObject(bitmap_));
        bitmap_ = nullptr;
    }
    // Draws no characters: opaque text output with an empty string paints just the rectangle in
    // the background colour. The DC keeps that colour afterwards. A failed ASSERT leaves this
    // helper, not the test that called it.
    void Fill(RECT r, ce::COLORREF color) {
        ce::SetBkColor(dc_, color);
        ASSERT_TRUE(ce::ExtTextOut(dc_, 0, 0, ce::ETO_OPAQUE, &r, nullptr, 0, nullptr));
    }

    ce::HDC dc_ = nullptr;
    ce::HBITMAP bitmap_ = nullptr;
    // The bitmap that Select displaced. Release needs it to free the section from the DC.
    ce::HGDIOBJ old_ = nullptr;
};

TEST_F(GdiTest, SectionsHavePaddedZeroedRowsAndDescribeThemselves) {
    struct Case {
        ce::LONG width, height;
        ce::WORD bits;
        ce::LONG stride;
    };
    // Stride is the row's bits rounded up to 32: 5 pixels at 24 bits are 120 bits, which take four
    // 32-bit units or 16 bytes, and 482 pixels at 8 bits take 484 bytes.
    const Case cases[] = {{1, 1, 8, 4},   {3, -2, 8, 4},   {4, 3, 8, 4},    {5, -1, 8, 8},
                          {1, -1, 24, 4}, {3, 2, 24, 12},  {4, -5, 24, 12}, {5, 7, 24, 16},
                          {480, -800, 24, 1440}, {482, 2, 8, 484}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
        const Info info = Header(c.width, c.height, c.bits);
        // Begins as a junk non-null value, so the later match with bmBits shows that the call
        // stored the address.
        void* bits = reinterpret_cast<void*>(1);
        ce::HBITMAP bitmap = ce::CreateDIBSection(nullptr, AsInfo(info), ce::DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_NE(bits, nullptr);
        const ce::LONG rows = c.height < 0 ? -c.height : c.height;
        const std::size_t bytes = static_cast<std::size_t>(c.stride) * static_cast<std::size_t>(rows);
        const auto* p = static_cast<const BYTE*>(bits);
        // The comparison covers the padding at the end of the rows as well as the pixels.
        EXPECT_EQ(std::vector<BYTE>(p, p + bytes), std::vector<BYTE>(bytes, 0));
        // Each round deletes its bitmap, so the total is exactly this section: 1440 * 800 =
        // 1152000 bytes for the 480 x 800 case.
        EXPECT_EQ(device().gdi().MemoryInUse(), bytes);

        ce::DIBSECTION ds;
        ASSERT_EQ(ce::GetObject(bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
        EXPECT_EQ(ds.dsBm.bmType, 0);
        EXPECT_EQ(ds.dsBm.bmWidth, c.width);
        // The BITMAP part gives the height without its sign, while the header part further down
        // keeps it: 800 against -800 for a top-down section.
        EXPECT_EQ(ds.dsBm.bmHeight, rows);
        EXPECT_EQ(ds.dsBm.bmWidthBytes, c.stride);
        EXPECT_EQ(ds.dsBm.bmPlanes, 1);
        EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bits);
        EXPECT_EQ(ds.dsBm.bmBits, bits);
        EXPECT_EQ(ds.dsBmih.biSize, 40u);
        EXPECT_EQ(ds.dsBmih.biHeight, c.height);
        EXPECT_EQ(ds.dsBmih.biSizeImage, bytes);
        EXPECT_EQ(ds.dshSection, nullptr);

        ce::BITMAP bm;
        // The size passed selects the answer: room for a BITMAP gets that part alone, a null
        // buffer asks for the full size, and one byte less than a BITMAP gets nothing.
        ASSERT_EQ(ce::GetObject(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
        EXPECT_EQ(bm.bmHeight, rows);
        EXPECT_EQ(bm.bmBits, bits);
        EXPECT_EQ(ce::GetObject(bitmap, 0, nullptr), static_cast<int>(sizeof(ce::DIBSECTION)));
        EXPECT_EQ(ce::GetObject(bitmap, sizeof bm - 1, &bm), 0);

        EXPECT_TRUE(ce::DeleteObject(bitmap));
        EXPECT_EQ(device().gdi().MemoryInUse(), 0u);
    }
}

TEST_F(GdiTest, BadSectionRequestsFailWithoutBits) {
    struct Case {
        const char* what;
        // Spoils one property of a request; the captureless lambdas in the table convert to this
        // pointer type.
        void (*change)(Info&, ce::UINT&);
        ce::DWORD error;
    };
    // The last two rows have well-formed dimensions and fail on size instead: 20000 x 20000 at 8
    // bits is 400000000 bytes. They must report lack of memory rather than a bad parameter.
    const Case cases[] = {
        {"short header", [](Info& i, ce::UINT&) { i.header.biSize = 12; }, ce::ERROR_INVALID_PARAMETER},
        {"zero width", [](Info& i, ce::UINT&) { i.header.biWidth = 0; }, ce::ERROR_INVALID_PARAMETER},
        {"negative width", [](Info& i, ce::UINT&) { i.header.biWidth = -4; }, ce::ERROR_INVALID_PARAMETER},
        {"zero height", [](Info& i, ce::UINT&) { i.header.biHeight = 0; }, ce::ERROR_INVALID_PARAMETER},
        {"two planes", [](Info& i, ce::UINT&) { i.header.biPlanes = 2; }, ce::ERROR_INVALID_PARAMETER},
        {"4 bits", [](Info& i, ce::UINT&) { i.header.biBitCount = 4; }, ce::ERROR_INVALID_PARAMETER},
        {"32 bits", [](Info& i, ce::UINT&) { i.header.biBitCount = 32; }, ce::ERROR_INVALID_PARAMETER},
        {"bit fields", [](Info& i, ce::UINT&) { i.header.biCompression = ce::BI_BITFIELDS; },
         ce::ERROR_INVALID_PARAMETER},
        {"usage 2", [](Info&, ce::UINT& u) { u = 2; }, ce::ERROR_INVALID_PARAMETER},
        {"257 colours", [](Info& i, ce::UINT&) { i.header.biClrUsed = 257; }, ce::ERROR_INVALID_PARAMETER},
        {"too big", [](Info& i, ce::UINT&) { i.header.biWidth = i.header.biHeight = 0x7FFFFFFF; },
         ce::ERROR_NOT_ENOUGH_MEMORY},
        {"over the limit", [](Info& i, ce::UINT&) { i.header.biWidth = i.header.biHeight = 20000; },
         ce::ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so one row's change does not carry over into the next.
        Info info = Header(8, -8, 8);
        ce::UINT usage = ce::DIB_PAL_COLORS;
        c.change(info, usage);
        // Non-null beforehand, so finding null afterwards proves that a failed call clears the
        // caller's pointer.
        void* bits = reinterpret_cast<void*>(1);
        // Neighbouring rows expect the same error, and without this reset one left over from the
        // row before would satisfy the check.
        ce::SetLastError(0);
        EXPECT_EQ(ce::CreateDIBSection(nullptr, AsInfo(info), usage, &bits, nullptr, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(ce::GetLastError(), c.error);
    }
    const Info info = Header(8, 8, 24);
    // A null header, a section handle and an unknown DC each have their own error. The unknown DC
    // is refused even though a colour table of RGB values needs no palette from it.
    EXPECT_EQ(ce::CreateDIBSection(nullptr, nullptr, 0, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    ce::HANDLE section = reinterpret_cast<ce::HANDLE>(0x40);
    EXPECT_EQ(ce::CreateDIBSection(nullptr, AsInfo(info), 0, nullptr, section, 0), nullptr);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_NOT_SUPPORTED);
    EXPECT_EQ(ce::CreateDIBSection(reinterpret_cast<ce::HDC>(0x40), AsInfo(info), 0, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_HANDLE);
}

TEST_F(GdiTest, TheMemoryLimitCountsLiveSections) {
    const Info info = Header(100, -100, 24);  // 30000 bytes
    // One section fits, but two would need 60000 bytes. Once the first is deleted its 30000 no
    // longer count, and the same request succeeds again.
    device().gdi().SetMemoryLimit(50000);
    ce::HBITMAP first = ce::CreateDIBSection(nullptr, AsInfo(info), 0, nullptr, nullptr, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ce::CreateDIBSection(nullptr, AsInfo(info), 0, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_NOT_ENOUGH_MEMORY);
    ASSERT_TRUE(ce::DeleteObject(first));
    ce::HBITMAP second = ce::CreateDIBSection(nullptr, AsInfo(info), 0, nullptr, nullptr, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);  // handles are not reused
    EXPECT_TRUE(ce::DeleteObject(second));
}

// A bitmap can be in one memory DC at a time and cannot be deleted while it is there. The test
// moves a and b between two DCs, then tries dead handles and handles of the wrong kind.
TEST_F(GdiTest, SelectionDecidesWhatMayBeDeleted) {
    const Info info = Header(4, 4, 8);
    ce::HBITMAP a = ce::CreateDIBSection(nullptr, AsInfo(info), 0, nullptr, nullptr, 0);
    ce::HBITMAP b = ce::CreateDIBSection(nullptr, AsInfo(info), 0, nullptr, nullptr, 0);
    ce::HDC other = ce::CreateCompatibleDC(dc_);
    ASSERT_NE(other, nullptr);

    // A fresh memory DC holds the 1 x 1 monochrome stock bitmap.
    ce::HGDIOBJ stock = ce::SelectObject(dc_, a);
    ASSERT_NE(stock, nullptr);
    ce::BITMAP bm;
    // A bitmap that is no section answers with a BITMAP even when asked for the larger structure,
    // so the returned size tells the two kinds apart.
    ASSERT_EQ(ce::GetObject(stock, sizeof(ce::DIBSECTION), &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // One pixel of one bit still takes a 16-bit row, unlike sections, whose rows are padded to 32
    // bits.
    EXPECT_EQ(bm.bmWidthBytes, 2);
    EXPECT_EQ(bm.bmBits, nullptr);

    // Selecting what the DC already holds succeeds and returns the same handle.
    EXPECT_EQ(ce::SelectObject(dc_, a), a);
    EXPECT_EQ(ce::SelectObject(other, a), nullptr) << "one DC at a time";
    EXPECT_FALSE(ce::DeleteObject(a)) << "still selected";
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    // Taking b pushes a out of dc_, and that is what lets the other DC accept a on the next line.
    EXPECT_EQ(ce::SelectObject(dc_, b), a);
    // The bitmap displaced here is the same stock handle that dc_ gave up, so the stock bitmap is
    // shared and the rule of one DC does not bind it.
    EXPECT_EQ(ce::SelectObject(other, a), stock);
    // Deleting a DC frees its bitmap for deletion, without deleting it.
    EXPECT_TRUE(ce::DeleteDC(other));
    EXPECT_TRUE(ce::DeleteObject(a));
    EXPECT_EQ(ce::SelectObject(dc_, stock), b);
    EXPECT_TRUE(ce::DeleteObject(b));

    // Wrong kinds and stale handles.
    struct Bad {
        const char* what;
        bool failed;
    };
    // The calls run in order while the array is being filled, when a and the other DC are already
    // deleted. The loop below just reports the stored outcomes.
    const Bad bad[] = {
        {"delete twice", !ce::DeleteObject(a)},
        {"select deleted", ce::SelectObject(dc_, a) == nullptr},
        {"select into deleted DC", ce::SelectObject(other, stock) == nullptr},
        {"DeleteObject of a DC", !ce::DeleteObject(dc_)},
        {"DeleteDC of a bitmap", !ce::DeleteDC(reinterpret_cast<ce::HDC>(stock))},
        {"select a DC", ce::SelectObject(dc_, dc_) == nullptr},
        {"select a palette", ce::SelectObject(dc_, ce::GetStockObject(ce::DEFAULT_PALETTE)) == nullptr},
        {"GetObject of a DC", ce::GetObject(dc_, 0, nullptr) == 0},
        {"compatible with a deleted DC", ce::CreateCompatibleDC(other) == nullptr},
        {"null", !ce::DeleteObject(nullptr)},
    };
    for (const Bad& c : bad) {
        EXPECT_TRUE(c.failed) << c.what;
    }
    // A dead handle gives a different error from a bitmap that is still selected, which gave
    // ERROR_INVALID_PARAMETER above.
    ce::SetLastError(0);
    EXPECT_FALSE(ce::DeleteObject(a));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_HANDLE);
    // The stock bitmap is never deleted.
    EXPECT_TRUE(ce::DeleteObject(stock));
    // The deletion reported success but changed nothing: the stock bitmap can still be selected
    // and is what dc_ already holds.
    EXPECT_EQ(ce::SelectObject(dc_, stock), stock);
}

TEST_F(GdiTest, OpaqueEmptyTextFillsTheRectangleWithTheBackground) {
    // 3 x 2 at 24 bits: rows of 9 bytes padded to 12, bottom-up in memory.
    BYTE* bits = Select(Header(3, 2, 24));
    // Setting returns the colour it replaces, which also reveals the default of a fresh DC.
    EXPECT_EQ(ce::SetBkColor(dc_, ce::RGB(1, 2, 3)), ce::RGB(255, 255, 255)) << "white by default";
    EXPECT_EQ(ce::GetBkColor(dc_), ce::RGB(1, 2, 3));
    const RECT topLeft{0, 0, 2, 1};
    ASSERT_TRUE(ce::ExtTextOut(dc_, 0, 0, ce::ETO_OPAQUE, &topLeft, u"", 0, nullptr));
    // With bottom-up rows the top picture row starts at byte 12. Its first two pixels are filled
    // and stored blue, green, red, so RGB(1, 2, 3) appears as 3, 2, 1. The third pixel and the
    // three padding bytes stay 0.
    const std::vector<BYTE> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // picture row 1
                                        3, 2, 1, 3, 2, 1, 0, 0, 0, 0, 0, 0};  // picture row 0
    EXPECT_EQ(std::vector<BYTE>(bits, bits + 24), expected);

    // Without ETO_OPAQUE, or without a rectangle, nothing is drawn.
    const RECT all{0, 0, 3, 2};
    // A colour different from the first fill, so that any unwanted drawing would alter the bytes
    // compared below.
    ce::SetBkColor(dc_, ce::RGB(9, 9, 9));
    EXPECT_TRUE(ce::ExtTextOut(dc_, 0, 0, ce::ETO_CLIPPED, &all, nullptr, 0, nullptr));
    EXPECT_TRUE(ce::ExtTextOut(dc_, 0, 0, ce::ETO_OPAQUE, nullptr, nullptr, 0, nullptr));
    // A count of 1 with no text is an error, and the rectangle must not be painted before it is
    // noticed.
    EXPECT_FALSE(ce::ExtTextOut(dc_, 0, 0, ce::ETO_OPAQUE, &all, nullptr, 1, nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(std::vector<BYTE>(bits, bits + 24), expected);

    EXPECT_FALSE(ce::ExtTextOut(reinterpret_cast<ce::HDC>(0x40), 0, 0, ce::ETO_OPAQUE, &all, nullptr, 0, nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_HANDLE);
    EXPECT_EQ(ce::SetBkColor(reinterpret_cast<ce::HDC>(0x40), 0), ce::CLR_INVALID);
    Release();
}

TEST_F(GdiTest, FillsAreNormalisedAndClipped) {
    // 5 x 4, 8 bits, top-down: one byte a pixel, rows of 8 bytes.
    struct Case {
        RECT rect;
        std::vector<const char*> rows;  // picture rows, '#' filled
    };
    // Inverted edges are swapped, not shifted: {4, 0, 3, 4} becomes x 3 to 4 and fills column 3
    // alone. Clipping follows, so {-5, -5, 2, 1} leaves x 0 to 2 in row 0.
    const Case cases[] = {
        {{1, 1, 3, 3}, {".....", ".##..", ".##..", "....."}},
        {{3, 3, 1, 1}, {".....", ".##..", ".##..", "....."}},   // inverted both ways
        {{4, 0, 3, 4}, {"...#.", "...#.", "...#.", "...#."}},   // cx -1 from the right edge
        {{-5, -5, 2, 1}, {"##...", ".....", ".....", "....."}}, // clipped at the top left
        {{3, 2, 99, 99}, {".....", ".....", "...##", "...##"}}, // clipped at the bottom right
        {{6, 0, 9, 4}, {".....", ".....", ".....", "....."}},   // wholly outside
        {{2, 2, 2, 4}, {".....", ".....", ".....", "....."}},   // empty
    };
    Info info = Header(5, -4, 8);
    // Entry 1 is the single white among 256 entries, the rest being black, so a white fill has to
    // store the byte 1.
    info.colors[1] = ce::RGBQUAD{255, 255, 255, 0};
    BYTE* bits = Select(info);
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.rect));
        // Four rows of 8 bytes, blanked so that a fill from the case before cannot show up in this
        // one.
        std::memset(bits, 0, 32);
        Fill(c.rect, ce::RGB(255, 255, 255));
        for (int y = 0; y < 4; ++y) {
            std::string row;
            // Any byte other than 0 or 1 becomes '?', so a wrong colour index cannot pass for a
            // filled or an empty pixel.
            for (int x = 0; x < 5; ++x) row += bits[y * 8 + x] == 1 ? '#' : bits[y * 8 + x] == 0 ? '.' : '?';
            EXPECT_EQ(row, c.rows[static_cast<std::size_t>(y)]) << "row " << y;
            // Bytes 5 to 7 lie outside the picture. Clipping to the stride instead of the width
            // would fill them in the rows that reach the right edge.
            for (int x = 5; x < 8; ++x) EXPECT_EQ(bits[y * 8 + x], 0) << "padding of row " << y;
        }
    }
    Release();
}

TEST_F(GdiTest, EightBitFillsTakeTheNearestTableColour) {
    Info info = Header(1, -1, 8);
    // Limits the search to the first four entries of the table.
    info.header.biClrUsed = 4;
    info.colors[0] = ce::RGBQUAD{0, 0, 0, 0};
    // Table entries are stored blue, green, red, the reverse of the RGB macro's arguments.
    info.colors[1] = ce::RGBQUAD{0, 0, 200, 0};    // red 200
    info.colors[2] = ce::RGBQUAD{255, 255, 255, 0};
    info.colors[3] = ce::RGBQUAD{0, 0, 200, 0};    // the same red again: the first one wins
    BYTE* bits = Select(info);
    struct Case {
        ce::COLORREF color;
        BYTE index;
    };
    // RGB(255, 0, 0) is 55 away from the red of 200 and 255 away from black, so it takes entry 1.
    // PALETTEINDEX(19) is first looked up in the DC's default palette, whose last entry is white,
    // and then matched to entry 2. Index 900 lies past that palette's 20 colours and ends up as
    // black.
    const Case cases[] = {
        {ce::RGB(200, 0, 0), 1}, {ce::RGB(255, 0, 0), 1},  {ce::RGB(250, 250, 240), 2},
        {ce::RGB(10, 20, 0), 0}, {ce::PALETTEINDEX(19), 2}, {ce::PALETTEINDEX(900), 0},
    };
    const RECT all{0, 0, 1, 1};
    for (const Case& c : cases) {
        // A value outside the table, so even an expected index of 0 has to be written by the fill.
        bits[0] = 0xEE;
        Fill(all, c.color);
        EXPECT_EQ(bits[0], c.index) << std::hex << c.color;
    }
    Release();
}

TEST_F(GdiTest, PaletteIndexSectionsTakeTheirColoursFromTheDcPalette) {
    // A LOGPALETTE is a 16-bit version and a 16-bit count followed by 4-byte entries, hence 4 + 3
    // * 4 bytes.
    ce::BYTE block[4 + 3 * 4];
    auto* logical = reinterpret_cast<ce::LOGPALETTE*>(block);
    logical->palVersion = 0x300;
    logical->palNumEntries = 3;
    const ce::PALETTEENTRY entries[3] = {{10, 0, 0, 0}, {0, 20, 0, 0}, {0, 0, 30, 0}};
    std::memcpy(block + 4, entries, sizeof entries);
    ce::HPALETTE palette = ce::CreatePalette(logical);
    ASSERT_NE(palette, nullptr);
    // The palette goes into the DC before the section is made and drawn on, as the section's
    // indices are resolved through it.
    ce::HPALETTE previous = ce::SelectPalette(dc_, palette, ce::FALSE);
    EXPECT_EQ(previous, ce::GetStockObject(ce::DEFAULT_PALETTE));

    // Identity indices 0..3: index 3 lies beyond the palette and is black.
    Info info = Header(1, -1, 8);
    info.header.biClrUsed = 4;
    // Slot i refers to palette entry 3 - i: slot 0 to the missing entry 3, slot 1 to blue 30, slot
    // 2 to green 20 and slot 3 to red 10.
    for (ce::WORD i = 0; i < 4; ++i) info.indices[i] = static_cast<ce::WORD>(3 - i);
    BYTE* bits = Select(info, ce::DIB_PAL_COLORS);
    const RECT all{0, 0, 1, 1};
    struct Case {
        ce::COLORREF color;
        BYTE index;
    };
    // The expected byte is the slot in the section's table, not the palette entry: PALETTEINDEX(1)
    // means green 20, which sits in slot 2.
    const Case cases[] = {{ce::RGB(0, 0, 30), 1}, {ce::RGB(0, 20, 0), 2}, {ce::RGB(10, 0, 0), 3},
                          {ce::RGB(0, 0, 0), 0},  {ce::PALETTEINDEX(1), 2}};
    for (const Case& c : cases) {
        Fill(all, c.color);
        EXPECT_EQ(bits[0], c.index) << std::hex << c.color;
    }
    Release();

    // Without a DC the default palette resolves the indices: entry 19 is white.
    Info plain = Header(1, -1, 8);
    plain.header.biClrUsed = 2;
    plain.indices[0] = 0;
    plain.indices[1] = 19;
    ce::HBITMAP section = ce::CreateDIBSection(nullptr, AsInfo(plain), ce::DIB_PAL_COLORS, nullptr, nullptr, 0);
    ASSERT_NE(section, nullptr);
    ce::HGDIOBJ old = ce::SelectObject(dc_, section);
    // Puts the default palette back before the fill, so that slot 1 means its white entry 19. It
    // also frees the test's palette for deletion at the end.
    EXPECT_EQ(ce::SelectPalette(dc_, previous, ce::FALSE), palette);
    ce::DIBSECTION ds;
    // No pointer was asked for at creation, so the pixel address is taken from the description of
    // the section.
    ASSERT_EQ(ce::GetObject(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
    // RGB(240, 240, 240) is 15 away from white in each channel, so it lands on slot 1 rather than
    // on black.
    Fill(all, ce::RGB(240, 240, 240));
    EXPECT_EQ(static_cast<BYTE*>(ds.dsBm.bmBits)[0], 1);
    ce::SelectObject(dc_, old);
    EXPECT_TRUE(ce::DeleteObject(section));
    EXPECT_TRUE(ce::DeleteObject(palette));
}

TEST_F(GdiTest, PalettesKeepTheirEntries) {
    struct Case {
        ce::WORD version;
        ce::WORD count;
        bool made;
    };
    // Accepted counts run from 1 to 1024 and the version must be 0x300; the refused rows lie just
    // outside the count range or change the version.
    const Case cases[] = {{0x300, 1, true},    {0x300, 256, true}, {0x300, 1024, true},
                          {0x300, 0, false},   {0x300, 1025, false}, {0x200, 16, false}};
    // Large enough for 1025 entries, so the refused count is backed by real memory too.
    std::vector<ce::BYTE> block(4 + 1025 * 4);
    // Neighbouring bytes differ by 7 modulo 256, so entries copied with an offset or with swapped
    // channels would fail the comparison.
    for (std::size_t i = 4; i < block.size(); ++i) block[i] = static_cast<ce::BYTE>(i * 7);
    auto* logical = reinterpret_cast<ce::LOGPALETTE*>(block.data());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.count));
        logical->palVersion = c.version;
        logical->palNumEntries = c.count;
        ce::SetLastError(0);
        ce::HPALETTE palette = ce::CreatePalette(logical);
        if (!c.made) {
            EXPECT_EQ(palette, nullptr);
            EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
            continue;
        }
        ASSERT_NE(palette, nullptr);
        ce::WORD count = 0;
        // For a palette the description is just its number of entries, as one 16-bit value.
        EXPECT_EQ(ce::GetObject(palette, sizeof count, &count), 2);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(ce::GetPaletteEntries(palette, 0, 0, nullptr), c.count);
        std::vector<ce::PALETTEENTRY> entries(c.count + 2u);
        // Asks for two entries more than exist; the result is the number copied, not the number
        // requested.
        EXPECT_EQ(ce::GetPaletteEntries(palette, 0, c.count + 2u, entries.data()), c.count);
        EXPECT_EQ(std::memcmp(entries.data(), block.data() + 4, c.count * 4u), 0);
        // A window past the start is cut at the end.
        EXPECT_EQ(ce::GetPaletteEntries(palette, c.count - 1u, 5, entries.data()), 1u);
        EXPECT_EQ(ce::GetPaletteEntries(palette, c.count, 5, entries.data()), 0u);
        EXPECT_TRUE(ce::DeleteObject(palette));
    }
    EXPECT_EQ(ce::CreatePalette(nullptr), nullptr);

    // The default palette: 20 colours, black first and white last; never deleted.
    ce::HPALETTE stock = static_cast<ce::HPALETTE>(ce::GetStockObject(ce::DEFAULT_PALETTE));
    ce::PALETTEENTRY ends[20];
    ASSERT_EQ(ce::GetPaletteEntries(stock, 0, 20, ends), 20u);
    // A zero sum means that all three channels are 0. On the next line, 255 after the AND means
    // that all three are 255.
    EXPECT_EQ(ends[0].peRed + ends[0].peGreen + ends[0].peBlue, 0);
    EXPECT_EQ(ends[19].peRed & ends[19].peGreen & ends[19].peBlue, 255);
    // Deleting a stock object reports success and does nothing, as the count read on the next line
    // shows.
    EXPECT_TRUE(ce::DeleteObject(stock));
    EXPECT_EQ(ce::GetPaletteEntries(stock, 0, 0, nullptr), 20u);
    EXPECT_EQ(ce::GetStockObject(9), nullptr) << "no stock object of that number";
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
}

TEST_F(GdiTest, ASelectedPaletteIsNotDeleted) {
    // The bytes of a LOGPALETTE in little-endian order: version 0x0300, one entry, then the colour
    // (1, 2, 3).
    ce::BYTE block[8] = {0x00, 0x03, 1, 0, 1, 2, 3, 0};
    ce::HPALETTE palette = ce::CreatePalette(reinterpret_cast<ce::LOGPALETTE*>(block));
    ASSERT_NE(palette, nullptr);
    ce::HDC other = ce::CreateCompatibleDC(nullptr);
    ce::SelectPalette(dc_, palette, ce::FALSE);
    // Unlike a bitmap, a palette may be in two DCs at once, and then both have to let go before it
    // can be deleted.
    ce::SelectPalette(other, palette, ce::TRUE);
    EXPECT_FALSE(ce::DeleteObject(palette));
    // A DC gives up a palette by taking another, here the stock one.
    ce::SelectPalette(dc_, static_cast<ce::HPALETTE>(ce::GetStockObject(ce::DEFAULT_PALETTE)), ce::FALSE);
    EXPECT_FALSE(ce::DeleteObject(palette)) << "still in the other DC";
    EXPECT_TRUE(ce::DeleteDC(other));
    EXPECT_TRUE(ce::DeleteObject(palette));
    EXPECT_EQ(ce::SelectPalette(dc_, palette, ce::FALSE), nullptr);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_HANDLE);
}


// ---- 16-bit sections, compatible bitmaps, the other objects

TEST_F(GdiTest, SixteenBitSectionsAreRgb565WithMasksOrX555) {
    struct Case {
        ce::DWORD compression;
        ce::DWORD masks[3];
        bool made;
        ce::DWORD reported[3];
    };
    // A 16-bit section accepts just the 5-6-5 and 5-5-5 masks, red highest. With BI_RGB the masks
    // passed are ignored and 5-5-5 is reported; red and blue exchanged, or zero masks, are
    // refused.
    const Case cases[] = {
        {ce::BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, true, {0xF800, 0x07E0, 0x001F}},
        {ce::BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}, true, {0x7C00, 0x03E0, 0x001F}},
        {ce::BI_RGB, {0, 0, 0}, true, {0x7C00, 0x03E0, 0x001F}},
        {ce::BI_BITFIELDS, {0x001F, 0x07E0, 0xF800}, false, {}},
        {ce::BI_BITFIELDS, {0, 0, 0}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.compression) + "/" + std::to_string(c.masks[0]));
        // The three masks follow the header directly, in the place where a colour table would be.
        struct {
            ce::BITMAPINFOHEADER header;
            ce::DWORD masks[3];
        } info{};
        info.header = {sizeof(ce::BITMAPINFOHEADER), 3, -2, 1, 16, c.compression, 0, 0, 0, 3, 0};
        std::memcpy(info.masks, c.masks, sizeof info.masks);
        void* bits = nullptr;
        ce::SetLastError(0);
        ce::HBITMAP bitmap = ce::CreateDIBSection(nullptr, reinterpret_cast<const ce::BITMAPINFO*>(&info),
                                                  ce::DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!c.made) {
            EXPECT_EQ(bitmap, nullptr);
            EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
            continue;
        }
        ASSERT_NE(bitmap, nullptr);
        ce::DIBSECTION ds;
        ASSERT_EQ(ce::GetObject(bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
        EXPECT_EQ(ds.dsBm.bmWidthBytes, 8) << "3 pixels padded to 4 bytes";
        EXPECT_EQ(ds.dsBm.bmBitsPixel, 16);
        // Two rows of 8 bytes each.
        EXPECT_EQ(ds.dsBmih.biSizeImage, 16u);
        EXPECT_EQ(std::vector<ce::DWORD>(ds.dsBitfields, ds.dsBitfields + 3),
                  std::vector<ce::DWORD>(c.reported, c.reported + 3));

        // A white fill is all ones in the colour bits of the format.
        ce::HGDIOBJ old = ce::SelectObject(dc_, bitmap);
        Fill(RECT{0, 0, 1, 1}, ce::RGB(255, 255, 255));
        // Green 8 tells the formats apart: with six bits it is 8 >> 2 = 2, giving 0x0040, and with
        // five bits 8 >> 3 = 1, giving 0x0020.
        Fill(RECT{1, 0, 2, 1}, ce::RGB(0, 8, 0));
        const auto* pixels = static_cast<const ce::WORD*>(bits);
        const bool is565 = c.reported[0] == 0xF800;
        EXPECT_EQ(pixels[0], is565 ? 0xFFFF : 0x7FFF);
        EXPECT_EQ(pixels[1], is565 ? 0x0040 : 0x0020);
        ce::SelectObject(dc_, old);
        EXPECT_TRUE(ce::DeleteObject(bitmap));
    }
}

TEST_F(GdiTest, CompatibleBitmapsTakeTheFormatOfTheDc) {
    struct Case {
        const char* what;
        ce::WORD bits;  // of the bitmap selected into dc_, 0 for the stock one
        ce::WORD expected;
    };
    const Case cases[] = {{"fresh memory DC", 0, 1}, {"8-bit section", 8, 8}, {"24-bit section", 24, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A memory DC takes its format from the bitmap selected into it, so choosing the section
        // also chooses the depth expected of the new bitmap.
        if (c.bits) Select(Header(2, 2, c.bits));
        ce::HBITMAP made = ce::CreateCompatibleBitmap(dc_, 3, 2);
        ASSERT_NE(made, nullptr);
        ce::BITMAP bm;
        // Offered room for a DIBSECTION, it still answers with a BITMAP, and it has no pixel
        // address to give out.
        ASSERT_EQ(ce::GetObject(made, sizeof(ce::DIBSECTION), &bm), static_cast<int>(sizeof bm)) << "no section";
        EXPECT_EQ(bm.bmWidth, 3);
        EXPECT_EQ(bm.bmHeight, 2);
        EXPECT_EQ(bm.bmBitsPixel, c.expected);
        EXPECT_EQ(bm.bmBits, nullptr);
        EXPECT_TRUE(ce::DeleteObject(made));
        if (c.bits) Release();
    }
    // Without a DC: the screen's format.
    ce::HBITMAP screen = ce::CreateCompatibleBitmap(nullptr, 4, 4);
    ce::BITMAP bm;
    ASSERT_EQ(ce::GetObject(screen, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 16);
    EXPECT_EQ(bm.bmWidthBytes, 8);
    EXPECT_TRUE(ce::DeleteObject(screen));
    EXPECT_EQ(ce::CreateCompatibleBitmap(dc_, 0, 4), nullptr);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ce::CreateCompatibleBitmap(reinterpret_cast<ce::HDC>(0x40), 4, 4), nullptr);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_HANDLE);
}

TEST_F(GdiTest, BrushesPensAndFontsAreSelectedAndDescribed) {
    // A fresh DC holds the white brush, the black pen and the system font.
    EXPECT_EQ(ce::GetCurrentObject(dc_, ce::OBJ_BRUSH), ce::GetStockObject(ce::WHITE_BRUSH));
    EXPECT_EQ(ce::GetCurrentObject(dc_, ce::OBJ_PEN), ce::GetStockObject(ce::BLACK_PEN));
    EXPECT_EQ(ce::GetCurrentObject(dc_, ce::OBJ_FONT), ce::GetStockObject(ce::SYSTEM_FONT));
    EXPECT_EQ(ce::GetCurrentObject(dc_, ce::OBJ_PAL), ce::GetStockObject(ce::DEFAULT_PALETTE));
    // An object type the DC does not know gives null.
    EXPECT_EQ(ce::GetCurrentObject(dc_, 99), nullptr);

    ce::HBRUSH brush = ce::CreateSolidBrush(ce::RGB(1, 2, 3));
    ce::HPEN pen = ce::CreatePen(ce::PS_DASH, 1, ce::RGB(4, 5, 6));
    ce::LOGFONT logical{};
    logical.lfHeight = -12;
    logical.lfWeight = ce::FW_BOLD;
    std::u16string face = u"CeTestFixed";
    // Copies the name without its terminator; the zero-initialised structure supplies it.
    std::copy(face.begin(), face.end(), logical.lfFaceName);
    ce::HFONT font = ce::CreateFontIndirect(&logical);
    ASSERT_NE(brush, nullptr);
    ASSERT_NE(pen, nullptr);
    ASSERT_NE(font, nullptr);

    ce::LOGBRUSH lb{};
    EXPECT_EQ(ce::GetObject(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbColor, ce::RGB(1, 2, 3));
    ce::LOGPEN lp{};
    EXPECT_EQ(ce::GetObject(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, static_cast<ce::UINT>(ce::PS_DASH));
    EXPECT_EQ(lp.lopnColor, ce::RGB(4, 5, 6));
    ce::LOGFONT back{};
    EXPECT_EQ(ce::GetObject(font, 0, nullptr), static_cast<int>(sizeof back));
    // A font is described in full or not at all: a buffer one byte short gets nothing.
    EXPECT_EQ(ce::GetObject(font, sizeof back - 1, &back), 0);
    EXPECT_EQ(ce::GetObject(font, sizeof back, &back), static_cast<int>(sizeof back));
    EXPECT_EQ(back.lfHeight, -12);
    EXPECT_EQ(std::u16string(back.lfFaceName), face);

    // The three kinds obey the same rules as bitmaps: selecting returns the former object, a
    // selected one refuses deletion, and once replaced it can be deleted.
    const ce::HGDIOBJ objects[] = {brush, pen, font};
    for (ce::HGDIOBJ object : objects) {
        ce::HGDIOBJ previous = ce::SelectObject(dc_, object);
        ASSERT_NE(previous, nullptr);
        EXPECT_EQ(ce::SelectObject(dc_, object), object) << "selecting again gives itself";
        EXPECT_FALSE(ce::DeleteObject(object)) << "still selected";
        EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
        EXPECT_EQ(ce::SelectObject(dc_, previous), object);
        EXPECT_TRUE(ce::DeleteObject(object));
        // Selecting the deleted handle has to fail, and the DC goes on holding the previous
        // object.
        EXPECT_EQ(ce::SelectObject(dc_, object), nullptr) << "deleted";
    }

    // Deleting a DC lets go of what it held.
    ce::HBRUSH held = ce::CreateSolidBrush(0);
    ce::HDC other = ce::CreateCompatibleDC(nullptr);
    ce::SelectObject(other, held);
    EXPECT_FALSE(ce::DeleteObject(held));
    EXPECT_TRUE(ce::DeleteDC(other));
    EXPECT_TRUE(ce::DeleteObject(held));
    // Stock objects stay.
    EXPECT_TRUE(ce::DeleteObject(ce::GetStockObject(ce::BLACK_PEN)));
    // The pen reported as deleted can still be selected.
    EXPECT_NE(ce::SelectObject(dc_, ce::GetStockObject(ce::BLACK_PEN)), nullptr);
}

TEST_F(GdiTest, DcAttributesReturnWhatTheyReplace) {
    EXPECT_EQ(ce::SetTextColor(dc_, ce::RGB(1, 1, 1)), ce::RGB(0, 0, 0));
    EXPECT_EQ(ce::GetTextColor(dc_), ce::RGB(1, 1, 1));
    EXPECT_EQ(ce::SetBkMode(dc_, ce::TRANSPARENT), ce::OPAQUE);
    EXPECT_EQ(ce::GetBkMode(dc_), ce::TRANSPARENT);
    // A return of 0 marks failure, as no valid mode has that value, and the mode set before stays
    // in force.
    EXPECT_EQ(ce::SetBkMode(dc_, 7), 0);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ce::GetBkMode(dc_), ce::TRANSPARENT);
    // An unknown handle shows the failure value of each call: CLR_INVALID, 0, false or GDI_ERROR.
    const ce::HDC bad = reinterpret_cast<ce::HDC>(0x40);
    EXPECT_EQ(ce::SetTextColor(bad, 0), ce::CLR_INVALID);
    EXPECT_EQ(ce::SetBkMode(bad, ce::OPAQUE), 0);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ce::SetViewportOrgEx(bad, 0, 0, nullptr));
    EXPECT_EQ(ce::RealizePalette(bad), ce::GDI_ERROR);
}

TEST_F(GdiTest, PaletteIndexColoursFollowTheDcPaletteWhenDrawn) {
    // Version 0x0300 and two entries, red 10 and blue 200, in the byte layout of a LOGPALETTE.
    ce::BYTE block[4 + 2 * 4] = {0x00, 0x03, 2, 0, 10, 0, 0, 0, 0, 0, 200, 0};
    ce::HPALETTE palette = ce::CreatePalette(reinterpret_cast<ce::LOGPALETTE*>(block));
    ASSERT_NE(palette, nullptr);
    Info info = Header(1, -1, 8);
    info.header.biClrUsed = 2;
    info.indices[0] = 0;
    info.indices[1] = 1;
    // Made with the default palette, drawn with this one.
    BYTE* bits = Select(info, ce::DIB_PAL_COLORS);
    ce::HPALETTE previous = ce::SelectPalette(dc_, palette, ce::FALSE);
    // Blue 190 is nearest to entry 1 and red 20 to entry 0. The section was made before this
    // palette was selected, so its table must be resolved at drawing time.
    Fill(RECT{0, 0, 1, 1}, ce::RGB(0, 0, 190));
    EXPECT_EQ(bits[0], 1);
    Fill(RECT{0, 0, 1, 1}, ce::RGB(20, 0, 0));
    EXPECT_EQ(bits[0], 0);

    const ce::PALETTEENTRY swapped[2] = {{0, 0, 200, 0}, {10, 0, 0, 0}};
    // Five entries are requested, but the palette has two, so the count is cut to the two that the
    // array holds.
    EXPECT_EQ(ce::SetPaletteEntries(palette, 0, 5, swapped), 2u);
    // The same red now lands in slot 1, though neither the palette nor the section was selected
    // again after the change.
    Fill(RECT{0, 0, 1, 1}, ce::RGB(20, 0, 0));
    EXPECT_EQ(bits[0], 1);
    // Starting at the palette's end leaves nothing to change, hence 0.
    EXPECT_EQ(ce::SetPaletteEntries(palette, 2, 1, swapped), 0u);
    EXPECT_EQ(ce::SetPaletteEntries(static_cast<ce::HPALETTE>(ce::GetStockObject(ce::DEFAULT_PALETTE)), 0, 1, swapped),
              0u) << "the stock palette does not change";

    // The default palette goes back first, since the test's own cannot be deleted while dc_ holds
    // it.
    ce::SelectPalette(dc_, previous, ce::FALSE);
    Release();
    EXPECT_TRUE(ce::DeleteObject(palette));
}

}  // namespace
