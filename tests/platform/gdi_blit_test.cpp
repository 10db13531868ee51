// Blits, gradients, fills, lines and the check box, pixel by pixel on 16-bit surfaces.
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "tests/platform/gdi_fixture.h"

namespace {

using ce::RECT;
using ce::WORD;
using ce::test::DrawingTest;
using ce::test::Surface;
using Rows = std::vector<std::string>;

// Green keeps its top six bits and sits at bit 5, so 8 >> 2 = 2 and 2 << 5 = 0x0040; red and blue
// contribute nothing.
constexpr WORD kKey = 0x0040;   // RGB(0, 8, 0)
constexpr WORD kNear = 0x0041;  // one step of blue from the key
constexpr WORD kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kWhite = 0xFFFF, kBlack = 0x0000;
// Picture turns pixels into letters through this map, so an expected image can be written as rows
// of text. The key and its neighbour have letters of their own, which shows a key pixel that was
// copied by mistake as K.
const std::map<WORD, char> kLegend = {{kKey, 'K'},  {kNear, 'N'},  {kRed, 'R'},  {kGreen, 'G'},
                                      {kBlue, 'B'}, {kWhite, '.'}, {kBlack, '#'}};

// The way back from letters to pixels. Rows must fit inside the surface, and a letter without an
// entry makes at() throw instead of painting a wrong colour. The local map repeats kLegend the
// other way round, so a new letter has to be added to both.
void Paint(Surface& s, const Rows& rows) {
    const std::map<char, WORD> value = {{'K', kKey},   {'N', kNear},   {'R', kRed},  {'G', kGreen},
                                        {'B', kBlue}, {'.', kWhite}, {'#', kBlack}};
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            s.At(static_cast<ce::LONG>(x), static_cast<ce::LONG>(y)) = value.at(rows[y][x]);
        }
    }
}

// ---- TransparentImage

class TransparentTest : public DrawingTest {
protected:
    void SetUp() override {
        // The base fixture has to be set up first, since Make belongs to it.
        DrawingTest::SetUp();
        // The address is kept for the whole test, so the surface must stay where it is while the
        // tests make further ones.
        source_ = &Make(4, 2);
        Paint(*source_, {"RKNG", "KBKR"});
    }
    Surface* source_ = nullptr;
};

TEST_F(TransparentTest, LeavesOutExactlyTheKeyPixels) {
    Surface& dest = Make(6, 4, kWhite);
    ASSERT_TRUE(ce::TransparentImage(dest.dc, 1, 1, 4, 2, source_->dc, 0, 0, 4, 2, ce::RGB(0, 8, 0)));
    // The source lands with its corner at (1, 1). Row RKNG gives R, background, N, G in columns 1
    // to 4, and row KBKR gives background, B, background, R. The border of white shows that
    // nothing was written outside the 4 by 2 target.
    EXPECT_EQ(Picture(dest, kLegend), (Rows{"......", ".R.NG.", "..B.R.", "......"}))
        << "the near-key pixel is not the key";

    // Every colour with the key's 565 value is the key; the source may be the bitmap itself.
    Surface& again = Make(6, 4, kWhite);
    // RGB(7, 11, 7) reduces to 7 >> 3 = 0, 11 >> 2 = 2 and 7 >> 3 = 0, the same 0x0040 as RGB(0,
    // 8, 0), so the picture must not change.
    ASSERT_TRUE(ce::TransparentImage(again.dc, 1, 1, 4, 2, source_->bitmap, 0, 0, 4, 2, ce::RGB(7, 11, 7)));
    EXPECT_EQ(Picture(again, kLegend), Picture(dest, kLegend));
}

// Unscaled rows of every length around the eight-pixel steps of the row copy, from odd
// source and destination columns, against the rule pixel by pixel.
TEST_F(TransparentTest, LongRowsLeaveOutTheKeyAtEveryColumn) {
    struct Case {
        ce::LONG width, sourceX, destX;
    };
    // The widths sit just below, at and just above multiples of eight: 7, 8, 9, then 16, 17, 23,
    // and 40 as five full steps. Each is paired with offsets that make source and destination
    // start at different columns, except for the two that start both at 0.
    const Case cases[] = {{1, 0, 0},  {7, 1, 2},  {8, 0, 0},  {9, 3, 1},
                          {16, 0, 5}, {17, 2, 0}, {23, 1, 1}, {40, 5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " from " << c.sourceX << " to " << c.destX);
        // The source ends exactly with the last column to be copied, while the destination has two
        // more columns to the right, where a step that writes too far would show.
        Surface& source = Make(c.sourceX + c.width, 2);
        Surface& dest = Make(c.destX + c.width + 2, 2);
        for (ce::LONG y = 0; y < 2; ++y) {
            // In row 0 the columns with x % 5 of 0, 1 and 4 are keyed, giving key runs of three
            // between pairs of colours; in row 1 it is 0, 2 and 3, giving runs of one and two. The
            // coloured values start at 0x1000, so none of them can be the key by accident.
            for (ce::LONG x = 0; x < source.width; ++x) {
                // Runs of key pixels of changing lengths between coloured ones.
                source.At(x, y) = (x * x + y) % 5 < 2 ? kKey : static_cast<WORD>(0x1000 + 37 * x + y);
            }
            // The background has a different value in each column and lies above all the source
            // values, so a pixel shifted sideways or left over cannot pass for the right one.
            for (ce::LONG x = 0; x < dest.width; ++x) dest.At(x, y) = static_cast<WORD>(0x8000 + x);
        }
        ASSERT_TRUE(ce::TransparentImage(dest.dc, c.destX, 0, c.width, 2, source.dc, c.sourceX, 0, c.width, 2,
                                         ce::RGB(0, 8, 0)));
        for (ce::LONG y = 0; y < 2; ++y) {
            for (ce::LONG x = 0; x < dest.width; ++x) {
                WORD expected = static_cast<WORD>(0x8000 + x);
                // Outside the blit this may be no column of the source at all. It is only used
                // after the range test below, which must stay first in its condition.
                const ce::LONG from = x - c.destX + c.sourceX;
                if (x >= c.destX && x < c.destX + c.width && source.At(from, y) != kKey) expected = source.At(from, y);
                EXPECT_EQ(dest.At(x, y), expected) << "column " << x << " row " << y;
            }
        }
    }
}

// One source column stretched across rows of every length around the eight-pixel steps of the
// fill, keyed and not, from a column inside and past the source, clipped at both edges, against
// the rule pixel by pixel.
TEST_F(TransparentTest, OneColumnStretchedAcrossFillsOrLeavesEachRow) {
    struct Case {
        ce::LONG width, destX, sourceX;
        bool keyed;
    };
    // Width 17 at -3 leaves columns 0 to 13 to draw, and width 31 at 9 is cut to columns 9 to 25
    // of the 26. The last case reads column 3 of a source that has columns 0 to 2.
    const Case cases[] = {{2, 0, 1, true},   {7, 1, 0, true},  {8, 0, 2, false}, {9, 2, 1, true},
                          {17, -3, 0, true}, {23, 4, 2, true}, {31, 9, 1, false}, {12, 0, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " at " << c.destX << " from column " << c.sourceX
                                        << (c.keyed ? ", keyed" : ""));
        constexpr ce::LONG kRows = 6;
        Surface& source = Make(3, kRows);
        for (ce::LONG y = 0; y < kRows; ++y) {
            // Rows 1 and 4 are entirely key colour, the others entirely coloured. As a single
            // source column feeds a whole destination row, each row is either filled or left as a
            // whole.
            for (ce::LONG x = 0; x < 3; ++x) source.At(x, y) = y % 3 == 1 ? kKey : static_cast<WORD>(0x1000 + 37 * y + x);
        }
        Surface& dest = Make(26, kRows);
        for (ce::LONG y = 0; y < kRows; ++y) {
            // With 64 per row and at most 26 columns no two background pixels are equal, so a row
            // written in the wrong place is noticed too.
            for (ce::LONG x = 0; x < dest.width; ++x) dest.At(x, y) = static_cast<WORD>(0x8000 + x + 64 * y);
        }
        // Both calls share the same geometry. The keyed one must leave rows 1 and 4 alone, while
        // the plain copy must write the key colour there like any other.
        ASSERT_TRUE(c.keyed ? ce::TransparentImage(dest.dc, c.destX, 0, c.width, kRows, source.dc, c.sourceX, 0, 1,
                                                   kRows, ce::RGB(0, 8, 0))
                            : ce::StretchBlt(dest.dc, c.destX, 0, c.width, kRows, source.dc, c.sourceX, 0, 1, kRows,
                                             ce::SRCCOPY));
        for (ce::LONG y = 0; y < kRows; ++y) {
            for (ce::LONG x = 0; x < dest.width; ++x) {
                WORD expected = static_cast<WORD>(0x8000 + x + 64 * y);
                // A source column past the edge counts as outside: the call is still expected to
                // succeed, but to change nothing.
                const bool inside = x >= c.destX && x < c.destX + c.width && c.sourceX < source.width;
                if (inside && !(c.keyed && source.At(c.sourceX, y) == kKey)) expected = source.At(c.sourceX, y);
                EXPECT_EQ(dest.At(x, y), expected) << "column " << x << " row " << y;
            }
        }
    }
}

TEST_F(TransparentTest, StretchesClipsAndRefusesBadArguments) {
    Surface& dest = Make(7, 4, kWhite);
    // Doubled both ways, cut at the right edge.
    ASSERT_TRUE(ce::TransparentImage(dest.dc, -1, 0, 8, 4, source_->dc, 0, 0, 4, 2, ce::RGB(0, 8, 0)));
    // The target covers columns -1 to 6, so column -1 falls off and columns 0 to 6 show stretched
    // columns 1 to 7. These come from source columns 0, 1, 1, 2, 2, 3, 3, which turns RKNG into
    // R..NNGG and KBKR into .BB..RR.
    EXPECT_EQ(Picture(dest, kLegend), (Rows{"R..NNGG", "R..NNGG", ".BB..RR", ".BB..RR"}));

    struct Bad {
        const char* what;
        ce::BOOL result;
        ce::DWORD error;
    };
    const Bad bad[] = {
        {"zero width", ce::TransparentImage(dest.dc, 0, 0, 0, 2, source_->dc, 0, 0, 4, 2, 0),
         ce::ERROR_INVALID_PARAMETER},
        {"negative source height", ce::TransparentImage(dest.dc, 0, 0, 4, 2, source_->dc, 0, 0, 4, -2, 0),
         ce::ERROR_INVALID_PARAMETER},
        {"bad source", ce::TransparentImage(dest.dc, 0, 0, 4, 2, reinterpret_cast<ce::HANDLE>(0x44), 0, 0, 4, 2, 0),
         ce::ERROR_INVALID_HANDLE},
        {"bad destination", ce::TransparentImage(nullptr, 0, 0, 4, 2, source_->dc, 0, 0, 4, 2, 0),
         ce::ERROR_INVALID_HANDLE},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(b.result) << b.what;
    }
    // Clears the code left by the calls above, so that the one read next can only come from the
    // call between.
    ce::SetLastError(0);
    EXPECT_FALSE(ce::TransparentImage(dest.dc, 0, 0, 0, 2, source_->dc, 0, 0, 4, 2, 0));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
}

// An icon strip: 8-bit pixels whose table is the palette selected with it, keyed by the colour
// of its transparent entry; a colour swapped in the palette shows at once.
TEST_F(TransparentTest, PaletteImagesKeyByTheirTransparentEntryColour) {
    // A BITMAPINFO with room for its table. With DIB_PAL_COLORS the table holds 16-bit indices
    // into the selected palette instead of colours, hence the WORD array after the header.
    struct {
        ce::BITMAPINFOHEADER header;
        WORD indices[256];
    } info{};
    // The negative height makes the rows run from the top down, and the 256 near the end is the
    // number of table entries in use.
    info.header = {sizeof(ce::BITMAPINFOHEADER), 3, -1, 1, 8, ce::BI_RGB, 0, 0, 0, 256, 0};
    // Each entry names the palette entry of the same number, so a pixel's byte is directly its
    // palette index.
    for (int i = 0; i < 256; ++i) info.indices[i] = static_cast<WORD>(i);
    void* bits = nullptr;
    ce::HBITMAP strip = ce::CreateDIBSection(nullptr, reinterpret_cast<const ce::BITMAPINFO*>(&info),
                                             ce::DIB_PAL_COLORS, &bits, nullptr, 0);
    ASSERT_NE(strip, nullptr);
    static_cast<ce::BYTE*>(bits)[0] = 0;  // transparent entry
    static_cast<ce::BYTE*>(bits)[1] = 1;
    static_cast<ce::BYTE*>(bits)[2] = 2;

    // A LOGPALETTE laid out byte by byte: version 0x0300 with its low byte first, the count 3,
    // then red, green, blue and flags for each entry. Entry 0 is the key colour, entry 1 red and
    // entry 2 blue.
    ce::BYTE block[4 + 3 * 4] = {0x00, 0x03, 3, 0, /* 0 */ 0, 8, 0, 0, /* 1 */ 255, 0, 0, 0, /* 2 */ 0, 0, 255, 0};
    ce::HPALETTE palette = ce::CreatePalette(reinterpret_cast<ce::LOGPALETTE*>(block));
    ASSERT_NE(palette, nullptr);
    ce::HDC memory = ce::CreateCompatibleDC(nullptr);
    ce::HPALETTE oldPalette = ce::SelectPalette(memory, palette, ce::FALSE);
    EXPECT_EQ(ce::RealizePalette(memory), 3u);
    ce::HGDIOBJ oldBitmap = ce::SelectObject(memory, strip);

    Surface& dest = Make(3, 1, kWhite);
    ASSERT_TRUE(ce::TransparentImage(dest.dc, 0, 0, 3, 1, memory, 0, 0, 3, 1, ce::RGB(0, 8, 0)));
    EXPECT_EQ(Picture(dest, kLegend), (Rows{".RB"}));

    const ce::PALETTEENTRY green{0, 255, 0, 0};
    // Only the palette changes here; the strip's bytes stay 0, 1, 2. The second draw goes over the
    // first, so green in the middle proves that the new entry was looked up, and the white on the
    // left that pixel 0 was left out both times.
    EXPECT_EQ(ce::SetPaletteEntries(palette, 1, 1, &green), 1u);
    ASSERT_TRUE(ce::TransparentImage(dest.dc, 0, 0, 3, 1, memory, 0, 0, 3, 1, ce::RGB(0, 8, 0)));
    EXPECT_EQ(Picture(dest, kLegend), (Rows{".GB"}));

    // The DC gets its former bitmap and palette back before it is deleted, so that neither the
    // strip nor the palette is still selected when its own turn comes.
    ce::SelectObject(memory, oldBitmap);
    ce::SelectPalette(memory, oldPalette, ce::FALSE);
    EXPECT_TRUE(ce::DeleteDC(memory));
    EXPECT_TRUE(ce::DeleteObject(strip));
    EXPECT_TRUE(ce::DeleteObject(palette));
}

// Pictures of a thousand pixels and more take a faster way than small ones: the same picture
// drawn whole and in small tiles, straight, keyed and mirrored, gives the same pixels. Indices
// past the colour table read as black.
TEST_F(DrawingTest, LargeEightBitPicturesDrawAsTheirSmallTilesDo) {
    // The whole picture has 64 * 32 = 2048 pixels and a tile 8 * 8 = 64, which puts them on either
    // side of the size where the drawing changes its way.
    constexpr ce::LONG kW = 64, kH = 32, kTile = 8;
    struct {
        ce::BITMAPINFOHEADER header;
        ce::RGBQUAD colors[4];
    } info{};
    // Only four table entries are declared, while the pixels below take values up to 5, so indices
    // 4 and 5 lie past the table.
    info.header = {sizeof(ce::BITMAPINFOHEADER), kW, -kH, 1, 8, ce::BI_RGB, 0, 0, 0, 4, 0};
    info.colors[0] = {0, 8, 0, 0};  // the key, RGB(0, 8, 0)
    // RGBQUAD stores blue first, so 255 in the third place is red, and in the first place, two
    // lines down, blue.
    info.colors[1] = {0, 0, 255, 0};
    info.colors[2] = {0, 255, 0, 0};
    info.colors[3] = {255, 0, 0, 0};
    void* bits = nullptr;
    ce::HBITMAP picture = ce::CreateDIBSection(nullptr, reinterpret_cast<const ce::BITMAPINFO*>(&info),
                                               ce::DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(picture, nullptr);
    for (ce::LONG y = 0; y < kH; ++y) {
        for (ce::LONG x = 0; x < kW; ++x) {
            // As 7 leaves 1 when divided by 6, row 0 reads 0, 1, 2, 3, 4, 5 and repeats, and odd
            // rows are shifted by three. The width 64 is a multiple of four, so rows have no
            // padding and y * kW finds their start.
            static_cast<ce::BYTE*>(bits)[y * kW + x] = static_cast<ce::BYTE>((x * 7 + y * 3) % 6);
        }
    }
    ce::HDC memory = ce::CreateCompatibleDC(nullptr);
    ce::HGDIOBJ old = ce::SelectObject(memory, picture);

    enum class Way { Keyed, Straight, Mirrored };
    // Draws one part of the picture so that parts drawn in turn add up to the whole. Keyed and
    // straight parts take the source at the destination's own position.
    auto draw = [&](Surface& dest, Way way, ce::LONG x, ce::LONG y, ce::LONG w, ce::LONG h) {
        switch (way) {
            case Way::Keyed:
                return ce::TransparentImage(dest.dc, x, y, w, h, memory, x, y, w, h, ce::RGB(0, 8, 0));
            case Way::Straight: return ce::BitBlt(dest.dc, x, y, w, h, memory, x, y, ce::SRCCOPY);
            // Mirrored parts must read from the opposite end. For x = 8 and w = 8 the source
            // starts at 64 - 8 - 8 = 48, and its column 48 lands in destination column 14, just
            // where the drawing of the whole picture puts it.
            case Way::Mirrored:
                return ce::StretchBlt(dest.dc, x + w - 1, y, -w, h, memory, kW - x - w, y, w, h, ce::SRCCOPY);
        }
        return ce::FALSE;
    };
    for (Way way : {Way::Keyed, Way::Straight, Way::Mirrored}) {
        Surface& whole = Make(kW, kH, kWhite);
        Surface& tiled = Make(kW, kH, kWhite);
        ASSERT_TRUE(draw(whole, way, 0, 0, kW, kH));
        for (ce::LONG y = 0; y < kH; y += kTile) {
            for (ce::LONG x = 0; x < kW; x += kTile) ASSERT_TRUE(draw(tiled, way, x, y, kTile, kTile));
        }
        // Differences are counted and reported once per way, rather than as up to 2048 separate
        // failures.
        int differing = 0;
        for (ce::LONG y = 0; y < kH; ++y) {
            for (ce::LONG x = 0; x < kW; ++x) differing += whole.At(x, y) != tiled.At(x, y);
        }
        EXPECT_EQ(differing, 0) << static_cast<int>(way);
    }
    Surface& keyed = Make(kW, kH, kWhite);
    ASSERT_TRUE(draw(keyed, Way::Keyed, 0, 0, kW, kH));
    // Indexed by the pixel's byte, which in row 0 equals x for the first six columns. Entry 0 is
    // white because the keyed pixel leaves the background, and entries 4 and 5 are black because
    // they lie past the table.
    const WORD expected[6] = {kWhite, kRed, kGreen, kBlue, kBlack, kBlack};
    EXPECT_EQ(keyed.At(0, 0), expected[0]);
    EXPECT_EQ(keyed.At(1, 0), expected[1]);
    EXPECT_EQ(keyed.At(3, 0), expected[3]);
    EXPECT_EQ(keyed.At(4, 0), expected[4]);
    EXPECT_EQ(keyed.At(5, 0), expected[5]);

    ce::SelectObject(memory, old);
    EXPECT_TRUE(ce::DeleteDC(memory));
    EXPECT_TRUE(ce::DeleteObject(picture));
}

// ---- 8-bit art onto 16-bit bitmaps, as every control draws

// An icon strip as the display code makes one: 8-bit indices through the palette selected
// with it, in a memory DC.
class EightBitArtTest : public DrawingTest {
protected:
    // A bitmap together with what is needed to work out its picture independently: where its bytes
    // are, how its rows run, and a copy of the palette's colours. Select and Recolour keep that
    // copy in step with the real palette.
    struct Art {
        ce::HBITMAP bitmap = nullptr;
        ce::BYTE* bits = nullptr;
        ce::LONG width = 0, height = 0, stride = 0;
        bool bottomUp = false;
        std::vector<ce::PALETTEENTRY> colours;  // the palette's
        std::size_t tableSize = 256;

        // Takes y from the top in either layout. In a bottom-up bitmap of height 17 the top row y
        // = 0 is stored last, at row 16.
        ce::BYTE& At(ce::LONG x, ce::LONG y) { return bits[(bottomUp ? height - 1 - y : y) * stride + x]; }
        // What the picture shows at (x, y): black past the bitmap's table or the palette.
        ce::COLORREF Colour(ce::LONG x, ce::LONG y) {
            const std::size_t index = At(x, y);
            // Two limits apply, and the smaller one wins: with a table of 100 and a palette of
            // 200, index 150 is black although the palette has such an entry.
            if (index >= tableSize || index >= colours.size()) return ce::RGB(0, 0, 0);
            const ce::PALETTEENTRY& e = colours[index];
            return ce::RGB(e.peRed, e.peGreen, e.peBlue);
        }
    };

    // The order matters: the bitmaps go first, while the DC still exists to let go of them, then
    // the DC gets its palette back and is deleted, and only then the palettes, which nothing has
    // selected any more. Art that a test has already deleted is skipped.
    void TearDown() override {
        for (Art& art : arts_) DeleteArt(art);
        arts_.clear();
        if (memory_) {
            ce::SelectPalette(memory_, oldPalette_, ce::FALSE);
            ce::DeleteDC(memory_);
        }
        for (ce::HPALETTE palette : palettes_) ce::DeleteObject(palette);
        DrawingTest::TearDown();
    }

    // Makes the bitmap only; its bytes are set by Fill, and it has no colours until Select gives
    // it a palette. The reference returned stays good while more art is made, because arts_ is a
    // deque.
    Art& MakeArt(ce::LONG width, ce::LONG height, bool bottomUp, std::size_t tableSize = 256) {
        struct {
            ce::BITMAPINFOHEADER header;
            WORD indices[256];
        } info{};
        info.header = {sizeof(ce::BITMAPINFOHEADER), width, bottomUp ? height : -height, 1, 8, ce::BI_RGB, 0, 0, 0,
                       static_cast<ce::DWORD>(tableSize), 0};
        // All 256 entries are written even for a short table. The count in the header decides how
        // many of them belong to it.
        for (int i = 0; i < 256; ++i) info.indices[i] = static_cast<WORD>(i);
        Art art;
        void* bits = nullptr;
        art.bitmap = ce::CreateDIBSection(nullptr, reinterpret_cast<const ce::BITMAPINFO*>(&info), ce::DIB_PAL_COLORS,
                                          &bits, nullptr, 0);
        // An ASSERT would return without a value, which a function returning a reference cannot
        // do.
        EXPECT_NE(art.bitmap, nullptr);
        art.bits = static_cast<ce::BYTE*>(bits);
        art.width = width;
        art.height = height;
        // Rows of a DIB are padded to four bytes: a width of 33 gives 36 / 4 * 4 = 36, and 161
        // gives 164.
        art.stride = (width + 3) / 4 * 4;
        art.bottomUp = bottomUp;
        art.tableSize = tableSize;
        arts_.push_back(art);
        return arts_.back();
    }
    // Can be called twice for the same art, as happens when a test deletes it and TearDown comes
    // past again; the null handle ends the second call at once.
    void DeleteArt(Art& art) {
        if (!art.bitmap) return;
        // Puts the DC's first bitmap back, so that the art is not selected while it is being
        // deleted. The DC exists only after Select has run, and without it there is nothing to
        // undo.
        if (memory_) ce::SelectObject(memory_, oldBitmap_);
        EXPECT_TRUE(ce::DeleteObject(art.bitmap));
        art.bitmap = nullptr;
    }

    // A palette of `count` colours, selected with art into the memory DC; the key colour,
    // RGB(0, 8, 0), is entry 0, and `twin` (if any) is a second entry of the key colour.
    void Select(Art& art, int count, int seed, int twin = -1) {
        // The colours are kept in the art as well as in the palette, since Colour works out the
        // expected pixels from them.
        art.colours.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            // The casts keep the low eight bits, so the channels wrap around and spread widely.
            // Entry 199 with seed 1 has red 199 * 37 + 1 = 7364, which becomes 196. A different
            // seed gives a different palette for the same bytes.
            art.colours[i] = {static_cast<ce::BYTE>(i * 37 + seed), static_cast<ce::BYTE>(255 - i * 5),
                              static_cast<ce::BYTE>(i * 11 + seed * 3), 0};
        }
        art.colours[0] = {0, 8, 0, 0};
        // Entry 0 is excluded as it has the key colour already, and a twin of -1 or past the count
        // means there is none. With a twin, two different indices must both be left out, so
        // testing the byte against 0 would not be enough.
        if (twin > 0 && twin < count) art.colours[twin] = {0, 8, 0, 0};
        std::vector<ce::BYTE> block(4 + 4 * static_cast<std::size_t>(count));
        // The start of a LOGPALETTE, version and count. The entries follow at byte 4, copied as
        // they stand in memory.
        const WORD head[2] = {0x300, static_cast<WORD>(count)};
        std::memcpy(block.data(), head, sizeof head);
        std::memcpy(block.data() + 4, art.colours.data(), 4 * static_cast<std::size_t>(count));
        ce::HPALETTE palette = ce::CreatePalette(reinterpret_cast<const ce::LOGPALETTE*>(block.data()));
        ASSERT_NE(palette, nullptr);
        palettes_.push_back(palette);
        // The DC is made once and serves all the art of a test. Only the first SelectPalette
        // returns the palette the DC came with, so only that result is kept.
        if (!memory_) {
            memory_ = ce::CreateCompatibleDC(nullptr);
            oldPalette_ = ce::SelectPalette(memory_, palette, ce::FALSE);
        } else {
            ce::SelectPalette(memory_, palette, ce::FALSE);
        }
        ce::RealizePalette(memory_);
        ce::HGDIOBJ old = ce::SelectObject(memory_, art.bitmap);
        ASSERT_NE(old, nullptr);
        // Later calls get back whatever art was selected before, which may be deleted by the time
        // of TearDown. Only the DC's own first bitmap is worth keeping.
        if (!oldBitmap_) oldBitmap_ = old;
    }

    // Sets the colours of the palette selected last, as a program swaps one in place.
    void Recolour(Art& art, int index, ce::PALETTEENTRY colour) {
        // The copy and the real palette change together; otherwise the expected pixels would still
        // follow the old colour. The palette must be the one selected last, and the index must lie
        // below its count.
        art.colours[static_cast<std::size_t>(index)] = colour;
        ASSERT_EQ(ce::SetPaletteEntries(palettes_.back(), static_cast<ce::UINT>(index), 1, &colour), 1u);
    }

    struct Blit {
        ce::LONG destX, destY, w, h, sourceX, sourceY;
    };

    // The selected art drawn onto dest keyed or not, against the rule pixel by pixel: inside the
    // blit a source pixel shows unless keyed and of the key colour; outside nothing changes.
    void DrawAndCheck(Art& art, Surface& dest, const Blit& b, bool keyed) {
        // The destination is painted afresh on each call, so nothing from an earlier draw can hide
        // a missing pixel. On tall surfaces the value wraps at 16 bits, which does no harm because
        // the expected background below comes from the same formula.
        for (ce::LONG y = 0; y < dest.height; ++y) {
            for (ce::LONG x = 0; x < dest.width; ++x) dest.At(x, y) = static_cast<WORD>(0x8000 + 3 * x + 101 * y);
        }
        ASSERT_TRUE(keyed ? ce::TransparentImage(dest.dc, b.destX, b.destY, b.w, b.h, memory_, b.sourceX, b.sourceY,
                                                 b.w, b.h, ce::RGB(0, 8, 0))
                          : ce::BitBlt(dest.dc, b.destX, b.destY, b.w, b.h, memory_, b.sourceX, b.sourceY,
                                       ce::SRCCOPY));
        int wrong = 0;
        for (ce::LONG y = 0; y < dest.height; ++y) {
            for (ce::LONG x = 0; x < dest.width; ++x) {
                WORD expected = static_cast<WORD>(0x8000 + 3 * x + 101 * y);
                const ce::LONG sx = x - b.destX + b.sourceX, sy = y - b.destY + b.sourceY;
                // Both rectangles count: a position inside the blit whose source pixel does not
                // exist keeps its background, just like one outside the blit.
                if (x >= b.destX && x < b.destX + b.w && y >= b.destY && y < b.destY + b.h && sx >= 0 &&
                    sx < art.width && sy >= 0 && sy < art.height) {
                    const ce::COLORREF colour = art.Colour(sx, sy);
                    // The colour decides and not the index, so a twin entry is left out along with
                    // entry 0.
                    if (!keyed || colour != ce::RGB(0, 8, 0)) expected = ce::Rgb565(colour);
                }
                // The count goes up for each wrong pixel, because wrong++ is only reached on a
                // mismatch, but just the first five are described. A large picture gone wrong thus
                // gives a short report and one failing total.
                if (dest.At(x, y) != expected && wrong++ < 5) {
                    ADD_FAILURE() << "(" << x << ", " << y << ") is " << dest.At(x, y) << ", not " << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    enum class Pattern { Ring, Busy, Noise };
    // The count of colours must be at least 2, since the patterns divide by colours - 1. Entry 0
    // is kept for keyed pixels: in Ring and Busy the other indices run from 1 to colours - 1.
    static void Fill(Art& art, Pattern pattern, int colours) {
        // A fixed start makes the noise the same on each run, so a failure can be repeated.
        std::uint32_t seed = 12345;
        for (ce::LONG y = 0; y < art.height; ++y) {
            for (ce::LONG x = 0; x < art.width; ++x) {
                seed = seed * 1103515245u + 12345u;
                int index = 0;
                switch (pattern) {
                    case Pattern::Ring: {  // long runs: a frame around a keyed middle
                        // Each frame is 80 columns wide, with columns 0 to 5 and 74 to 79 and the
                        // outer four rows coloured. A row through the middle has 6 coloured, 68
                        // keyed and 6 coloured pixels, and where two frames meet, the coloured run
                        // is 12 long.
                        const bool edge = x % 80 < 6 || x % 80 >= 74 || y < 4 || y >= art.height - 4;
                        index = edge ? 1 + (x + y) % (colours - 1) : 0;
                        break;
                    }
                    // The same rule as in the long row test: runs of one to three keyed pixels
                    // between one or two coloured ones.
                    case Pattern::Busy: index = (x * x + y) % 5 < 2 ? 0 : 1 + x % (colours - 1); break;  // short runs
                    case Pattern::Noise: index = static_cast<int>((seed >> 16) % 256); break;  // past the table too
                }
                art.At(x, y) = static_cast<ce::BYTE>(index);
            }
        }
    }

    // Not private, as DrawAndCheck draws from it; null until the first Select.
    ce::HDC memory_ = nullptr;

private:
    // A deque, because adding at its end leaves references to the earlier elements valid, and
    // tests hold on to what MakeArt returned.
    std::deque<Art> arts_;
    // Palettes stay alive until TearDown even when another has replaced them. The last one is the
    // one selected, which Recolour relies on.
    std::vector<ce::HPALETTE> palettes_;
    ce::HPALETTE oldPalette_ = nullptr;
    ce::HGDIOBJ oldBitmap_ = nullptr;
};

// Pictures large enough to be drawn from their converted form, every shape against the rule:
// odd widths and padded rows, one-pixel rows and columns, bottom-up bits, offsets into the
// strip, clipping at each edge, keyed and straight, runs long and short.
TEST_F(EightBitArtTest, LargePicturesDrawAsTheRuleSays) {
    struct Case {
        const char* what;
        ce::LONG width, height;
        bool bottomUp;
        std::size_t tableSize;
        Pattern pattern;
        Blit blit;
        ce::LONG destWidth, destHeight;
    };
    // Even after clipping each blit covers more than 1024 pixels, the smallest being the single
    // row of 1030. Reading past the picture from (9, 5) leaves 39 columns and 43 rows of the 48 to
    // draw, and the rest of the destination must not change.
    const Case cases[] = {
        {"a ring strip, second frame", 160, 48, false, 256, Pattern::Ring, {3, 2, 80, 48, 80, 0}, 90, 52},
        {"odd width, padded rows", 33, 41, false, 256, Pattern::Busy, {1, 1, 33, 41, 0, 0}, 36, 44},
        {"bottom-up, from an odd column", 161, 17, true, 256, Pattern::Noise, {0, 0, 150, 17, 11, 0}, 151, 18},
        {"one-pixel rows", 1030, 1, false, 256, Pattern::Busy, {2, 0, 1030, 1, 0, 0}, 1033, 1},
        {"one-pixel columns", 1, 1100, true, 256, Pattern::Noise, {0, 1, 1, 1100, 0, 0}, 2, 1102},
        {"a short table", 64, 32, false, 100, Pattern::Noise, {0, 0, 64, 32, 0, 0}, 64, 32},
        {"clipped left and top", 64, 40, false, 256, Pattern::Ring, {-5, -3, 64, 40, 0, 0}, 60, 37},
        {"clipped right and bottom", 64, 40, true, 256, Pattern::Busy, {10, 7, 64, 40, 0, 0}, 60, 40},
        {"starting and ending inside runs", 160, 20, false, 256, Pattern::Ring, {0, 0, 75, 20, 3, 0}, 75, 20},
        {"past the picture's edge", 48, 48, false, 256, Pattern::Ring, {0, 0, 48, 48, 9, 5}, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Art& art = MakeArt(c.width, c.height, c.bottomUp, c.tableSize);
        Fill(art, c.pattern, 200);
        // Entry 7 is a second key colour, so some of the ring's own pixels vanish when keyed.
        // Noise goes up to 255 and so past the palette's 200 colours, where black is expected.
        Select(art, 200, 1, 7);
        Surface& dest = Make(c.destWidth, c.destHeight);
        // The third draw repeats the first after a straight one, so whatever the straight draw
        // leaves behind must not affect a keyed one.
        for (bool keyed : {true, false, true}) DrawAndCheck(art, dest, c.blit, keyed);
        DeleteArt(art);
    }
}

// What is drawn follows the bits written straight into the section, a palette entry changed in
// place, a picture drawn through more palettes than are kept, and a bitmap made where a freed one
// was.
TEST_F(EightBitArtTest, DrawingFollowsTheBitsThePaletteAndTheBitmap) {
    Art& art = MakeArt(160, 40, false);
    Fill(art, Pattern::Ring, 50);
    Select(art, 50, 2);
    Surface& dest = Make(80, 40);
    // The two halves of one strip. Drawing them in turn from the same bitmap and palette checks
    // that a result for one window is not taken for the other.
    const Blit first{0, 0, 80, 40, 0, 0}, second{0, 0, 80, 40, 80, 0};
    DrawAndCheck(art, dest, first, true);
    DrawAndCheck(art, dest, second, true);

    {
        SCOPED_TRACE("bits written in the drawn frame, and outside it before it is drawn");
        art.At(3, 20) = 9;    // a ring pixel
        art.At(20, 20) = 12;  // in the keyed middle
        art.At(79, 39) = 0;   // the last pixel keyed out
        // Column 100 is column 20 of the second frame, in its keyed middle. The first frame is
        // drawn before the second, so the change must still be noticed after a draw that did not
        // include it.
        art.At(100, 10) = 4;  // the other frame
        DrawAndCheck(art, dest, first, true);
        DrawAndCheck(art, dest, second, true);
        // Turns the top row of a frame from one run of 80 coloured pixels into 40 runs of a single
        // pixel, so a row may need far more room than it did when first drawn.
        for (ce::LONG x = 0; x < art.width; ++x) art.At(x, 0) = static_cast<ce::BYTE>(x % 2 ? 0 : 5);  // many runs
        DrawAndCheck(art, dest, first, true);
        DrawAndCheck(art, dest, first, false);
        // The last column of a window whose width is no multiple of the row check's step.
        const Blit odd{0, 0, 75, 40, 3, 0};
        DrawAndCheck(art, dest, odd, true);
        // The window covers source columns 3 to 77, so column 77 is its last. Row 30 gets a
        // different colour there and row 31 becomes keyed: one change affects only the colour, the
        // other which pixels are drawn at all.
        art.At(77, 30) = 3;
        art.At(77, 31) = 0;
        DrawAndCheck(art, dest, odd, true);
    }
    {
        SCOPED_TRACE("a palette entry changed, one turned into the key colour and back");
        Recolour(art, 1, {250, 10, 10, 0});
        DrawAndCheck(art, dest, first, true);
        // The bytes do not change, yet the ring's pixels of index 2 must now disappear.
        Recolour(art, 2, {0, 8, 0, 0});
        DrawAndCheck(art, dest, first, true);
        // All three channels are too small for 565, since 1 >> 3, 2 >> 2 and 3 >> 3 are 0. The
        // entry is drawn as black, 0x0000, which is close to the key 0x0040 but must not be left
        // out.
        Recolour(art, 2, {1, 2, 3, 0});
        DrawAndCheck(art, dest, first, true);
    }
    {
        SCOPED_TRACE("more palettes in turn than are kept");
        // Each Select makes a new palette, also in the second round, where the colours of the
        // first come back in new objects.
        for (int round = 0; round < 2; ++round) {
            for (int seed = 0; seed < 6; ++seed) {
                // Seeds 0 and 3 add a twin of the key colour at entry 5, so which pixels are left
                // out differs between palettes and not just the colours.
                Select(art, 50, 10 + seed, seed % 3 == 0 ? 5 : -1);
                DrawAndCheck(art, dest, seed % 2 ? first : second, true);
            }
        }
    }
    {
        SCOPED_TRACE("a new bitmap of the same shape where the old one was");
        // Size, layout and palette colours all equal those at the start, and only the bytes
        // differ. Anything remembered for the deleted bitmap would show as the old ring in place
        // of the noise.
        DeleteArt(art);
        Art& again = MakeArt(160, 40, false);
        Fill(again, Pattern::Noise, 50);
        Select(again, 50, 2);
        DrawAndCheck(again, dest, first, true);
    }
}

// A byte written at any column of a drawn window is seen, whatever the window's width against
// the steps of the row check (below one step, at one, between and past them).
TEST_F(EightBitArtTest, ABitWrittenAtAnyColumnOfTheWindowIsDrawn) {
    for (const ce::LONG width : {1, 7, 15, 16, 17, 31, 32, 33, 47, 48, 65}) {
        SCOPED_TRACE(width);
        // The division rounds down, but the three extra rows more than make up for it: width 7
        // gives 146 + 3 = 149 rows and 1043 pixels, width 1 gives 1027.
        const ce::LONG height = 1024 / width + 3;  // enough pixels for the converted form
        Art& art = MakeArt(width + 5, height, false);
        Fill(art, Pattern::Busy, 40);
        Select(art, 40, 3);
        Surface& dest = Make(width + 2, height);
        // The window starts at source column 2 and leaves three columns after it, so it neither
        // starts nor ends with the bitmap's rows. The destination has one spare column on each
        // side to show pixels written too far.
        const Blit blit{1, 0, width, height, 2, 0};
        DrawAndCheck(art, dest, blit, true);
        for (ce::LONG x = 0; x < width; ++x) {
            // Moves one column right and one row down each time, starting again at the top when
            // the window is wider than it is high. Between two draws exactly one byte differs, so
            // each column has to be noticed by itself.
            ce::BYTE& pixel = art.At(2 + x, x % height);
            pixel = static_cast<ce::BYTE>(pixel == 0 ? 7 : 0);  // keyed in or out
            DrawAndCheck(art, dest, blit, true);
        }
        DeleteArt(art);
    }
}

// ---- StretchBlt

TEST_F(DrawingTest, StretchBltTakesTheNearestSourcePixel) {
    struct Case {
        int sourceWidth;
        int x, width;  // in the destination, which is 5 wide
        std::string row;  // source column per destination pixel, '.' untouched
    };
    // The middle of a destination pixel picks the source column: (2 * d + 1) * source / (2 *
    // width), rounded down. Going from 4 columns to 2 gives 1 and 3, and from 3 to 5 the values
    // 0.3, 0.9, 1.5, 2.1 and 2.7 give 00122. With a negative width at x = 4 the columns drawn are
    // 0 to 3.
    const Case cases[] = {
        {2, 0, 4, "0011."}, {4, 0, 2, "13..."}, {3, 0, 5, "00122"}, {5, 0, 3, "024.."},
        {4, 4, -4, "3210."},  // a negative width mirrors
        {1, 1, 3, ".000."},
    };
    Surface& source = Make(5, 1);
    std::map<WORD, char> legend = {{kWhite, '.'}};
    for (int i = 0; i < 5; ++i) {
        // Each source column gets its own shade of red, shown by the digit of the column, so a row
        // of the result reads as the list of columns it came from.
        source.At(i, 0) = static_cast<WORD>(0x0800 * (i + 1));
        legend[static_cast<WORD>(0x0800 * (i + 1))] = static_cast<char>('0' + i);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + " -> " + std::to_string(c.width));
        Surface& dest = Make(5, 1, kWhite);
        ASSERT_TRUE(ce::StretchBlt(dest.dc, c.x, 0, c.width, 1, source.dc, 0, 0, c.sourceWidth, 1, ce::SRCCOPY));
        EXPECT_EQ(Picture(dest, legend)[0], c.row);
    }

    // Up and down in both directions at once.
    Surface& square = Make(2, 2);
    Paint(square, {"RG", "BK"});
    Surface& big = Make(4, 4, kWhite);
    ASSERT_TRUE(ce::StretchBlt(big.dc, 0, 0, 4, 4, square.dc, 0, 0, 2, 2, ce::SRCCOPY));
    EXPECT_EQ(Picture(big, kLegend), (Rows{"RRGG", "RRGG", "BBKK", "BBKK"}));
    Surface& small = Make(2, 2, kWhite);
    // Halving takes rows and columns 1 and 3 of the large picture, one from each doubled pair, and
    // so brings back the original.
    ASSERT_TRUE(ce::StretchBlt(small.dc, 0, 0, 2, 2, big.dc, 0, 0, 4, 4, ce::SRCCOPY));
    EXPECT_EQ(Picture(small, kLegend), (Rows{"RG", "BK"}));

    EXPECT_EQ(ce::GetStretchBltMode(small.dc), ce::COLORONCOLOR);
    // The setter returns the mode that was in force before, and 0 for a value that is no mode, as
    // the next line checks.
    EXPECT_EQ(ce::SetStretchBltMode(small.dc, ce::HALFTONE), ce::COLORONCOLOR);
    EXPECT_EQ(ce::SetStretchBltMode(small.dc, 9), 0);
    // PATCOPY needs no source and BitBlt takes it, but the stretching call must refuse it.
    EXPECT_FALSE(ce::StretchBlt(small.dc, 0, 0, 2, 2, big.dc, 0, 0, 4, 4, ce::PATCOPY));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_NOT_SUPPORTED);
}

// ---- BitBlt

TEST_F(DrawingTest, BitBltConvertsFormatsAndClips) {
    // 24-bit and 8-bit sources become 565 pixels.
    struct {
        ce::BITMAPINFOHEADER header;
        ce::RGBQUAD colors[2];
    } eight{};
    eight.header = {sizeof(ce::BITMAPINFOHEADER), 2, -1, 1, 8, ce::BI_RGB, 0, 0, 0, 2, 0};
    eight.colors[0] = {255, 0, 0, 0};  // blue
    eight.colors[1] = {0, 8, 0, 0};    // the key
    void* bits = nullptr;
    ce::HBITMAP indexed = ce::CreateDIBSection(nullptr, reinterpret_cast<const ce::BITMAPINFO*>(&eight),
                                               ce::DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(indexed, nullptr);
    // Pixel 0 uses entry 1 and pixel 1 entry 0, so the result K, B also shows that the table is
    // consulted. These writes must come before bits is reused for the second section.
    static_cast<ce::BYTE*>(bits)[0] = 1;
    static_cast<ce::BYTE*>(bits)[1] = 0;
    // 24-bit pixels have no colour table, so the header alone serves as the BITMAPINFO. The height
    // is positive, but with a single row it makes no difference which way the rows run.
    ce::BITMAPINFOHEADER rgb = {sizeof(ce::BITMAPINFOHEADER), 2, 1, 1, 24, ce::BI_RGB, 0, 0, 0, 0, 0};
    ce::HBITMAP deep = ce::CreateDIBSection(nullptr, reinterpret_cast<const ce::BITMAPINFO*>(&rgb),
                                            ce::DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(deep, nullptr);
    // The bytes of a pixel are blue, green, red, so 0, 0, 255 is red. Only the six bytes of the
    // two pixels are written and not the row's padding.
    const ce::BYTE pixels[6] = {0, 0, 255, 0, 255, 0};  // red, green
    std::memcpy(bits, pixels, sizeof pixels);

    ce::HDC memory = ce::CreateCompatibleDC(nullptr);
    ce::HGDIOBJ old = ce::SelectObject(memory, indexed);
    Surface& dest = Make(4, 2, kWhite);
    ASSERT_TRUE(ce::BitBlt(dest.dc, 0, 0, 2, 1, memory, 0, 0, ce::SRCCOPY));
    ce::SelectObject(memory, deep);
    // Half of it lies outside the source, half of it outside the destination.
    ASSERT_TRUE(ce::BitBlt(dest.dc, 3, 1, 2, 1, memory, 0, 0, ce::SRCCOPY));
    // Source column 1 is green and column 2 does not exist, so only destination column 0 changes
    // and column 1 stays white.
    ASSERT_TRUE(ce::BitBlt(dest.dc, 0, 1, 2, 1, memory, 1, 0, ce::SRCCOPY));
    EXPECT_EQ(Picture(dest, kLegend), (Rows{"KB..", "G..R"}));
    ce::SelectObject(memory, old);
    EXPECT_TRUE(ce::DeleteDC(memory));
    EXPECT_TRUE(ce::DeleteObject(indexed));
    EXPECT_TRUE(ce::DeleteObject(deep));
}

TEST_F(DrawingTest, BitBltWithinOneBitmapAndWithoutASource) {
    Surface& s = Make(5, 2);
    Paint(s, {"RGBK.", "#####"});
    // Overlapping: every pixel moves one to the right.
    ASSERT_TRUE(ce::BitBlt(s.dc, 1, 0, 4, 1, s.dc, 0, 0, ce::SRCCOPY));
    // A plain loop from left to right would read pixels it had just written and spread the first R
    // over the row, giving RRRRR. The overlap requires copying from the right or through a buffer.
    EXPECT_EQ(Picture(s, kLegend)[0], "RRGBK");

    struct Case {
        ce::DWORD rop;
        WORD pixel;
    };
    ce::HBRUSH brush = ce::CreateSolidBrush(ce::RGB(0, 0, 255));
    ce::HGDIOBJ oldBrush = ce::SelectObject(s.dc, brush);
    // The order helps: black comes after white, so BLACKNESS has to really write its pixels
    // although the row was black to begin with.
    const Case cases[] = {{ce::WHITENESS, kWhite}, {ce::BLACKNESS, kBlack}, {ce::PATCOPY, kBlue}};
    for (const Case& c : cases) {
        // These operations need no source, so a null source DC is fine here; for SRCCOPY below it
        // is an error.
        ASSERT_TRUE(ce::BitBlt(s.dc, 1, 1, 2, 1, nullptr, 0, 0, c.rop));
        EXPECT_EQ(s.At(1, 1), c.pixel);
        EXPECT_EQ(s.At(2, 1), c.pixel);
        // The target covers columns 1 and 2, and its right edge, column 3, is not part of it.
        EXPECT_EQ(s.At(3, 1), kBlack);
    }
    EXPECT_FALSE(ce::BitBlt(s.dc, 0, 0, 1, 1, s.dc, 0, 0, 0x008800C6));  // SRCAND
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(ce::BitBlt(s.dc, 0, 0, 1, 1, nullptr, 0, 0, ce::SRCCOPY));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_HANDLE);
    ce::SelectObject(s.dc, oldBrush);
    EXPECT_TRUE(ce::DeleteObject(brush));
}

// ---- GradientFill

TEST_F(DrawingTest, GradientFillSpreadsTheChannelsAcrossTheRectangle) {
    Surface& s = Make(4, 4, kWhite);
    // Given from right to left: the colour still runs from the left vertex.
    const ce::TRIVERTEX across[2] = {{4, 0, 0xFF00, 0, 0, 0}, {0, 2, 0, 0, 0x8000, 0}};
    // Vertices 0 and 1 are opposite corners in any order. The rectangle runs from the smaller x
    // and y to the larger, and the right and bottom edges are left out.
    const ce::GRADIENT_RECT one{0, 1};
    ASSERT_TRUE(ce::GradientFill(s.dc, across, 2, &one, 1, ce::GRADIENT_FILL_RECT_H));
    // Columns take red 0, 63, 127, 191 and blue 128, 96, 64, 32.
    const WORD expected[4] = {ce::Rgb565(ce::RGB(0, 0, 128)), ce::Rgb565(ce::RGB(63, 0, 96)),
                              ce::Rgb565(ce::RGB(127, 0, 64)), ce::Rgb565(ce::RGB(191, 0, 32))};
    // The step is t / 4 of the way, so the last column, t = 3, does not reach the right vertex's
    // colour. Red there is 0xFF00 * 3 / 4 = 0xBF40, whose high byte is 191.
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(s.At(x, 0), expected[x]) << x;
        EXPECT_EQ(s.At(x, 1), expected[x]) << x;
        EXPECT_EQ(s.At(x, 2), kWhite) << x;
    }

    // Vertical, moved by the viewport and cut by the bitmap's edge.
    ce::SetViewportOrgEx(s.dc, 3, 0, nullptr);
    // The origin moves columns 0 and 1 to 3 and 4 of a bitmap 4 wide, so only column 3 can be
    // drawn.
    const ce::TRIVERTEX down[2] = {{0, 0, 0, 0, 0, 0}, {2, 4, 0, 0xFF00, 0, 0}};
    ASSERT_TRUE(ce::GradientFill(s.dc, down, 2, &one, 1, ce::GRADIENT_FILL_RECT_V));
    for (int y = 0; y < 4; ++y) {
        // The shift comes after the division, so green takes 0, 63, 127 and 191 down the rows.
        EXPECT_EQ(s.At(3, y), ce::Rgb565(ce::RGB(0, static_cast<ce::BYTE>(0xFF00 * y / 4 >> 8), 0))) << y;
    }
    EXPECT_EQ(s.At(2, 3), kWhite);

    // With two vertices the valid numbers are 0 and 1, so 2 points past the array and the call
    // must refuse it.
    const ce::GRADIENT_RECT wrong{0, 2};
    EXPECT_FALSE(ce::GradientFill(s.dc, down, 2, &wrong, 1, ce::GRADIENT_FILL_RECT_H));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(ce::GradientFill(s.dc, down, 2, &one, 1, 2));  // triangles
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_NOT_SUPPORTED);
}

// Horizontal gradients on the screen's format, pixel by pixel against the rule: each column the
// channels at t / span of the way, rising and falling, one column wide and many, cut at either
// edge of the bitmap.
TEST_F(DrawingTest, HorizontalGradientsTakeTheirColumnsChannelsOnTheScreensFormat) {
    struct Case {
        ce::LONG left, right, top, bottom;
        ce::TRIVERTEX a, b;
    };
    // A single column, 5 to 6, takes just the left vertex's colour. From -9 to 20 the span is 29
    // and bitmap column 0 is already at t = 9, so clipping must not restart the gradient at the
    // edge. From 30 to 61 only t up to 17 is visible.
    const Case cases[] = {
        {0, 37, 0, 3, {0, 0, 0x4000, 0x2000, 0x0000, 0}, {37, 3, 0x0000, 0x0000, 0xFF00, 0}},
        {5, 6, 1, 4, {5, 1, 0xFF00, 0x8000, 0x1200, 0}, {6, 4, 0x0100, 0xFF00, 0x0000, 0}},
        {-9, 20, 2, 5, {20, 2, 0xFFFF, 0x0000, 0x7F7F, 0}, {-9, 5, 0x0000, 0xFFFF, 0x8080, 0}},
        {30, 61, 0, 6, {30, 0, 0x0800, 0x0800, 0x0800, 0}, {61, 6, 0xF7F7, 0x0101, 0xABCD, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ".." << c.right);
        Surface& s = Make(48, 6, kWhite);
        const ce::TRIVERTEX vertices[2] = {c.a, c.b};
        const ce::GRADIENT_RECT one{0, 1};
        ASSERT_TRUE(ce::GradientFill(s.dc, vertices, 2, &one, 1, ce::GRADIENT_FILL_RECT_H));
        // The left vertex is where t = 0, whichever of the two was given first; the third case
        // gives the right one first.
        const ce::TRIVERTEX& from = c.a.x < c.b.x ? c.a : c.b;
        const ce::TRIVERTEX& to = c.a.x < c.b.x ? c.b : c.a;
        const ce::LONG span = c.right - c.left;
        // For a falling channel the difference is negative, and c0 is added before the shift to
        // the high byte. From 0xFFFF to 0 with t = 9 of 29 this is 65535 - 20338 = 45197, and
        // 45197 >> 8 = 176.
        auto channel = [&](ce::COLOR16 c0, ce::COLOR16 c1, ce::LONG t) {
            return static_cast<ce::BYTE>((c0 + (std::int64_t{c1} - c0) * t / span) >> 8);
        };
        for (ce::LONG y = 0; y < s.height; ++y) {
            for (ce::LONG x = 0; x < s.width; ++x) {
                WORD expected = kWhite;
                if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
                    const ce::LONG t = x - c.left;
                    expected = ce::Rgb565(ce::RGB(channel(from.Red, to.Red, t), channel(from.Green, to.Green, t),
                                                  channel(from.Blue, to.Blue, t)));
                }
                // Stops the test at the first wrong pixel, since one wrong step would usually
                // spoil many columns.
                ASSERT_EQ(s.At(x, y), expected) << "(" << x << ", " << y << ")";
            }
        }
    }
}

// ---- fills, frames, lines

TEST_F(DrawingTest, FillRectTakesBrushesAndSystemColours) {
    struct Case {
        const char* what;
        ce::HBRUSH brush;
        RECT rect;
        Rows picture;
    };
    ce::HBRUSH red = ce::CreateSolidBrush(ce::RGB(255, 0, 0));
    const auto stock = [](int which) { return static_cast<ce::HBRUSH>(ce::GetStockObject(which)); };
    // A system colour can be passed in place of a brush as its index plus one. The added one keeps
    // index 0 from looking like a null handle.
    const auto system = [](int index) { return reinterpret_cast<ce::HBRUSH>(static_cast<std::uintptr_t>(index + 1)); };
    // The null brush and the inverted rectangle leave the picture black but still count as
    // success, and the white brush's rectangle is cut at the bitmap's edges.
    const Case cases[] = {
        {"solid", red, {1, 1, 3, 2}, {"####", "#RR#", "####"}},
        {"black stock", stock(ce::BLACK_BRUSH), {0, 0, 4, 3}, {"####", "####", "####"}},
        {"white stock", stock(ce::WHITE_BRUSH), {2, 0, 9, 9}, {"##..", "##..", "##.."}},
        {"system window colour", system(ce::COLOR_WINDOW), {0, 2, 1, 3}, {"####", "####", ".###"}},
        {"null brush", stock(ce::NULL_BRUSH), {0, 0, 4, 3}, {"####", "####", "####"}},
        {"inverted", red, {3, 2, 1, 1}, {"####", "####", "####"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Surface& s = Make(4, 3, kBlack);
        EXPECT_EQ(ce::FillRect(s.dc, &c.rect, c.brush), 1);
        EXPECT_EQ(Picture(s, kLegend), c.picture);
    }
    Surface& s = Make(4, 3, kBlack);
    const RECT all{0, 0, 4, 3};
    EXPECT_EQ(ce::FillRect(s.dc, &all, reinterpret_cast<ce::HBRUSH>(0x123450)), 0);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_HANDLE);

    const RECT frame{0, 0, 4, 3};
    // The surface is still black after the refused fill. The frame is one pixel wide and lies
    // inside the rectangle.
    EXPECT_EQ(ce::FrameRect(s.dc, &frame, red), 1);
    EXPECT_EQ(Picture(s, kLegend), (Rows{"RRRR", "R##R", "RRRR"}));
    // FillRect and FrameRect got the brush as an argument and it was never selected, so it can be
    // deleted straight away.
    EXPECT_TRUE(ce::DeleteObject(red));

    // The stock brushes' colours.
    struct Stock {
        int which;
        ce::COLORREF color;
    };
    for (const Stock& k : {Stock{ce::WHITE_BRUSH, ce::RGB(255, 255, 255)}, Stock{ce::LTGRAY_BRUSH, ce::RGB(192, 192, 192)},
                           Stock{ce::GRAY_BRUSH, ce::RGB(128, 128, 128)}, Stock{ce::DKGRAY_BRUSH, ce::RGB(64, 64, 64)},
                           Stock{ce::BLACK_BRUSH, ce::RGB(0, 0, 0)}}) {
        ce::LOGBRUSH logical{};
        // GetObject returns the number of bytes it stored, here the whole LOGBRUSH.
        ASSERT_EQ(ce::GetObject(ce::GetStockObject(k.which), sizeof logical, &logical), static_cast<int>(sizeof logical));
        EXPECT_EQ(logical.lbStyle, ce::BS_SOLID);
        EXPECT_EQ(logical.lbColor, k.color) << k.which;
    }
}

TEST_F(DrawingTest, LinesLeaveOutTheirLastPoint) {
    Surface& s = Make(7, 5, kWhite);
    // Starts with values other than the expected 0, so a call that did not fill in the old
    // position would be noticed.
    ce::POINT previous{9, 9};
    ASSERT_TRUE(ce::MoveToEx(s.dc, 0, 0, &previous));
    EXPECT_EQ(previous.x, 0);
    // Draws (0, 0), (1, 1) and (2, 2). The point (3, 3) is not drawn but becomes the current
    // position.
    ASSERT_TRUE(ce::LineTo(s.dc, 3, 3));  // the diagonal
    const ce::POINT path[3] = {{1, 4}, {6, 4}, {6, 0}};
    ASSERT_TRUE(ce::Polyline(s.dc, path, 3));
    // Polyline leaves the current position where LineTo put it.
    ASSERT_TRUE(ce::LineTo(s.dc, 5, 3));
    // The path covers columns 1 to 5 of row 4, then column 6 from row 4 up to row 1, leaving out
    // its end (6, 0). The last LineTo starts at (3, 3) and draws columns 3 and 4, stopping before
    // (5, 3).
    EXPECT_EQ(Picture(s, kLegend), (Rows{"#......", ".#....#", "..#...#", "...##.#", ".######"}));

    // Thick, dashed and invisible pens.
    struct Case {
        int style, width;
        std::string row;  // the row of the line, and the rows either side
        std::string above, below;
    };
    // Width 3 spreads one row to either side of the line. The dash pen draws six pixels and skips
    // two, so ten columns end with two pixels of the second dash.
    const Case cases[] = {
        {ce::PS_SOLID, 3, "##########", "##########", "##########"},
        {ce::PS_DASH, 1, "######..##", "..........", ".........."},
        {ce::PS_NULL, 1, "..........", "..........", ".........."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Surface& line = Make(10, 3, kWhite);
        ce::HPEN pen = ce::CreatePen(c.style, c.width, ce::RGB(0, 0, 0));
        ASSERT_NE(pen, nullptr);
        ce::HGDIOBJ old = ce::SelectObject(line.dc, pen);
        EXPECT_EQ(old, ce::GetStockObject(ce::BLACK_PEN));
        ce::MoveToEx(line.dc, 0, 1, nullptr);
        // The end, column 10, is just past the surface; as a line leaves out its end, this fills
        // columns 0 to 9 exactly.
        ASSERT_TRUE(ce::LineTo(line.dc, 10, 1));
        EXPECT_EQ(Picture(line, kLegend), (Rows{c.above, c.row, c.below}));
        // A selected pen must not be deleted, and the handle has to survive the attempt: once the
        // old pen is back, the same call succeeds.
        EXPECT_FALSE(ce::DeleteObject(pen)) << "selected";
        ce::SelectObject(line.dc, old);
        EXPECT_TRUE(ce::DeleteObject(pen));
    }
    EXPECT_EQ(ce::CreatePen(7, 1, 0), nullptr);
    // One point does not make a line, so the call is refused.
    EXPECT_FALSE(ce::Polyline(s.dc, path, 1));
}

TEST_F(DrawingTest, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
    Surface& s = Make(5, 4, kWhite);
    ce::HBRUSH red = ce::CreateSolidBrush(ce::RGB(255, 0, 0));
    ce::HGDIOBJ old = ce::SelectObject(s.dc, red);
    ASSERT_TRUE(ce::Rectangle(s.dc, 0, 0, 5, 4));
    EXPECT_EQ(Picture(s, kLegend), (Rows{"#####", "#RRR#", "#RRR#", "#####"}));
    // Only the pen changes; the red brush stays selected for the second rectangle.
    ce::SelectObject(s.dc, ce::GetStockObject(ce::NULL_PEN));
    s.Clear(kWhite);
    ASSERT_TRUE(ce::Rectangle(s.dc, 0, 0, 5, 4));
    // Without an outline the filled area is one pixel smaller to the right and below, 4 by 3 here,
    // so the last column and row keep the white of Clear.
    EXPECT_EQ(Picture(s, kLegend), (Rows{"RRRR.", "RRRR.", "RRRR.", "....."}));
    ce::SelectObject(s.dc, ce::GetStockObject(ce::BLACK_PEN));
    // The brush must be out of the DC before it can be deleted.
    ce::SelectObject(s.dc, old);
    EXPECT_TRUE(ce::DeleteObject(red));
}

TEST_F(DrawingTest, SetPixelAndTheViewportOrigin) {
    Surface& s = Make(4, 3, kWhite);
    ce::POINT previous{7, 7};
    // From here on a logical point (x, y) is the bitmap's pixel (x + 2, y + 1), and drawing,
    // reading and the rectangle below all go through this shift.
    ASSERT_TRUE(ce::SetViewportOrgEx(s.dc, 2, 1, &previous));
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(previous.y, 0);
    EXPECT_EQ(ce::SetPixel(s.dc, 0, 0, ce::RGB(255, 0, 0)), ce::RGB(255, 0, 0));
    // The pixel keeps what 565 holds of the colour.
    EXPECT_EQ(ce::SetPixel(s.dc, 1, 1, ce::RGB(9, 5, 10)), ce::RGB(8, 4, 8));
    // Logical (2, 0) is column 4 of a bitmap with columns 0 to 3.
    EXPECT_EQ(ce::SetPixel(s.dc, 2, 0, 0), ce::CLR_INVALID) << "outside the bitmap";
    EXPECT_EQ(ce::GetPixel(s.dc, -2, -1), ce::RGB(255, 255, 255));
    // Becomes the single pixel at column 0, row 2, which shows that negative logical coordinates
    // are valid as long as the shifted ones lie inside.
    const RECT r{-2, 1, -1, 2};
    ce::FillRect(s.dc, &r, static_cast<ce::HBRUSH>(ce::GetStockObject(ce::BLACK_BRUSH)));
    // The question mark stands for a pixel without a letter in the legend. RGB(9, 5, 10) keeps 9
    // >> 3 = 1, 5 >> 2 = 1 and 10 >> 3 = 1, which makes 0x0821, at column 3, row 2.
    EXPECT_EQ(Picture(s, kLegend), (Rows{"....", "..R.", "#..?"}));
    ce::POINT now{};
    ASSERT_TRUE(ce::GetViewportOrgEx(s.dc, &now));
    EXPECT_EQ(now.x, 2);
}

TEST_F(DrawingTest, CheckBoxesAreFramedAndTicked) {
    struct Case {
        ce::UINT state;
        Rows picture;
    };
    const Case cases[] = {
        {0, {"########", "#......#", "#......#", "#......#", "#......#", "#......#", "#......#", "########"}},
        {ce::DFCS_CHECKED,
         {"########", "#......#", "#....#.#", "#...#..#", "#.#.#..#", "#..#...#", "#......#", "########"}},
    };
    for (const Case& c : cases) {
        // A red start makes each pixel the control fails to paint visible: both the black frame
        // and the white inside have to be drawn.
        Surface& s = Make(8, 8, kRed);
        RECT box{0, 0, 8, 8};
        ASSERT_TRUE(ce::DrawFrameControl(s.dc, &box, ce::DFC_BUTTON, c.state));
        EXPECT_EQ(Picture(s, kLegend), c.picture) << Lines(Picture(s, kLegend));
    }
    Surface& s = Make(8, 8, kRed);
    RECT box{0, 0, 8, 8};
    // Of the button states only the check box is drawn; a push button, and on the last line
    // another control type, must be refused.
    EXPECT_FALSE(ce::DrawFrameControl(s.dc, &box, ce::DFC_BUTTON, ce::DFCS_BUTTONPUSH));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(ce::DrawFrameControl(s.dc, &box, 3, 0));
}

}  // namespace
