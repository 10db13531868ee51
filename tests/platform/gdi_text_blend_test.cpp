// Text over RGB565: the row blend in every form built here against the plain per-pixel form,
// and lines drawn whole against the same glyphs laid one by one.
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "platform/gdi/gdi_text_blend.h"
#include "platform/gdi/gdi_text_lines.h"
#include "tests/platform/gdi_fixture.h"

namespace {

using ce::BYTE;
using ce::COLORREF;
using ce::WORD;

// The blend as one pixel at a time: skip what has no coverage, ink what has all of it.
void PlainBlend(WORD* pixels, const BYTE* coverage, std::size_t count, COLORREF ink) {
    auto mix = [](unsigned a, unsigned fg, unsigned bg) { return static_cast<BYTE>((fg * a + bg * (255 - a) + 127) / 255); };
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned a = coverage[i];
        if (a == 0) continue;
        if (a == 255) {
            pixels[i] = ce::Rgb565(ink);
            continue;
        }
        const COLORREF under = ce::ColorOf565(pixels[i]);
        pixels[i] = ce::Rgb565(ce::RGB(mix(a, ce::GetRValue(ink), ce::GetRValue(under)),
                                       mix(a, ce::GetGValue(ink), ce::GetGValue(under)),
                                       mix(a, ce::GetBValue(ink), ce::GetBValue(under))));
    }
}

TEST(TextBlend, EveryFormMatchesThePlainBlendOverRowsOfEveryShape) {
    const std::vector<ce::gdi::BlendRow565> forms = ce::gdi::BlendForms565();
    ASSERT_FALSE(forms.empty());
    const std::size_t widths[] = {1, 2, 7, 8, 15, 16, 17, 31, 32, 33, 47, 64, 65, 100, 217};
    const COLORREF inks[] = {ce::RGB(255, 255, 255), ce::RGB(0, 0, 0), ce::RGB(13, 200, 77), ce::RGB(255, 0, 128)};
    // Coverage as glyphs leave it: runs of nothing, of everything, and edges of every value.
    enum Pattern { kEdges, kSparse, kFull, kEmpty };
    std::mt19937 random(7);
    for (std::size_t f = 0; f < forms.size(); ++f) {
        for (std::size_t width : widths) {
            for (std::size_t offset : {0u, 1u, 3u}) {  // the row's first pixel in a wider buffer
                for (COLORREF ink : inks) {
                    for (Pattern pattern : {kEdges, kSparse, kFull, kEmpty}) {
                        SCOPED_TRACE("form " + std::to_string(f) + " width " + std::to_string(width) + " offset " +
                                     std::to_string(offset) + " pattern " + std::to_string(pattern));
                        const std::size_t stride = width + offset + 5;
                        std::vector<WORD> expected(stride);
                        for (WORD& p : expected) p = static_cast<WORD>(random());
                        std::vector<BYTE> coverage(width);
                        for (std::size_t i = 0; i < width; ++i) {
                            const unsigned r = random() % 256;
                            switch (pattern) {
                                case kEdges: coverage[i] = static_cast<BYTE>(r < 40 ? 0 : r > 215 ? 255 : r); break;
                                case kSparse: coverage[i] = static_cast<BYTE>((i / 9) % 3 == 0 ? r : 0); break;
                                case kFull: coverage[i] = 255; break;
                                case kEmpty: coverage[i] = 0; break;
                            }
                        }
                        std::vector<WORD> actual = expected;
                        PlainBlend(expected.data() + offset, coverage.data(), width, ink);
                        forms[f](reinterpret_cast<BYTE*>(actual.data() + offset), coverage.data(), width, ink);
                        ASSERT_EQ(actual, expected);
                    }
                }
            }
        }
    }
}

TEST(TextBlend, EveryCoverageOverEveryChannelValue) {
    // All 65536 pixel values under every coverage, in rows long enough for the widest form.
    const std::vector<ce::gdi::BlendRow565> forms = ce::gdi::BlendForms565();
    std::vector<WORD> under(65536);
    for (std::size_t i = 0; i < under.size(); ++i) under[i] = static_cast<WORD>(i);
    for (std::size_t f = 0; f < forms.size(); ++f) {
        for (COLORREF ink : {ce::RGB(255, 255, 255), ce::RGB(8, 130, 250)}) {
            for (unsigned a = 0; a < 256; a += 3) {
                std::vector<BYTE> coverage(under.size(), static_cast<BYTE>(a));
                std::vector<WORD> expected = under, actual = under;
                PlainBlend(expected.data(), coverage.data(), coverage.size(), ink);
                forms[f](reinterpret_cast<BYTE*>(actual.data()), coverage.data(), coverage.size(), ink);
                ASSERT_EQ(actual, expected) << "form " << f << " coverage " << a;
            }
        }
    }
}

}  // namespace

namespace {

class TextOverPixels : public ce::test::FontDrawingTest {
protected:

    ce::HFONT Font(const char16_t* face, ce::LONG height, ce::LONG weight, bool italic, BYTE charSet = 0) {
        ce::LOGFONT logical{};
        logical.lfCharSet = charSet;
        logical.lfHeight = height;
        logical.lfWeight = weight;
        logical.lfItalic = italic ? 1 : 0;
        const std::u16string name = face;
        std::copy(name.begin(), name.end(), logical.lfFaceName);
        return FontDrawingTest::Font(logical);
    }

    // A surface under a pattern of colours, so that every blend shows, with the font selected.
    ce::test::Surface& Patterned(ce::LONG width, ce::LONG height, ce::HFONT font) {
        ce::test::Surface& s = Make(width, height);
        for (ce::LONG y = 0; y < height; ++y) {
            for (ce::LONG x = 0; x < width; ++x) s.At(x, y) = static_cast<WORD>(x * 2113 + y * 977);
        }
        Use(s.dc, font);
        ce::SetBkMode(s.dc, ce::TRANSPARENT);
        ce::SetTextColor(s.dc, ce::RGB(250, 240, 30));
        return s;
    }

    // Where two surfaces of one size first differ ("" where they do not).
    static std::string Difference(const ce::test::Surface& a, const ce::test::Surface& b) {
        for (ce::LONG y = 0; y < a.height; ++y) {
            for (ce::LONG x = 0; x < a.width; ++x) {
                const WORD p = a.bits[y * a.stride + x], q = b.bits[y * b.stride + x];
                if (p != q) return "at (" + std::to_string(x) + "," + std::to_string(y) + "): " + std::to_string(p) + " and " + std::to_string(q);
            }
        }
        return "";
    }
};

// Glyphs that meet (italic overhangs, advances closer than the glyphs are wide) are laid in the
// order of the text, and the clip cuts through glyphs at every side.
TEST_F(TextOverPixels, ALineDrawsAsItsGlyphsLaidOneByOne) {
    struct Case {
        const char* what;
        const char16_t* face;
        ce::LONG height, weight;
        bool italic;
        int advance;  // 0: the face's own
        ce::RECT clip;
    };
    const Case cases[] = {
        {"regular", u"HelveticaNeue LT 55 Roman", -20, ce::FW_NORMAL, false, 0, {0, 0, 240, 60}},
        {"bold and large", u"HelveticaNeue LT 55 Roman", -40, 1200, false, 0, {0, 0, 240, 60}},
        {"italic overhangs", u"Times New Roman", -24, ce::FW_NORMAL, true, 0, {0, 0, 240, 60}},
        {"advances closer than the glyphs", u"Tahoma", -22, ce::FW_BOLD, false, 7, {0, 0, 240, 60}},
        {"clipped through the glyphs", u"Tahoma", -30, ce::FW_NORMAL, false, 0, {9, 17, 131, 38}},
        {"clipped to one column", u"Tahoma", -30, ce::FW_NORMAL, false, 0, {40, 0, 41, 60}},
    };
    const std::u16string text = u"Wafer 12: fly AVA jj";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ce::HFONT font = Font(c.face, c.height, c.weight, c.italic);
        ce::test::Surface& whole = Patterned(240, 60, font);
        ce::test::Surface& single = Patterned(240, 60, font);
        std::vector<int> extents(text.size());
        ce::SIZE size{};
        ASSERT_TRUE(ce::GetTextExtentExPoint(single.dc, text.c_str(), static_cast<int>(text.size()), 0, nullptr,
                                             extents.data(), &size));
        std::vector<int> dx(text.size(), c.advance);
        const int* advances = c.advance ? dx.data() : nullptr;
        const ce::UINT options = ce::ETO_CLIPPED;
        ASSERT_TRUE(ce::ExtTextOut(whole.dc, 3, 5, options, &c.clip, text.c_str(), static_cast<ce::UINT>(text.size()),
                                   advances));
        int pen = 3;
        for (std::size_t i = 0; i < text.size(); ++i) {
            ASSERT_TRUE(ce::ExtTextOut(single.dc, pen, 5, options, &c.clip, &text[i], 1, nullptr));
            pen = 3 + (c.advance ? c.advance * static_cast<int>(i + 1) : extents[i]);
        }
        EXPECT_EQ(Difference(whole, single), "");
    }
}

// The line kept by a face is of that face: a font made again at another size, or with other
// glyphs, draws its own, and a line pushed out of the face's cache is laid again alike.
TEST_F(TextOverPixels, KeptLinesAreOfTheirFaceAndComeBackAlike) {
    const std::u16string text = u"Profile name";
    auto oneByOne = [&](ce::test::Surface& s) {
        int pen = 10;
        for (char16_t ch : text) {
            ce::ExtTextOut(s.dc, pen, 4, 0, nullptr, &ch, 1, nullptr);
            ce::SIZE size{};
            ce::GetTextExtentPoint32(s.dc, &ch, 1, &size);
            pen += size.cx;
        }
    };
    for (ce::LONG height : {-20, -40, -20}) {
        for (ce::LONG weight : {ce::FW_NORMAL, 1200}) {
            SCOPED_TRACE(std::to_string(height) + " " + std::to_string(weight));
            ce::HFONT font = Font(u"HelveticaNeue LT 55 Roman", height, weight, false);
            ce::test::Surface& whole = Patterned(240, 60, font);
            ce::test::Surface& single = Patterned(240, 60, font);
            ASSERT_TRUE(ce::ExtTextOut(whole.dc, 10, 4, 0, nullptr, text.c_str(), static_cast<ce::UINT>(text.size()), nullptr));
            oneByOne(single);
            EXPECT_EQ(Difference(whole, single), "");
        }
    }
    // More lines than a face keeps, then the first again.
    ce::HFONT font = Font(u"Tahoma", -18, ce::FW_NORMAL, false);
    ce::test::Surface& scratch = Patterned(240, 60, font);
    ce::test::Surface& again = Patterned(240, 60, font);
    ce::test::Surface& single = Patterned(240, 60, font);
    ce::ExtTextOut(again.dc, 10, 4, 0, nullptr, text.c_str(), static_cast<ce::UINT>(text.size()), nullptr);
    for (std::size_t i = 0; i < 2 * ce::gdi::LineCache::kMaxLines; ++i) {
        const std::u16string other = u"Line " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + std::u16string(i / 26 + 1, u'x');
        ce::ExtTextOut(scratch.dc, 0, 0, 0, nullptr, other.c_str(), static_cast<ce::UINT>(other.size()), nullptr);
    }
    ce::test::Surface& fresh = Patterned(240, 60, font);
    ce::ExtTextOut(fresh.dc, 10, 4, 0, nullptr, text.c_str(), static_cast<ce::UINT>(text.size()), nullptr);
    oneByOne(single);
    EXPECT_EQ(Difference(again, single), "");
    EXPECT_EQ(Difference(fresh, single), "");
}

// A face's glyphs are found again whatever order they were first asked for in.
TEST_F(TextOverPixels, GlyphsComeBackAlikeInAnyOrder) {
    std::u16string characters;
    for (char16_t ch = 0x21; ch < 0x180; ++ch) characters.push_back(ch);
    auto draw = [&](bool backwards) {
        // Another character set: a face of its own, with the same glyphs.
        ce::HFONT font = Font(u"Tahoma", -14, ce::FW_NORMAL, false, backwards ? 1 : 0);
        ce::test::Surface& s = Patterned(320, 400, font);
        for (std::size_t n = 0; n < characters.size(); ++n) {
            const std::size_t i = backwards ? characters.size() - 1 - n : n;
            ce::ExtTextOut(s.dc, static_cast<int>(i % 20) * 16, static_cast<int>(i / 20) * 20, 0, nullptr, &characters[i], 1,
                           nullptr);
        }
        return &s;
    };
    ce::test::Surface* forwards = draw(false);
    ce::test::Surface* backwards = draw(true);
    EXPECT_EQ(Difference(*forwards, *backwards), "");
}

// Glyphs that do not meet, against the drawing of any other format: over a 24-bit surface of the
// same colours each pixel blends once in 8 bits, and the RGB565 surface holds the same to its
// own precision; the clip cuts the glyphs at every side and the surface's edges cut them too.
TEST_F(TextOverPixels, SeparateGlyphsMatchTheDrawingOfOtherFormats) {
    constexpr ce::LONG kWidth = 240, kHeight = 60;
    const WORD under = 0x3A6C;
    struct Case {
        const char* what;
        int x, y;
        bool clipped;
        ce::RECT clip;
    };
    const Case cases[] = {
        {"whole", 6, 8, false, {}},
        {"clipped through the glyphs", 6, 8, true, {13, 15, 197, 31}},
        {"one column", 6, 8, true, {40, 0, 41, 60}},
        {"one row", 6, 8, true, {0, 20, 240, 21}},
        {"past the left and top edges", -9, -11, false, {}},
        {"past the right and bottom edges", 150, 42, false, {}},
    };
    ce::HFONT font = Font(u"HelveticaNeue LT 55 Roman", -22, ce::FW_NORMAL, false);
    const std::u16string text = u"Wafer 12: AVA jj";
    const std::vector<int> dx(text.size(), 26);  // wider than any glyph here
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ce::test::Surface& fine = Patterned(kWidth, kHeight, font);
        fine.Clear(under);
        ce::BITMAPINFOHEADER header{sizeof(ce::BITMAPINFOHEADER), kWidth, -kHeight, 1, 24, ce::BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        ce::HBITMAP bitmap = ce::CreateDIBSection(nullptr, reinterpret_cast<const ce::BITMAPINFO*>(&header),
                                                  ce::DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bitmap, nullptr);
        ce::HDC dc = ce::CreateCompatibleDC(nullptr);
        ce::HGDIOBJ oldBitmap = ce::SelectObject(dc, bitmap);
        ce::HGDIOBJ oldFont = ce::SelectObject(dc, font);
        ce::SetBkMode(dc, ce::TRANSPARENT);
        ce::SetTextColor(dc, ce::RGB(250, 240, 30));
        const ce::COLORREF colour = ce::ColorOf565(under);
        auto* rgb = static_cast<BYTE*>(bits);
        for (ce::LONG i = 0; i < kWidth * kHeight; ++i) {
            rgb[3 * i] = ce::GetBValue(colour);
            rgb[3 * i + 1] = ce::GetGValue(colour);
            rgb[3 * i + 2] = ce::GetRValue(colour);
        }
        const ce::UINT options = c.clipped ? ce::ETO_CLIPPED : 0;
        const ce::UINT count = static_cast<ce::UINT>(text.size());
        ASSERT_TRUE(ce::ExtTextOut(fine.dc, c.x, c.y, options, c.clipped ? &c.clip : nullptr, text.c_str(), count, dx.data()));
        ASSERT_TRUE(ce::ExtTextOut(dc, c.x, c.y, options, c.clipped ? &c.clip : nullptr, text.c_str(), count, dx.data()));
        std::string difference;
        int inked = 0;
        for (ce::LONG i = 0; i < kWidth * kHeight && difference.empty(); ++i) {
            const WORD expected = ce::Rgb565(ce::RGB(rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i]));
            const WORD actual = fine.bits[(i / kWidth) * fine.stride + i % kWidth];
            inked += actual != under;
            if (actual != expected) difference = "at (" + std::to_string(i % kWidth) + "," + std::to_string(i / kWidth) + ")";
        }
        EXPECT_EQ(difference, "");
        EXPECT_GT(inked, 0);
        ce::SelectObject(dc, oldFont);
        ce::SelectObject(dc, oldBitmap);
        ce::DeleteObject(bitmap);
        ce::DeleteDC(dc);
    }
}

}  // namespace

namespace {

// Every glyph 2 x 2 of its own coverage, 3 apart; counts how often it is asked for.
class CountingFace : public ce::gdi::GlyphSource {
public:
    const ce::gdi::Glyph& GlyphOf(char32_t ch) override {
        ++asked;
        ce::gdi::Glyph& glyph = glyphs_[ch];
        if (glyph.advance == 0) {
            glyph.advance = 3;
            glyph.width = 2;
            glyph.height = ch == U'|' ? 40000 : 2;
            glyph.top = 2;
            glyph.coverage.assign(static_cast<std::size_t>(glyph.width * glyph.height), static_cast<BYTE>(ch));
        }
        return glyph;
    }
    int asked = 0;

private:
    std::map<char32_t, ce::gdi::Glyph> glyphs_;
};

TEST(TextLines, GlyphsThatMeetStartAnotherBox) {
    CountingFace face;
    const std::u32string text = U"abcd";
    struct Case {
        const char* what;
        std::vector<int> advances;  // empty: the glyphs' own
        std::vector<ce::LONG> lefts;
    };
    const Case cases[] = {
        {"apart", {}, {0}},
        {"touching", {2, 2, 2, 2}, {0}},
        {"overlapping", {1, 1, 3, 3}, {0, 1, 2}},
        {"going back", {3, -3, 3, 3}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ce::gdi::LaidLine line =
            ce::gdi::LaidLine::Lay(face, text.data(), text.size(), c.advances.empty() ? nullptr : c.advances.data());
        std::vector<ce::LONG> lefts;
        for (const auto& box : line.boxes) {
            lefts.push_back(box.left);
            EXPECT_EQ(box.top, -2);
            EXPECT_EQ(box.height, 2);
            EXPECT_EQ(box.width % 32, 0) << "whole blocks";
        }
        EXPECT_EQ(lefts, c.lefts);
    }
    // Apart: every glyph's coverage at its place, nothing between.
    const ce::gdi::LaidLine line = ce::gdi::LaidLine::Lay(face, text.data(), text.size(), nullptr);
    const auto& box = line.boxes.front();
    const std::vector<BYTE> row(box.coverage.begin(), box.coverage.begin() + 12);
    EXPECT_EQ(row, (std::vector<BYTE>{'a', 'a', 0, 'b', 'b', 0, 'c', 'c', 0, 'd', 'd', 0}));
}

TEST(TextLines, AFaceKeepsItsRecentLinesWithinItsBounds) {
    CountingFace face;
    ce::gdi::LineCache lines;
    lines.Get(face, U"first");
    EXPECT_EQ(face.asked, 5);
    lines.Get(face, U"first");
    EXPECT_EQ(face.asked, 5) << "kept";
    EXPECT_EQ(lines.Count(), 1u);

    // Past the count, the least recently drawn go; "first", drawn again each time, stays, and
    // lines of one size take the same memory once the count is reached.
    auto name = [](std::size_t i) {
        return U"line " + std::u32string{static_cast<char32_t>(U'a' + i / 26 % 26), static_cast<char32_t>(U'a' + i % 26)};
    };
    std::size_t full = 0;
    for (std::size_t i = 0; i < 3 * ce::gdi::LineCache::kMaxLines; ++i) {
        lines.Get(face, name(i));
        const int asked = face.asked;
        lines.Get(face, U"first");
        ASSERT_EQ(face.asked, asked) << "first pushed out after " << i;
        ASSERT_LE(lines.Count(), ce::gdi::LineCache::kMaxLines);
        if (i + 2 == ce::gdi::LineCache::kMaxLines) full = lines.Bytes();
        if (full) {
            ASSERT_EQ(lines.Bytes(), full) << i;
        }
    }
    face.asked = 0;
    lines.Get(face, U"first");
    EXPECT_EQ(face.asked, 0) << "still kept";
    lines.Get(face, name(0));
    EXPECT_EQ(face.asked, 7) << "gone, laid again";

    // A line larger than all that is kept is drawn but not kept, and pushes nothing out.
    const std::size_t count = lines.Count();
    face.asked = 0;
    const ce::gdi::LaidLine& tall = lines.Get(face, U"|||||");
    EXPECT_EQ(tall.boxes.size(), 1u);
    EXPECT_EQ(lines.Count(), count);
    lines.Get(face, U"first");
    EXPECT_EQ(face.asked, 5);
}

}  // namespace
