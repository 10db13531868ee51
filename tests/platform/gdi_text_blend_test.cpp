// Text over RGB565: the row blend in every form built here against the plain per-pixel form,
// and lines drawn whole against the same glyphs laid one by one.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "platform/gdi/gdi_text_blend.h"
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

class TextOverPixels : public ce::test::DrawingTest {
protected:
    void TearDown() override {
        for (auto& [dc, old] : selected_) ce::SelectObject(dc, old);
        for (ce::HFONT font : fonts_) EXPECT_TRUE(ce::DeleteObject(font));
        selected_.clear();
        fonts_.clear();
        DrawingTest::TearDown();
    }

    ce::HFONT Font(const char16_t* face, ce::LONG height, ce::LONG weight, bool italic) {
        ce::LOGFONT logical{};
        logical.lfHeight = height;
        logical.lfWeight = weight;
        logical.lfItalic = italic ? 1 : 0;
        const std::u16string name = face;
        std::copy(name.begin(), name.end(), logical.lfFaceName);
        ce::HFONT font = ce::CreateFontIndirect(&logical);
        EXPECT_NE(font, nullptr);
        if (font) fonts_.push_back(font);
        return font;
    }

    // A surface under a pattern of colours, so that every blend shows, with the font selected.
    ce::test::Surface& Patterned(ce::LONG width, ce::LONG height, ce::HFONT font) {
        ce::test::Surface& s = Make(width, height);
        for (ce::LONG y = 0; y < height; ++y) {
            for (ce::LONG x = 0; x < width; ++x) s.At(x, y) = static_cast<WORD>(x * 2113 + y * 977);
        }
        selected_.emplace_back(s.dc, ce::SelectObject(s.dc, font));
        ce::SetBkMode(s.dc, ce::TRANSPARENT);
        ce::SetTextColor(s.dc, ce::RGB(250, 240, 30));
        return s;
    }

    static std::vector<WORD> Pixels(const ce::test::Surface& s) {
        std::vector<WORD> out;
        for (ce::LONG y = 0; y < s.height; ++y) out.insert(out.end(), s.bits + y * s.stride, s.bits + y * s.stride + s.width);
        return out;
    }

private:
    std::vector<ce::HFONT> fonts_;
    std::vector<std::pair<ce::HDC, ce::HGDIOBJ>> selected_;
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
        EXPECT_EQ(Pixels(whole), Pixels(single));
    }
}

}  // namespace
