/*
 * Checks rectangle arithmetic, fitting a size into a box, and the drawing of frames and filled
 * rectangles. The arithmetic tests compare results worked out by hand, with inverted, touching and
 * near-INT_MAX inputs among them. The drawing tests paint into a small bitmap whose memory the
 * fixture can read, then turn the pixels into rows of letters and compare whole pictures. They
 * also check that the device context keeps its background colour after each drawing step.
 */
#include "foundation/cam_geometry.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/device_fixture.h"

namespace {

using ce::test::DeviceTest;

// Takes the platform type, so a CamRect passed here also exercises its use as a plain ce::RECT.
std::string Show(const ce::RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// Equal sizes mean the Cam types add no data to the platform structures, which matters because
// their addresses are handed to platform calls such as EqualRect below.
static_assert(sizeof(CamRect) == sizeof(ce::RECT) && sizeof(CamPoint) == sizeof(ce::POINT) &&
              sizeof(CamSize) == sizeof(ce::SIZE));

TEST(CamRectTest, SizesAndCentres) {
    struct Case {
        CamRect r;
        int width, height;
        CamPoint center;
    };
    // The centre is the sum of two opposite sides halved toward zero: (-7 + -2) / 2 gives -4, and
    // the inverted (5 + 2) / 2 gives 3. In the INT_MAX row a plain int sum would overflow, while
    // left plus half the width would give -2 instead of -1 for the second row.
    const Case cases[] = {
        {{0, 0, 10, 10}, 10, 10, {5, 5}},
        {{-3, -3, 0, 0}, 3, 3, {-1, -1}},  // halved toward zero, not down
        {{-7, 1, -2, 4}, 5, 3, {-4, 2}},
        {{5, 5, 2, 2}, -3, -3, {3, 3}},
        {{INT_MAX - 2, INT_MAX - 2, INT_MAX, INT_MAX}, 2, 2, {INT_MAX - 1, INT_MAX - 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.r.Width(), c.width) << Show(c.r);
        EXPECT_EQ(c.r.Height(), c.height) << Show(c.r);
        EXPECT_TRUE(c.r.Center() == c.center) << Show(c.r) << " " << c.r.Center().x << "," << c.r.Center().y;
    }
    // The two points share x, so a comparison that looked at x alone would fail here.
    EXPECT_TRUE(CamPoint(1, 2) != CamPoint(1, 3));
    EXPECT_FALSE(CamPoint(1, 2) != CamPoint(1, 2));
}

TEST(CamRectTest, TheOperationsAreThePlatformOnes) {
    CamRect r(0, 0, 10, 20);
    // Left and top belong to the rectangle, right and bottom do not: with a width of 10, column 9
    // is the last one inside.
    EXPECT_TRUE(r.Contains(CamPoint(0, 0)));
    EXPECT_TRUE(r.Contains(CamPoint(9, 19)));
    EXPECT_FALSE(r.Contains(CamPoint(10, 5)));
    EXPECT_FALSE(r.Contains(CamPoint(5, 20)));

    // The three steps build on each other. Inflate moves every side outward, so the width grows by
    // twice the argument: 10 becomes 14 here, and Deflate by 4 then leaves 6.
    r.Inflate(2, 3);
    EXPECT_TRUE(r == CamRect(-2, -3, 12, 23));
    r.Deflate(4, 1);
    EXPECT_TRUE(r == CamRect(2, -2, 8, 22));
    r.Offset(-2, 2);
    EXPECT_TRUE(r == CamRect(0, 0, 6, 24));

    // Starts non-zero so that a result left unwritten cannot pass for an empty one.
    CamRect out(1, 1, 1, 1);
    EXPECT_TRUE(out.Intersect(CamRect(0, 0, 10, 10), CamRect(5, -5, 20, 5)));
    EXPECT_TRUE(out == CamRect(5, 0, 10, 5));
    // The rectangles share only the edge x = 10, which lies outside the first one, so they have no
    // common pixel.
    EXPECT_FALSE(out.Intersect(CamRect(0, 0, 10, 10), CamRect(10, 0, 20, 10)));
    EXPECT_TRUE(out == CamRect(0, 0, 0, 0)) << "empty intersections are all zero";
    // The union is the bounding box, so it also takes in the gap between the two rectangles.
    EXPECT_TRUE(out.Union(CamRect(0, 0, 1, 1), CamRect(4, 4, 5, 6)));
    EXPECT_TRUE(out == CamRect(0, 0, 5, 6));
    // The part removed spans the full width, so what remains, rows 4 to 9, is still one rectangle.
    EXPECT_TRUE(out.Subtract(CamRect(0, 0, 10, 10), CamRect(0, 0, 10, 4)));
    EXPECT_TRUE(out == CamRect(0, 4, 10, 10));
    EXPECT_TRUE(out.Subtract(CamRect(0, 0, 10, 10), CamRect(2, 2, 4, 4)));
    EXPECT_TRUE(out == CamRect(0, 0, 10, 10)) << "a hole is no rectangle";

    // The coordinates compared one by one; a CamRect goes to platform calls as it is.
    const CamRect base(1, 2, 3, 4);
    // Each entry changes one coordinate, so a comparison that skipped a side would miss exactly
    // one of them.
    const CamRect changed[] = {{0, 2, 3, 4}, {1, 0, 3, 4}, {1, 2, 0, 4}, {1, 2, 3, 0}};
    for (const CamRect& c : changed) EXPECT_TRUE(base != c) << Show(c);
    CamRect copy(9, 9, 9, 9);
    copy.CopyFrom(base);
    EXPECT_FALSE(copy != base);
    EXPECT_TRUE(ce::EqualRect(&copy, &base));
    copy.Set(5, 6, 7, 8);
    EXPECT_EQ(copy.left + copy.top + copy.right + copy.bottom, 26);
    copy.SetEmpty();
    EXPECT_TRUE(ce::IsRectEmpty(&copy));
    // The OR is zero only when all four sides are zero. IsRectEmpty is weaker: it also accepts
    // (5,5,5,5).
    EXPECT_EQ(copy.left | copy.top | copy.right | copy.bottom, 0);
}

TEST(CamFitSizeTest, KeepsTheAspectInsideTheBox) {
    struct Case {
        int boxW, boxH, srcW, srcH;
        bool force;
        int cx, cy;
    };
    // The tighter side takes the box length and the other follows by integer division: 640x480
    // into 320 gives 320 * 480 / 640 = 240. A source that already fits is enlarged only when
    // forced. For 1000x1 the division gives 0, which is raised to 1.
    const Case cases[] = {
        {320, 320, 640, 480, false, 320, 240},
        {320, 320, 640, 480, true, 320, 240},
        {320, 320, 480, 640, false, 240, 320},
        {320, 320, 100, 50, false, 100, 50},  // fits: kept
        {320, 320, 100, 50, true, 320, 160},  // forced: scaled up
        {320, 320, 320, 320, false, 320, 320},
        {50, 50, 100, 100, false, 50, 50},
        {10, 10, 10, 37, false, 2, 10},       // 2.7 is cut, not rounded
        {2, 2, 3, 2, false, 2, 1},
        {100, 100, 1000, 1, false, 100, 1},   // at least 1
        {100, 100, 1, 1000, false, 1, 100},
        // Products beyond 32 bits.
        {65536, 65536, 131072, 65536, false, 65536, 32768},
        {65536, 65536, 65536, 131072, false, 32768, 65536},
        {100000, 100000, 200000, 150000, true, 100000, 75000},
        // A zero source gives nothing.
        {320, 320, 0, 480, false, 0, 0},
        {320, 320, 640, 0, true, 0, 0},
        {320, 320, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The -9 start values show that a zero source writes 0,0 rather than leaving the size
        // alone.
        CamSize size(-9, -9);
        CamFitSize(c.boxW, c.boxH, c.srcW, c.srcH, size, c.force);
        EXPECT_EQ(size.cx, c.cx) << c.srcW << "x" << c.srcH << " into " << c.boxW << "x" << c.boxH;
        EXPECT_EQ(size.cy, c.cy) << c.srcW << "x" << c.srcH << " into " << c.boxW << "x" << c.boxH;
    }
}

// ---- drawing

constexpr ce::COLORREF kFirst = ce::RGB(255, 0, 0);
constexpr ce::COLORREF kSecond = ce::RGB(0, 0, 255);
// Differs from both drawing colours and from black, so a pixel painted with it would show as '?'
// in Picture.
constexpr ce::COLORREF kPaper = ce::RGB(9, 9, 9);

// A 10 x 10 top-down 24-bit section selected into a memory DC.
class CamDrawTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ce::BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(ce::BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 10;
        // A negative height puts the top row first in memory, so row y starts at y * 32 without
        // flipping.
        info.bmiHeader.biHeight = -10;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        dc_ = ce::CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap_ = ce::CreateDIBSection(dc_, &info, ce::DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bitmap_, nullptr);
        bits_ = static_cast<ce::BYTE*>(bits);
        // The previous bitmap is kept because it must be selected back before this one can be
        // deleted.
        old_ = ce::SelectObject(dc_, bitmap_);
        ce::SetBkColor(dc_, kPaper);
    }
    void TearDown() override {
        ce::SelectObject(dc_, old_);
        EXPECT_TRUE(ce::DeleteObject(bitmap_));
        EXPECT_TRUE(ce::DeleteDC(dc_));
        DeviceTest::TearDown();
    }

    // One letter a pixel: A first colour, B second, '.' untouched, '?' anything else.
    std::vector<std::string> Picture() const {
        std::vector<std::string> rows;
        for (int y = 0; y < 10; ++y) {
            std::string row;
            for (int x = 0; x < 10; ++x) {
                const ce::BYTE* p = bits_ + y * 32 + x * 3;  // rows of 30 bytes padded to 32
                // A 24-bit section stores blue, green, red, hence the reversed indices.
                const ce::COLORREF c = ce::RGB(p[2], p[1], p[0]);
                row += c == kFirst ? 'A' : c == kSecond ? 'B' : c == 0 ? '.' : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }

    ce::HDC dc_ = nullptr;
    ce::HBITMAP bitmap_ = nullptr;
    ce::HGDIOBJ old_ = nullptr;
    ce::BYTE* bits_ = nullptr;
};

TEST_F(CamDrawTest, FramesAreTwoColouredStripsInsideTheRectangle) {
    struct Case {
        CamRect rect;
        std::vector<std::string> picture;
    };
    // The second colour wins both shared corners: the first colour's top and left strips stop one
    // pixel short. In the 4 x 3 rectangle the top row is therefore AAAB, and in a 1 x 1 rectangle
    // those strips have length 0.
    const Case cases[] = {
        {{0, 0, 10, 10},
         {"AAAAAAAAAB", "A........B", "A........B", "A........B", "A........B", "A........B", "A........B",
          "A........B", "A........B", "BBBBBBBBBB"}},
        {{2, 3, 6, 6},
         {"..........", "..........", "..........", "..AAAB....", "..A..B....", "..BBBB....", "..........",
          "..........", "..........", ".........."}},
        // Partly off the bitmap: only what lies on it is drawn.
        {{-2, 7, 4, 12},
         {"..........", "..........", "..........", "..........", "..........", "..........", "..........",
          "AAAB......", "...B......", "...B......"}},
        // A 1 x 1 rectangle gets only its second-colour strips.
        {{8, 1, 9, 2},
         {"..........", "........B.", "..........", "..........", "..........", "..........", "..........",
          "..........", "..........", ".........."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.rect));
        // Clears all ten 32-byte rows, so nothing drawn by the previous case can show through.
        std::fill(bits_, bits_ + 320, ce::BYTE{0});
        CamDraw3dFrame(dc_, c.rect, kFirst, kSecond);
        EXPECT_EQ(Picture(), c.picture);
        EXPECT_EQ(ce::GetBkColor(dc_), kPaper) << "the background colour is restored";
    }
}

TEST_F(CamDrawTest, FillsTakeNegativeSidesAndKeepTheBackground) {
    // The three fills do not overlap, so one picture can check them all. A side of -3 from x = 8
    // covers the columns to its left.
    CamFillRect(dc_, CamRect(1, 1, 3, 2), kFirst);
    CamFillRectXY(dc_, 8, 9, -3, -2, kSecond);  // columns 5..7, rows 7..8
    CamFillRectXY(dc_, 0, 9, 2, 5, kFirst);     // clipped at the bottom
    const std::vector<std::string> expected = {"..........", ".AA.......", "..........", "..........",
                                               "..........", "..........", "..........", ".....BBB..",
                                               ".....BBB..", "AA........"};
    EXPECT_EQ(Picture(), expected);
    EXPECT_EQ(ce::GetBkColor(dc_), kPaper);
}

}  // namespace
