// Texts in the fixed test face (every character a box 3 wide and 6 high in a 4 x 8 cell, a space
// nothing, '.' one pixel on the row above the baseline): formats, padding, frames, the check
// box, the ellipsis, the marquee, wrapping, taps and the bitmap font; and the bars' fills.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "platform/window/windows.h"
#include "tests/display/osd_test_support.h"

namespace {

using namespace osd_test;

constexpr COLORREF kInk = 0xFFFFFF;
constexpr WORD kInk565 = 0xFFFF;
// Colours are written as 0x00BBGGRR, so 0x0000FF is red and 0x080000 a very dark blue. Black is
// the empty canvas, and a pixel with another colour shows as '?'.
const std::map<WORD, char> kLegend = {{0, '.'}, {kInk565, 'X'}, {ce::Rgb565(0x0000FF), 'R'},
                                      {ce::Rgb565(0x080000), 'd'}};

class TextTest : public OsdTest {
protected:
    void TearDown() override {
        // The texts go first, because a text with a bitmap font may still refer to a picture that
        // the test only lent to the host. Both go before the base class takes the window down.
        texts.clear();
        pictures.clear();
        OsdTest::TearDown();
    }
    CZuOSDText& Text(std::uint32_t style, const ce::WCHAR* text, int w = 20, int h = 10, int x = 0, int y = 0) {
        // Appending to the vector moves the pointers and not the controls, so references returned
        // earlier stay valid while more texts are made.
        texts.push_back(Make<CZuOSDText>(Common(kOsdTypeText, 6000, style, w, h, x, y),
                                         FixedTextRecord(8, 4, kInk, text)));
        return *texts.back();
    }
    // The text drawn alone on a black canvas of its size.
    std::string Draw(CZuOSDText& text, int w = 20, int h = 10) {
        // A new canvas for each call, so nothing from an earlier drawing can show through.
        Canvas canvas(w, h);
        EXPECT_TRUE(text.Draw(canvas.context));
        return canvas.target.Picture(kLegend);
    }
    // The first and last column with ink, -1 when none.
    static std::pair<int, int> InkColumns(const std::string& picture) {
        // Looks at 'X' alone and ignores the row. "AB" from the left has its boxes in columns 0 to
        // 2 and 4 to 6 and so gives (0, 6).
        int first = -1, last = -1, column = 0;
        for (char c : picture) {
            if (c == '\n') {
                column = 0;
                continue;
            }
            if (c == 'X') {
                if (first < 0 || column < first) first = column;
                last = std::max(last, column);
            }
            ++column;
        }
        return {first, last};
    }
    std::vector<std::unique_ptr<CZuOSDText>> texts;
    std::vector<std::unique_ptr<CamDibBitmap>> pictures;
};

TEST_F(TextTest, AlignmentAndPadding) {
    struct Case {
        // The padding bits are counted in spaces of 4 pixels: 0x100000 moves the text by one,
        // 0x200000 by two, 0x800000 by four. Padding is part of the width that is aligned: one
        // leading space makes "AB" 12 wide, centred from 4, so its ink starts at 8.
        std::uint32_t style;
        int first, last;
    };
    const std::vector<Case> cases = {
        {0, 0, 6},                    // "AB" from the left
        {kOsdStyleCentre, 6, 12},     // 8 wide in 20
        {kOsdStyleRight, 12, 18},
        {0x100000, 4, 10},            // one leading space
        {0x200000, 8, 14},
        {0x800000 | 0x100000, 16, 18},  // the larger padding wins; B falls outside
        {0x100000 | kOsdStyleCentre, 8, 14},
        {0x1000000 | kOsdStyleRight, 8, 14},  // one trailing space
        {0x4000000 | kOsdStyleRight, 0, 6},   // three
        {0x1000000 | 0x100000, 4, 10},        // leading spaces win over trailing ones
    };
    for (const Case& c : cases) {
        CZuOSDText& text = Text(c.style, u"AB");
        const std::string picture = Draw(text);
        EXPECT_EQ(InkColumns(picture), std::make_pair(c.first, c.last)) << std::hex << c.style << "\n" << picture;
    }
    // One line is centred vertically: the 8-high cell in 10 rows, its box on rows 1 to 6.
    EXPECT_EQ(Draw(Text(0, u"A"), 4, 10), "....\nXXX.\nXXX.\nXXX.\nXXX.\nXXX.\nXXX.\n....\n....\n....\n");
}

TEST_F(TextTest, BackgroundAndFrames) {
    struct Case {
        const char* name;
        std::uint32_t style;
        int thickness;
        std::string picture;
    };
    const std::vector<Case> cases = {
        {"inset frame in the frame colour", kOsdTextInsetFrame, 1,
         "........\n"
         ".RRRRRR.\n"
         ".R....R.\n"
         ".R....R.\n"
         ".R....R.\n"
         ".RRRRRR.\n"
         "........\n"},
        {"two nested frames", kOsdTextNestedFrames, 2,
         "RRRRRRRR\n"
         "RRRRRRRR\n"
         "RR....RR\n"
         "RR....RR\n"
         "RR....RR\n"
         "RRRRRRRR\n"
         "RRRRRRRR\n"},
        {"raised frame", kOsdTextRaisedFrame, 1,
         "XXXXXXXd\n"
         "X......d\n"
         "X......d\n"
         "X......d\n"
         "X......d\n"
         "X......d\n"
         "dddddddd\n"},
    };
    for (const Case& c : cases) {
        // A space leaves no ink, so the picture shows the frame alone.
        CZuOSDText& text = Text(c.style, u" ", 8, 7);
        // Command 25 sets the frame colour. The raised frame does not use it: its edges come out
        // white and dark although red was set.
        EXPECT_EQ(text.Command(25, 0x0000FF, 0), 1);
        EXPECT_EQ(text.Command(47, c.thickness, 0), 0);
        // A negative thickness is dropped without an error, and the picture below still has to
        // show the thickness set before.
        EXPECT_EQ(text.Command(47, -3, 0), 0) << "ignored";
        EXPECT_EQ(Draw(text, 8, 7), c.picture) << c.name;
    }
    // No frame colour: the inset frame is left out; a background fills the whole box.
    CZuOSDText& filled = Text(kOsdTextInsetFrame, u" ", 4, 3);
    // Command 20 sets the background colour.
    EXPECT_EQ(filled.Command(20, 0x0000FF, 0), 1);
    EXPECT_EQ(Draw(filled, 4, 3), "RRRR\nRRRR\nRRRR\n");
}

TEST_F(TextTest, CheckBox) {
    CZuOSDText& box = Text(kOsdTextCheckBox, u"A", 16, 8);
    EXPECT_EQ(box.Command(6, 0, 0), 0);
    const std::string unchecked = Draw(box, 16, 8);
    // Command 5 sets the tick and command 6 reads it. On a text without the check box style both
    // return 0, as the end of this test shows.
    EXPECT_EQ(box.Command(5, 1, 0), 1);
    EXPECT_EQ(box.Command(6, 0, 0), 1);
    const std::string checked = Draw(box, 16, 8);
    EXPECT_NE(checked, unchecked) << "the tick shows";
    // The box takes (1, 1)-(7, 7), black framed and white inside; the text starts at side + 1 = 8.
    EXPECT_EQ(InkColumns(checked).first, 2);
    // Uses the top row, where there is no box yet, and searches from column 8 on, so it finds the
    // text's ink and nothing of the box.
    auto textColumns = [](const std::string& picture) {
        std::string row = picture.substr(0, picture.find('\n'));
        return row.find('X', 8);
    };
    EXPECT_EQ(textColumns(unchecked), 8u) << unchecked;

    CZuOSDText& bare = Text(kOsdTextCheckBox | kOsdTextNoBox, u"A", 16, 8);
    bare.Command(5, 1, 0);
    // The letter's box is 3 wide, so it fills columns 8 to 10, where it would also stand next to a
    // box.
    EXPECT_EQ(InkColumns(Draw(bare, 16, 8)), std::make_pair(8, 10)) << "no box, the text still moves";

    CZuOSDText& plain = Text(0, u"A", 16, 8);
    EXPECT_EQ(plain.Command(5, 1, 0), 0) << "not a check box";
    EXPECT_EQ(plain.Command(6, 0, 0), 0);
}

TEST_F(TextTest, EllipsisUnlessTheMarqueeRuns) {
    // What the platform draws for the shortened text.
    Canvas reference(20, 10);
    {
        // The expected picture is drawn from a plain text. Five characters of 4 pixels fill the 20
        // exactly, so two letters stay in front of the dots, whereas the full eight need 32.
        texts.push_back(Make<CZuOSDText>(Common(kOsdTypeText, 1, 0, 20, 10, 0, 0), FixedTextRecord(8, 4, kInk, u"AB...")));
        ASSERT_TRUE(texts.back()->Draw(reference.context));
    }
    const std::string shortened = reference.target.Picture(kLegend);

    CZuOSDText& text = Text(kOsdTextEllipsis | kOsdTextMarquee, u"ABCDEFGH");
    EXPECT_EQ(Draw(text), shortened);
    CZuOSDText& wide = Text(0, u"ABCDEFGH");
    EXPECT_NE(Draw(wide), shortened) << "without the style the text is cut";
    // Command 31 starts the marquee and 32 stops it. While it runs, the ellipsis style has no
    // effect.
    ASSERT_EQ(text.Command(31, 9, 100), 1);
    EXPECT_NE(Draw(text), shortened) << "a running marquee is not shortened";
    EXPECT_EQ(text.Command(32, 9, 0), 1);
}

TEST_F(TextTest, ACentredBlockOfLinesMovesDownByHalfTheRoomLeft) {
    // Two lines of the 8-high cell in 24 rows: 8 rows to spare with the style, none taken without.
    struct Case {
        std::uint32_t style;
        std::size_t firstInkRow;
    };
    const Case cases[] = {{kOsdTextLines, 0}, {kOsdTextLines | kOsdTextCentreBlock, 4}};
    for (const Case& c : cases) {
        // "AB CD" takes 20 pixels and the box has 12, so it breaks at the space. Two lines of 8
        // leave 8 of the 24 rows, half of which is 4.
        const std::string picture = Draw(Text(c.style, u"AB CD", 12, 24), 12, 24);
        // A row of the picture is 12 characters and a line break, so dividing the index by 13
        // gives the row.
        EXPECT_EQ(picture.find('X') / 13, c.firstInkRow) << std::hex << c.style << "\n" << picture;
    }
}

TEST_F(TextTest, MarqueeStepsAndWraps) {
    CZuOSDText& text = Text(kOsdTextMarquee, u"ABCD", 10, 10);  // 16 wide in 10
    // Command 33 moves a running marquee and is refused when none runs.
    EXPECT_EQ(text.Command(33, 1, 1), 0) << "not running";
    ASSERT_EQ(text.Command(31, 5, 100), 1);
    EXPECT_EQ(text.Command(31, 5, 100), 0) << "already running";
    EXPECT_TRUE(text.IsMarqueeRunning());
    // At offset 0 the third letter starts in column 8 and is cut at the right edge, so the ink
    // reaches column 9.
    EXPECT_EQ(InkColumns(Draw(text, 10, 10)), std::make_pair(0, 9));
    for (int tick = 1; tick <= 15; ++tick) {
        ASSERT_EQ(text.Command(33, 1, 1), 1);
        EXPECT_EQ(text.GetMarqueeOffset(), tick);
        // D's box, at 12 - tick, is the last ink once it is inside.
        const auto ink = InkColumns(Draw(text, 10, 10));
        // At tick 2 the last letter starts at 10, still outside; at tick 3 it starts at 9. At tick
        // 15 it would end at -1, which is also what InkColumns returns when there is no ink.
        if (tick >= 3) {
            EXPECT_EQ(ink.second, std::min(9, 14 - tick)) << "tick " << tick;
        }
    }
    // The 16th step reaches the full text width. The offset wraps to minus the box width, which
    // puts the text's start at column 10, just past the right edge, so this picture is blank.
    ASSERT_EQ(text.Command(33, 1, 1), 1);
    EXPECT_EQ(InkColumns(Draw(text, 10, 10)).first, -1) << "the whole width has passed";
    EXPECT_EQ(text.GetMarqueeOffset(), -10) << "re-enters from the right edge";
    ASSERT_EQ(text.Command(33, 1, 1), 1);
    // The offset is now -9, so the first letter starts at column 9 and shows one column.
    EXPECT_EQ(InkColumns(Draw(text, 10, 10)), std::make_pair(9, 9));

    struct Step {
        int a, b, offset;
    };
    // The first argument picks the distance, 1, 3 or 5 pixels for 1, 2 or 3, and the second the
    // direction. From -9, {3, 1} leads to -4 and {2, 1} to -1; then {1, 0} goes back to -2 and {3,
    // 0} to -7. A first argument of 0 puts the offset at 0.
    for (const Step& s : {Step{3, 1, -4}, Step{2, 1, -1}, Step{1, 0, -2}, Step{3, 0, -7}, Step{0, 1, 0}}) {
        ASSERT_EQ(text.Command(33, s.a, s.b), 1);
        EXPECT_EQ(text.GetMarqueeOffset(), s.offset) << s.a << ", " << s.b;
    }
    EXPECT_EQ(text.Command(32, 5, 0), 1);
    EXPECT_FALSE(text.IsMarqueeRunning());
    EXPECT_EQ(text.Command(33, 1, 1), 0);

    // A text that fits, an empty one or a hidden one does not scroll.
    EXPECT_EQ(Text(kOsdTextMarquee, u"AB", 10, 10).Command(31, 5, 100), 0);
    EXPECT_EQ(Text(kOsdTextMarquee, nullptr, 10, 10).Command(31, 5, 100), 0);
    CZuOSDText& hidden = Text(kOsdTextMarquee, u"ABCD", 10, 10);
    // Command 15 with 0 hides the control.
    hidden.Command(15, 0, 0);
    EXPECT_EQ(hidden.Command(31, 5, 100), 0);
    // The inset frame takes 4 from the room; the gap counts into the width.
    EXPECT_EQ(Text(kOsdTextMarquee | kOsdTextInsetFrame, u"A", 10, 10).Command(31, 5, 100), 0);
    EXPECT_EQ(Text(kOsdTextMarquee | kOsdTextInsetFrame, u"AB", 10, 10).Command(31, 5, 100), 1);
    EXPECT_EQ(Text(kOsdTextMarquee | 0x100000, u"AB", 10, 10).Command(31, 5, 100), 1) << "8 + a gap of 3 spaces";
}

TEST_F(TextTest, WrapBreaksAtSpacesAndBackslashes) {
    struct Case {
        // Wrapping changes the string by putting a space behind a backslash, which gives the line
        // a place to break. Spaces already in the text are left alone, and so is a text that fits
        // or has no place to break.
        const ce::WCHAR* text;
        int width;
        const ce::WCHAR* wrapped;
    };
    const std::vector<Case> cases = {
        {u"", 40, u""},
        {u"A", 1, u"A"},
        {u"Hello world", 100, u"Hello world"},
        {u"aaaa bbbb cccc", 30, u"aaaa bbbb cccc"},
        {u"ab\\cdef\\gh", 16, u"ab\\ cdef\\gh"},
        {u"one\\two\\three", 400, u"one\\two\\three"},
        {u"xxxxxxxxxxxxxxxxxxxxxxxx", 4, u"xxxxxxxxxxxxxxxxxxxxxxxx"},  // no break anywhere: it still ends
        {u"a\\\\\\b", 1, u"a\\ \\ \\ b"},
    };
    CZuOSDText& text = Text(kOsdTextLines, u"");
    for (const Case& c : cases) {
        CamString wrapped(c.text);
        // The command rewrites the caller's CamString through the pointer passed as an integer;
        // the control's own text is not involved.
        EXPECT_EQ(text.Command(34, c.width, reinterpret_cast<std::intptr_t>(&wrapped)), 1);
        EXPECT_EQ(wrapped, c.wrapped) << ce::WideToUtf8(c.text) << " became " << ce::WideToUtf8(wrapped.CStr());
    }
    EXPECT_EQ(text.Command(34, 10, 0), 0) << "no text";
}

TEST_F(TextTest, TapSendsTheIdOnlyWithItsStyle) {
    struct Case {
        std::uint32_t style;
        bool disabled, hidden;
        int x;
        // What OnLButtonDown has to return. A visible text takes a tap inside its box even when it
        // sends nothing, because it is disabled or lacks the 0x20 style. A tap at 25 is outside
        // the 20-wide box.
        bool taken;
        std::vector<ce::WPARAM> sent;
    };
    const std::vector<Case> cases = {
        {0x100021, false, false, 5, true, {6000}},
        {0x1, false, false, 5, true, {}},
        {0x21, true, false, 5, true, {}},
        {0x21, false, true, 5, false, {}},
        {0x21, false, false, 25, false, {}},
    };
    for (const Case& c : cases) {
        CZuOSDText& text = Text(c.style, u"AB");
        if (c.disabled) text.Command(3, 0, 0);
        if (c.hidden) text.Command(15, 0, 0);
        EXPECT_EQ(text.OnLButtonDown(ce::MK_LBUTTON, c.x, 5), c.taken) << std::hex << c.style;
        // The commands are collected before the button goes up, so the id has to be sent on the
        // press.
        EXPECT_EQ(TakeCommands(), c.sent) << std::hex << c.style;
        // The release is taken only with the 0x20 style and after a taken press, which includes
        // the disabled text.
        EXPECT_EQ(text.OnLButtonUp(0, c.x, 5), c.taken && (c.style & 0x20)) << std::hex << c.style;
    }
    // Pressed through the command: hidden 0, disabled a beep and 0, a label 0.
    CZuOSDText& label = Text(0, u"AB");
    EXPECT_EQ(label.Command(1, 0, 0), 0);
    // Command 8 tells whether the text acts as a button: 0 for a label, 1 with the 0x20 style.
    EXPECT_EQ(label.Command(8, 0, 0), 0);
    CZuOSDText& button = Text(0x20, u"AB");
    EXPECT_EQ(button.Command(8, 0, 0), 1);
    button.Command(3, 0, 0);
    // Cleared so that the single beep counted below can only come from the disabled press.
    windows().ClearBeeps();
    EXPECT_EQ(button.Command(1, 0, 0), 0);
    EXPECT_EQ(windows().Beeps().size(), 1u);
    EXPECT_TRUE(TakeCommands().empty());
}

// Counts its paints.
class CountingText : public CZuOSDText {
public:
    // Counts and then paints as the base class does, so a test can tell a text that was skipped
    // from one that painted nothing visible.
    bool Paint(ce::HDC dc, int origin, int y) override {
        ++paints;
        return CZuOSDText::Paint(dc, origin, y);
    }
    int paints = 0;
};

TEST_F(TextTest, TextSizeColourAndKeyCommands) {
    auto text = Make<CountingText>(Common(kOsdTypeText, 1, 0, 20, 10, 0, 0), FixedTextRecord(8, 4, kInk, nullptr));
    Canvas canvas(20, 10);
    EXPECT_TRUE(text->Draw(canvas.context));
    EXPECT_EQ(text->paints, 0) << "an empty text is not painted";
    // Command 2 sets the text from a pointer passed as an integer, a null pointer clears it, and
    // command 18 returns its length.
    EXPECT_EQ(text->Command(2, 0, reinterpret_cast<std::intptr_t>(u"ABC")), 1);
    EXPECT_EQ(text->Command(18, 0, 0), 3);
    EXPECT_TRUE(text->Draw(canvas.context));
    EXPECT_EQ(text->paints, 1);
    EXPECT_EQ(text->Command(2, 0, 0), 1);
    EXPECT_EQ(text->Command(18, 0, 0), 0);
    text->Command(2, 0, reinterpret_cast<std::intptr_t>(u"A"));

    EXPECT_EQ(text->Command(28, 0x0000FF, 0), 1);
    // InkColumns knows only white, so -1 means that no white is left after the change to red.
    EXPECT_EQ(InkColumns(Draw(*text)).first, -1);
    EXPECT_NE(Draw(*text).find('R'), std::string::npos) << "drawn in the new colour";

    // Command 43 overrides the size, 55 and 56 read the width and height in force, and 44 goes
    // back to the size from the record.
    EXPECT_EQ(text->Command(43, 30, 12), 0);
    EXPECT_EQ(text->Command(55, 0, 0), 30);
    EXPECT_EQ(text->Command(56, 0, 0), 12);
    EXPECT_EQ(text->PlacedRect(), CamRect(0, 0, 30, 12));
    EXPECT_EQ(text->Command(44, 0, 0), 0);
    EXPECT_EQ(text->PlacedRect(), CamRect(0, 0, 20, 10));

    // Command 50 overrides the colour key and 51 restores the one that Common put into the record.
    EXPECT_EQ(text->Command(50, 0x123456, 0), 0);
    EXPECT_EQ(text->GetColourKey(), 0x123456u);
    EXPECT_EQ(text->Command(51, 0, 0), 0);
    EXPECT_EQ(text->GetColourKey(), 0x000800u);
    // Command 4 reads the enabled state. Command 3 with 0 disables the text and returns 1 for
    // having done so.
    EXPECT_EQ(text->Command(4, 0, 0), 1);
    EXPECT_EQ(text->Command(3, 0, 0), 1);
    EXPECT_EQ(text->Command(4, 0, 0), 0);
}

TEST_F(TextTest, BitmapFont) {
    // Characters "012" as 3 x 4 frames: each a full cell of palette index 1, 2 or 3.
    pictures.push_back(MakeStrip(3, 3, 4, {0x000800, 0x0000FF, 0xFFFFFF, 0x080000}, 0,
                                 [](int f, int, int) { return f + 1; }));
    // The picture has to be in the host before the text is made, because Init fails when the host
    // does not have it.
    host.pictures[300] = pictures.back().get();
    CZuOSDTextRecord record{};
    record.fontImageId = 300;
    record.fontKind = 1;
    record.replace = 0x0000FF;  // '0' in red becomes white
    record.textColor = 0xFFFFFF;
    record.cellWidth = 3;
    record.cellHeight = 4;
    // A character's place in this string is its frame in the strip: '2' is frame 2, which is drawn
    // with palette index 3 and shows as 'd'.
    record.characters = u"012";
    record.text = u"20x1";
    texts.push_back(Make<CZuOSDText>(Common(kOsdTypeText, 1, kOsdStyleCentre, 16, 6, 0, 0), record));
    // Four cells of 3 centred in 16 start at 2; the unknown x leaves its cell empty.
    EXPECT_EQ(Draw(*texts.back(), 16, 6),
              "................\n"
              "..dddXXX...XXX..\n"
              "..dddXXX...XXX..\n"
              "..dddXXX...XXX..\n"
              "..dddXXX...XXX..\n"
              "................\n");

    record.fontKind = 2;
    // Make expects Init to succeed, so an unknown kind is accepted there and turned down only when
    // the text is drawn.
    texts.push_back(Make<CZuOSDText>(Common(kOsdTypeText, 1, 0, 16, 6, 0, 0), record));
    Canvas canvas(16, 6);
    EXPECT_FALSE(texts.back()->Draw(canvas.context)) << "only kind 1 draws";

    // The host has no picture 301, so this Init has to fail.
    record.fontImageId = 301;
    auto missing = std::make_unique<CZuOSDText>();
    EXPECT_FALSE(missing->Init(owner, CamRect(0, 0, 16, 6), Common(kOsdTypeText, 1, 0, 16, 6, 0, 0), record, &host));
    auto orphan = std::make_unique<CZuOSDText>();
    // The platform font needs no picture, yet Init refuses a null host.
    EXPECT_FALSE(orphan->Init(owner, CamRect(0, 0, 16, 6), Common(kOsdTypeText, 1, 0, 16, 6, 0, 0),
                              FixedTextRecord(8, 4, kInk, u"A"), nullptr));
}

class BarTest : public OsdTest {
protected:
    std::unique_ptr<CZuOSDBar> Bar(std::uint32_t style, int length, COLORREF colour, int w = 8, int h = 2) {
        // The bar stands at (2, 1) and is 8 x 2 by default, so on a 12 x 4 canvas it covers
        // columns 2 to 9 and rows 1 and 2.
        return Make<CZuOSDBar>(Common(kOsdTypeBar, 5000, style, w, h, 2, 1), CZuOSDBarRecord{length, colour});
    }
};

TEST_F(BarTest, SolidAndGradientFills) {
    struct Case {
        const char* name;
        std::uint32_t style;
        COLORREF first, second;
        std::string row;  // row 1 of a 12 x 4 canvas
    };
    const std::vector<Case> cases = {
        {"solid, straight into the target", 0x10001, 0x0000FF, 0x0000FF, "..RRRRRRRR.."},
        {"solid through the scratch image", 0x1, 0x0000FF, 0x0000FF, "..RRRRRRRR.."},
        {"gradient, left to right", 0x10002, 0x000000, 0xFFFFFF, "...1234567.."},
        {"gradient in the key colour paints nothing", 0x10002, 0x000800, 0x000800, "............"},
        {"neither fill", 0x10000, 0x0000FF, 0x0000FF, "............"},
    };
    for (const Case& c : cases) {
        auto bar = Bar(c.style, 4, c.first);
        // Command 7 sets both ends of the gradient; the solid rows pass the same colour twice. The
        // length is 4, yet the expected fills span the full width of 8.
        EXPECT_EQ(bar->Command(7, static_cast<int>(c.first), static_cast<std::intptr_t>(c.second)), 1);
        Canvas canvas(12, 4);
        EXPECT_TRUE(bar->Draw(canvas.context)) << c.name;
        std::map<WORD, char> legend = {{ce::Rgb565(0x0000FF), 'R'}};
        for (int i = 1; i < 8; ++i) {
            // Column i of the 8 has i/8 of full white, 31 for the first step and 127 for the
            // fourth. Column 0 is black and so shows as '.', which is why the expected row starts
            // its digits one column later.
            const BYTE v = static_cast<BYTE>(0xFF * i / 8);
            legend[ce::Rgb565(ce::RGB(v, v, v))] = static_cast<char>('0' + i);
        }
        legend[0] = '.';
        const std::string picture = canvas.target.Picture(legend);
        // A row takes 13 characters with its line break, so 13 is the start of row 1 and 39 that
        // of row 3, the first row below the bar.
        EXPECT_EQ(picture.substr(13, 12), c.row) << c.name << "\n" << picture;
        EXPECT_EQ(picture.substr(39, 12), "............") << c.name << ": the bar is 2 high";
    }
}

TEST_F(BarTest, LengthCommands) {
    auto bar = Bar(0x10001, 0, 0x0000FF);
    Canvas canvas(12, 4);
    ASSERT_TRUE(bar->Draw(canvas.context));
    // Pixel (3, 1) lies inside the bar, so it shows whether the bar was drawn at all.
    EXPECT_EQ(canvas.target.At(3, 1), 0) << "length 0 is not drawn";
    // Command 30 with 1 lets a bar of length 0 be drawn.
    EXPECT_EQ(bar->Command(30, 1, 0), 1);
    ASSERT_TRUE(bar->Draw(canvas.context));
    EXPECT_EQ(canvas.target.At(3, 1), ce::Rgb565(0x0000FF)) << "unless drawn at zero";

    // Command 11 takes the new length in its last argument, and command 12 reads back the length
    // in force.
    EXPECT_EQ(bar->Command(11, 0, 5), 1);
    EXPECT_EQ(bar->Command(12, 0, 0), 5);
    EXPECT_EQ(bar->Command(11, 0, 50), 1);
    EXPECT_EQ(bar->Command(12, 0, 0), 8) << "limited to the width";
    // As with a text, 43 overrides the size, 55 reads the width and 44 restores the width of 8
    // from the record.
    EXPECT_EQ(bar->Command(43, 20, 3), 0);
    EXPECT_EQ(bar->Command(55, 0, 0), 20);
    EXPECT_EQ(bar->Command(44, 0, 0), 0);
    EXPECT_EQ(bar->Command(55, 0, 0), 8);

    auto orphan = std::make_unique<CZuOSDBar>();
    // A bar asks for no picture here, but its Init refuses a null host as well.
    EXPECT_FALSE(orphan->Init(owner, CamRect(0, 0, 8, 2), Common(kOsdTypeBar, 1, 0, 8, 2, 0, 0), {1, 0}, nullptr));
}

}  // namespace
