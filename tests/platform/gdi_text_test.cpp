// Text: layout on the fixed-advance face (exact), and the DejaVu faces through FreeType.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "platform/gdi/gdi_service.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "tests/platform/gdi_fixture.h"

namespace {

using ce::RECT;
using ce::UINT;
using ce::WORD;
using ce::test::Surface;
using Rows = std::vector<std::string>;

// kBack is what RGB(255, 0, 0) becomes in these 16-bit pixels, with the red bits on top. The
// expected pictures below are written with the letters of kLegend, so 'o' means a red pixel
// whether it came from the background or from the text colour.
constexpr WORD kInk = 0x0000, kPaper = 0xFFFF, kBack = 0xF800;
const std::map<WORD, char> kLegend = {{kInk, '#'}, {kPaper, '.'}, {kBack, 'o'}};

// The zeroed structure supplies the terminator after the copied name, so a name must be shorter
// than lfFaceName; the longest one used here has 25 characters. A width of 0 leaves the advance to
// the face.
ce::LOGFONT Logical(const char16_t* face, ce::LONG height, ce::LONG width = 0, ce::LONG weight = ce::FW_NORMAL) {
    ce::LOGFONT font{};
    font.lfHeight = height;
    font.lfWidth = width;
    font.lfWeight = weight;
    std::u16string name = face;
    std::copy(name.begin(), name.end(), font.lfFaceName);
    return font;
}

std::string Show(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

class TextTest : public ce::test::FontDrawingTest {
protected:
    // A white surface with the fixed face: cells 4 high (baseline at 3), characters 2 wide.
    Surface& Page(ce::LONG width, ce::LONG height) {
        // The font goes in through Use before anything is measured or drawn. Transparent mode
        // keeps the gaps between strokes white; a test that wants filled cells has to switch to
        // OPAQUE after calling this.
        Surface& s = Make(width, height, kPaper);
        Use(s.dc, Font(Logical(u"CeTestFixed", -4, 2)));
        ce::SetBkMode(s.dc, ce::TRANSPARENT);
        return s;
    }
};

// Checks the arithmetic behind the pictures in the other tests. The figures fit an ascent of three
// quarters of the cell (7.5 gives 8, 12 gives 9) and, without a width, an advance of half the cell
// that does not drop below 1.
TEST_F(TextTest, TheFixedFaceHasExactMetricsAndExtents) {
    struct Case {
        ce::LONG height, width;
        ce::LONG cell, ascent, advance;
    };
    // The sign of the height makes no difference on this face because it has no internal leading:
    // -10 gives a cell of 10 and 12 gives a cell of 12. Height 0 falls back to a cell of 16.
    const Case cases[] = {{-10, 6, 10, 8, 6}, {-10, 0, 10, 8, 5}, {12, 3, 12, 9, 3}, {0, 0, 16, 12, 8}, {-1, 0, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + "/" + std::to_string(c.width));
        Surface& s = Make(1, 1);
        // The name is in lower case on purpose: faces are matched without regard to case.
        Use(s.dc, Font(Logical(u"cetestfixed", c.height, c.width)));
        ce::TEXTMETRIC tm{};
        ASSERT_TRUE(ce::GetTextMetrics(s.dc, &tm));
        EXPECT_EQ(tm.tmHeight, c.cell);
        EXPECT_EQ(tm.tmAscent, c.ascent);
        EXPECT_EQ(tm.tmDescent, c.cell - c.ascent);
        EXPECT_EQ(tm.tmInternalLeading, 0);
        EXPECT_EQ(tm.tmAveCharWidth, c.advance);
        ce::SIZE size{};
        ASSERT_TRUE(ce::GetTextExtentPoint32(s.dc, u"ab c", 4, &size));
        EXPECT_EQ(size.cx, 4 * c.advance);
        EXPECT_EQ(size.cy, c.cell);
        // A surrogate pair is one character.
        ASSERT_TRUE(ce::GetTextExtentPoint(s.dc, u"\U0001F600x", 3, &size));
        // The count of 3 is in UTF-16 units, two for the pair and one for the x, yet two advances
        // are measured.
        EXPECT_EQ(size.cx, 2 * c.advance);
    }

    Surface& s = Page(1, 1);
    int fit = -1;
    int extents[5] = {};
    ce::SIZE size{};
    // With a limit of 7, three characters take 6 and a fourth would reach 8, so fit is 3. The
    // running extents are still filled in for all five characters, past the limit too.
    ASSERT_TRUE(ce::GetTextExtentExPoint(s.dc, u"abcde", 5, 7, &fit, extents, &size));
    EXPECT_EQ(fit, 3);
    EXPECT_EQ(std::vector<int>(extents, extents + 5), (std::vector<int>{2, 4, 6, 8, 10}));
    // Empty text is a valid request: it has no width but keeps the height of a line. A null
    // pointer with a count, or a negative count, is refused instead.
    ASSERT_TRUE(ce::GetTextExtentPoint32(s.dc, u"", 0, &size));
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 4);
    EXPECT_FALSE(ce::GetTextExtentPoint32(s.dc, nullptr, 2, &size));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(ce::GetTextExtentPoint32(s.dc, u"a", -1, &size));
}

TEST_F(TextTest, CalcRectMeasuresLinesAsTheyWouldBeDrawn) {
    struct Case {
        const char16_t* text;
        ce::LONG width;
        UINT format;
        RECT rect;
        int height;
    };
    constexpr UINT kCalc = ce::DT_CALCRECT;
    const Case cases[] = {
        {u"abc", 100, ce::DT_SINGLELINE, {0, 0, 6, 4}, 4},
        {u"abc", 2, ce::DT_SINGLELINE, {0, 0, 6, 4}, 4},  // grows past the box
        {u"ab cd ef", 10, ce::DT_WORDBREAK, {0, 0, 10, 8}, 8},
        {u"ab cd ef", 9, ce::DT_WORDBREAK, {0, 0, 4, 12}, 12},
        {u"ab   cd", 6, ce::DT_WORDBREAK, {0, 0, 4, 8}, 8},        // the spaces at the break go
        {u"abcdefgh ij", 6, ce::DT_WORDBREAK, {0, 0, 16, 8}, 8},   // a long word keeps its line
        {u"  ab", 100, ce::DT_WORDBREAK, {0, 0, 8, 4}, 4},         // leading spaces stay
        {u"ab\ncd\r\nef\rg", 100, 0, {0, 0, 4, 16}, 16},
        {u"ab\r\ncd", 100, ce::DT_SINGLELINE, {0, 0, 8, 4}, 4},
        {u"a&bc", 100, ce::DT_SINGLELINE, {0, 0, 6, 4}, 4},
        {u"a&&b", 100, ce::DT_SINGLELINE, {0, 0, 6, 4}, 4},
        {u"a&bc", 100, ce::DT_SINGLELINE | ce::DT_NOPREFIX, {0, 0, 8, 4}, 4},
        {u"abcdefgh", 10, ce::DT_SINGLELINE | ce::DT_END_ELLIPSIS, {0, 0, 10, 4}, 4},
        {u"abcdefgh", 11, ce::DT_SINGLELINE | ce::DT_WORD_ELLIPSIS, {0, 0, 10, 4}, 4},
        {u"abcd", 8, ce::DT_SINGLELINE | ce::DT_WORD_ELLIPSIS, {0, 0, 8, 4}, 4},  // fits: no dots
    };
    Surface& s = Page(1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(ce::WideToUtf8(c.text) + " in " + std::to_string(c.width));
        // The bottom of 50 matches no expected result, so a call that failed to write the measured
        // height back would show up.
        RECT r{0, 0, c.width, 50};
        EXPECT_EQ(ce::DrawText(s.dc, c.text, -1, &r, c.format | kCalc), c.height);
        EXPECT_TRUE(ce::EqualRect(&r, &c.rect)) << Show(r);
    }
    // Moved rectangles keep their corner; a count cuts the text.
    RECT r{5, 7, 20, 9};
    // Two characters measure 4 by 4, so the right edge becomes 5 + 4 = 9 and the bottom 7 + 4 =
    // 11, whatever the box was before.
    EXPECT_EQ(ce::DrawText(s.dc, u"abcdef", 2, &r, ce::DT_SINGLELINE | kCalc), 4);
    const RECT measured{5, 7, 9, 11};
    EXPECT_TRUE(ce::EqualRect(&r, &measured)) << Show(r);
    EXPECT_EQ(ce::DrawText(s.dc, u"", -1, &r, kCalc), 0);
    EXPECT_FALSE(ce::DrawText(s.dc, nullptr, 3, &r, kCalc));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ce::DrawText(reinterpret_cast<ce::HDC>(0x40), u"a", 1, &r, 0), 0);
}

TEST_F(TextTest, DrawTextPlacesLinesInTheRectangle) {
    struct Case {
        const char* what;
        const char16_t* text;
        RECT rect;
        UINT format;
        int result;
        Rows picture;
    };
    constexpr UINT kOne = ce::DT_SINGLELINE;
    // A letter inks the left column of its 2-wide cell for three rows, a dot inks just the
    // baseline row, and a space nothing. The result is the distance from the top of the rectangle
    // to the bottom of the text: centring 4 rows in 6 starts at row 1 and gives 5. Lines cut off
    // by the rectangle still count, so "word break" reports three lines, 12, in a box 6 high.
    const Case cases[] = {
        {"centred", u"ab", {0, 0, 10, 6}, kOne | ce::DT_CENTER | ce::DT_VCENTER, 5,
         {"..........", "...#.#....", "...#.#....", "...#.#....", "..........", ".........."}},
        {"right bottom", u"a", {0, 0, 10, 6}, kOne | ce::DT_RIGHT | ce::DT_BOTTOM, 6,
         {"..........", "..........", "........#.", "........#.", "........#.", ".........."}},
        {"word break", u"ab cd e", {1, 0, 7, 6}, ce::DT_WORDBREAK, 12,
         {".#.#......", ".#.#......", ".#.#......", "..........", ".#.#......", ".#.#......"}},
        {"centred lines", u"abc d", {0, 0, 8, 6}, ce::DT_WORDBREAK | ce::DT_CENTER, 8,
         {".#.#.#....", ".#.#.#....", ".#.#.#....", "..........", "...#......", "...#......"}},
        {"end ellipsis", u"abcdefgh", {0, 0, 10, 4}, kOne | ce::DT_END_ELLIPSIS, 4,
         {"#.#.......", "#.#.......", "#.#.#.#.#.", ".........."}},
        {"clipped", u"abcdefgh", {0, 0, 5, 4}, kOne, 4,
         {"#.#.#.....", "#.#.#.....", "#.#.#.....", ".........."}},
        {"not clipped", u"abcdefgh", {0, 0, 5, 4}, kOne | ce::DT_NOCLIP, 4,
         {"#.#.#.#.#.", "#.#.#.#.#.", "#.#.#.#.#.", ".........."}},
        {"prefix", u"a&bc", {0, 0, 10, 4}, kOne, 4,
         {"#.#.#.....", "#.#.#.....", "#.#.#.....", "..##......"}},
        {"no prefix", u"a&b", {0, 0, 10, 4}, kOne | ce::DT_NOPREFIX, 4,
         {"#.#.#.....", "#.#.#.....", "#.#.#.....", ".........."}},
        {"dots and spaces", u" . .", {0, 0, 10, 4}, kOne, 4,
         {"..........", "..........", "..#...#...", ".........."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Surface& s = Page(10, static_cast<ce::LONG>(c.picture.size()));
        // The call gets a copy because it takes a writable rectangle; the copy is then compared
        // with the original.
        RECT r = c.rect;
        EXPECT_EQ(ce::DrawText(s.dc, c.text, -1, &r, c.format), c.result);
        EXPECT_TRUE(ce::EqualRect(&r, &c.rect)) << "only DT_CALCRECT changes the rectangle";
        EXPECT_EQ(Picture(s, kLegend), c.picture) << Lines(Picture(s, kLegend));
    }
}

// The origin moves everything right and down by one, which leaves row 0 and column 0 white. Opaque
// mode fills whole cells, including the space and the row under the baseline: three characters
// cover columns 1 to 6.
TEST_F(TextTest, BackgroundModeColourAndViewportApplyToText) {
    Surface& s = Page(8, 5);
    ce::SetBkMode(s.dc, ce::OPAQUE);
    ce::SetBkColor(s.dc, ce::RGB(255, 0, 0));
    ce::SetViewportOrgEx(s.dc, 1, 1, nullptr);
    RECT r{0, 0, 7, 4};
    ASSERT_EQ(ce::DrawText(s.dc, u"a b", -1, &r, ce::DT_SINGLELINE), 4);
    EXPECT_EQ(Picture(s, kLegend), (Rows{"........", ".#ooo#o.", ".#ooo#o.", ".#ooo#o.", ".oooooo."}));

    Surface& t = Page(3, 4);
    ce::SetTextColor(t.dc, ce::RGB(255, 0, 0));
    RECT one{0, 0, 3, 4};
    ASSERT_EQ(ce::DrawText(t.dc, u"a", 1, &one, 0), 4);
    EXPECT_EQ(Picture(t, kLegend), (Rows{"o..", "o..", "o..", "..."}));
}

TEST_F(TextTest, ExtTextOutClipsFillsAndTakesAdvances) {
    struct Case {
        const char* what;
        ce::UINT options;
        int bkMode;
        bool advances;
        Rows picture;
    };
    // The same rectangle goes to each case, but it clips with ETO_CLIPPED and is filled with
    // ETO_OPAQUE; without those flags it has no effect. ETO_OPAQUE fills even in transparent mode,
    // while opaque mode colours the cells of the text and not the rectangle.
    const Case cases[] = {
        {"plain", 0, ce::TRANSPARENT, false, {"........", ".#.#.#..", ".#.#.#..", ".#.#.#..", "........"}},
        {"clipped", ce::ETO_CLIPPED, ce::TRANSPARENT, false,
         {"........", ".#.#....", ".#.#....", "........", "........"}},
        {"opaque rectangle", ce::ETO_OPAQUE | ce::ETO_CLIPPED, ce::TRANSPARENT, false,
         {"........", ".#o#o...", ".#o#o...", "........", "........"}},
        {"opaque mode", ce::ETO_IGNORELANGUAGE, ce::OPAQUE, false,
         {"........", ".#o#o#o.", ".#o#o#o.", ".#o#o#o.", ".oooooo."}},
        {"advances", 0, ce::TRANSPARENT, true, {"........", ".#..##..", ".#..##..", ".#..##..", "........"}},
    };
    // Each entry is the step from one character to the next, in place of the face's advance of 2:
    // starting at x = 1, the letters land at 1, 4 and 5.
    const int dx[3] = {3, 1, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Surface& s = Page(8, 5);
        ce::SetBkMode(s.dc, c.bkMode);
        ce::SetBkColor(s.dc, ce::RGB(255, 0, 0));
        const RECT clip{1, 1, 5, 3};  // given inverted: it is normalised
        const RECT given{clip.right, clip.bottom, clip.left, clip.top};
        ASSERT_TRUE(ce::ExtTextOut(s.dc, 1, 1, c.options, &given, u"abc", 3, c.advances ? dx : nullptr));
        EXPECT_EQ(Picture(s, kLegend), c.picture) << Lines(Picture(s, kLegend));
    }
}

// ---- the DejaVu faces

class FaceTest : public TextTest {
protected:
    // Draws text black on white and returns the colours it left.
    std::set<WORD> Inked(const ce::LOGFONT& logical, const char16_t* text, Surface*& out) {
        Surface& s = Make(120, 40, kPaper);
        Use(s.dc, Font(logical));
        ce::SetBkMode(s.dc, ce::TRANSPARENT);
        RECT r{0, 0, 120, 40};
        EXPECT_GT(ce::DrawText(s.dc, text, -1, &r, ce::DT_SINGLELINE | ce::DT_NOPREFIX), 0);
        // Counting distinct colours tells smoothed from unsmoothed text: hard edges leave just ink
        // and paper, while antialiased edges add shades in between.
        std::set<WORD> colours;
        for (ce::LONG y = 0; y < s.height; ++y) {
            for (ce::LONG x = 0; x < s.width; ++x) colours.insert(s.At(x, y));
        }
        // Handing the surface back lets the caller measure with the same font still selected in
        // its DC.
        out = &s;
        return colours;
    }
};

// A name that no face carries must still give a usable font, hence "No Such Face". The negative
// height asks for an em of 20, so the cell is somewhat taller and the surplus is reported as
// internal leading.
TEST_F(FaceTest, TheProgramsFacesDrawWithDejaVu) {
    const char16_t* faces[] = {u"HelveticaNeue LT 55 Roman", u"HelveticaNeue LT 35 Thin", u"System", u"Tahoma",
                               u"Courier New", u"No Such Face"};
    for (const char16_t* face : faces) {
        SCOPED_TRACE(ce::WideToUtf8(face));
        Surface* s = nullptr;
        const std::set<WORD> colours = Inked(Logical(face, -20), u"Camera 12", s);
        EXPECT_TRUE(colours.count(kInk)) << "solid ink";
        EXPECT_GT(colours.size(), 2u) << "smoothed edges";
        ce::TEXTMETRIC tm{};
        ASSERT_TRUE(ce::GetTextMetrics(s->dc, &tm));
        EXPECT_GE(tm.tmHeight, 20);
        EXPECT_LE(tm.tmHeight, 26);
        EXPECT_GT(tm.tmAscent, tm.tmDescent);
        EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 20) << "the em is the asked height";
        ce::SIZE size{};
        ASSERT_TRUE(ce::GetTextExtentPoint32(s->dc, u"Camera 12", 9, &size));
        EXPECT_GT(size.cx, 60);
        EXPECT_LT(size.cx, 120);
        EXPECT_EQ(size.cy, tm.tmHeight);
    }
}

// Bold is compared through the measured width of the same text, since its exact advances depend on
// the font. Turning antialiasing off must leave exactly two colours.
TEST_F(FaceTest, WeightQualityAndSizeChangeTheFace) {
    Surface* regular = nullptr;
    Surface* bold = nullptr;
    Inked(Logical(u"Tahoma", -16), u"W", regular);
    Inked(Logical(u"Tahoma", -16, 0, ce::FW_BOLD), u"W", bold);
    ce::SIZE thin{}, thick{};
    ce::GetTextExtentPoint32(regular->dc, u"Wide text", 9, &thin);
    ce::GetTextExtentPoint32(bold->dc, u"Wide text", 9, &thick);
    EXPECT_GT(thick.cx, thin.cx);

    ce::LOGFONT sharp = Logical(u"Tahoma", -16);
    sharp.lfQuality = ce::NONANTIALIASED_QUALITY;
    Surface* s = nullptr;
    EXPECT_EQ(Inked(sharp, u"Sharp", s), (std::set<WORD>{kInk, kPaper}));

    // A positive height is the cell's; a width is the average character's.
    Surface& cell = Make(1, 1);
    Use(cell.dc, Font(Logical(u"Tahoma", 24, 10)));
    ce::TEXTMETRIC tm{};
    ASSERT_TRUE(ce::GetTextMetrics(cell.dc, &tm));
    EXPECT_NEAR(tm.tmHeight, 24, 1);
    EXPECT_EQ(tm.tmAveCharWidth, 10);

    // The default font of a fresh DC.
    Surface& plain = Make(1, 1);
    ASSERT_TRUE(ce::GetTextMetrics(plain.dc, &tm));
    EXPECT_GT(tm.tmHeight, 10);
}

TEST_F(FaceTest, AMissingFontFolderFailsFontCreation) {
    // Pointing the service at a folder that does not exist makes the lookup fail when the font is
    // created, so the caller gets null and an error at once.
    device().gdi().SetFontFolder(folder() / "no-fonts");
    ce::LOGFONT logical = Logical(u"Tahoma", -13);
    ce::SetLastError(0);
    EXPECT_EQ(ce::CreateFontIndirect(&logical), nullptr);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ce::CreateFontIndirect(nullptr), nullptr);
    // The built-in face needs no file; the stock font fails where it is drawn.
    Surface& s = Page(4, 4);
    RECT r{0, 0, 4, 4};
    EXPECT_EQ(ce::DrawText(s.dc, u"a", 1, &r, 0), 4);
    // No font is selected here, so the DC still has its stock font, which needs a font file.
    // DrawText then returns 0 and passes on the same error.
    Surface& plain = Make(4, 4);
    ce::SetLastError(0);
    EXPECT_EQ(ce::DrawText(plain.dc, u"a", 1, &r, 0), 0);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_FILE_NOT_FOUND);
}

}  // namespace
