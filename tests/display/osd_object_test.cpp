// The control base: placement, the commands every class shares (run on each class), the turn
// between window and layout frame, and the rules of the drawing path that decide whether a
// control is painted at all.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/display/osd_test_support.h"

namespace {

using namespace osd_test;

// One control of each class at (10, 20), 64 x 30, placed in variant 0.
template <class Control>
struct Maker;

template <>
struct Maker<CZuOSDIcon> {
    // The host stores a bare pointer to the picture, so the caller owns the picture through the
    // reference parameter and has to keep it until the icon is gone. The text and bar makers take
    // the same parameter unnamed, which lets the fixture call all three in one way.
    static std::unique_ptr<CZuOSDIcon> Make(OsdTest& test, FakeHost& host, std::unique_ptr<CamDibBitmap>& picture,
                                            const CZuOSDCommonRecord& common, ce::HWND owner) {
        picture = MakeStrip(2, 8, 8, {0x000000, 0xFFFFFF}, 0, [](int, int, int) { return 1; });
        host.pictures[500] = picture.get();
        auto icon = std::make_unique<CZuOSDIcon>();
        // The rectangle starts at (0, 0) and gives only the size; the position comes from the
        // common record. EXPECT is used because ASSERT needs a function returning void, so after a
        // failed Init the failure is recorded and the control is still returned.
        EXPECT_TRUE(icon->Init(owner, CamRect(0, 0, common.width, common.height), common, IconRecord(500, 2), &host));
        (void)test;
        return icon;
    }
    static constexpr std::int32_t kType = kOsdTypeIcon;
};

template <>
struct Maker<CZuOSDText> {
    static std::unique_ptr<CZuOSDText> Make(OsdTest&, FakeHost& host, std::unique_ptr<CamDibBitmap>&,
                                            const CZuOSDCommonRecord& common, ce::HWND owner) {
        auto text = std::make_unique<CZuOSDText>();
        EXPECT_TRUE(text->Init(owner, CamRect(0, 0, common.width, common.height), common,
                               FixedTextRecord(10, 6, 0xFFFFFF, u"Text"), &host));
        return text;
    }
    static constexpr std::int32_t kType = kOsdTypeText;
};

template <>
struct Maker<CZuOSDBar> {
    static std::unique_ptr<CZuOSDBar> Make(OsdTest&, FakeHost& host, std::unique_ptr<CamDibBitmap>&,
                                           const CZuOSDCommonRecord& common, ce::HWND owner) {
        auto bar = std::make_unique<CZuOSDBar>();
        EXPECT_TRUE(bar->Init(owner, CamRect(0, 0, common.width, common.height), common, {10, 0x0000FF}, &host));
        return bar;
    }
    static constexpr std::int32_t kType = kOsdTypeBar;
};

// The fixture runs the shared commands against whichever class the type list supplies. Maker hides
// what differs between them: the specific record each Init takes, and the picture that only the
// icon needs.
template <class Control>
class CommonCommandTest : public OsdTest {
protected:
    void SetUp() override {
        OsdTest::SetUp();
        // Id 77, style 0, 64 x 30 at (10, 20) for variant 0. The tests below rely on the other two
        // placements being different: variant 1 at (110, 220) and variant 2 at (210, 420).
        common = Common(Maker<Control>::kType, 77, 0, 64, 30, 10, 20);
        control = Maker<Control>::Make(*this, host, picture, common, owner);
        control->SetScreenSize(480, 800);
    }
    // The control goes before the picture, because the host still points at that picture while an
    // icon exists. The base fixture, which supplies host and owner, is torn down last.
    void TearDown() override {
        control.reset();
        picture.reset();
        OsdTest::TearDown();
    }
    // Commands 52 and 53 answer x and y of the placement variant chosen by the second argument of
    // SetOrientation, so the same call gives different points after a change of variant.
    CamPoint Position() { return {control->Command(52, 0, 0), control->Command(53, 0, 0)}; }

    CZuOSDCommonRecord common{};
    std::unique_ptr<CamDibBitmap> picture;
    std::unique_ptr<Control> control;
};

using ControlClasses = ::testing::Types<CZuOSDIcon, CZuOSDText, CZuOSDBar>;
// Each TYPED_TEST is compiled once per class in the list. The fixture is then a dependent base,
// which is why the tests reach its members through this->.
TYPED_TEST_SUITE(CommonCommandTest, ControlClasses);

// Command 15 sets visibility and 16 reads it. TakePaints hands over the redraw requests gathered
// so far and empties the list, so each check sees only what happened since the previous one.
TYPED_TEST(CommonCommandTest, ShowHideRedrawsOnlyOnChange) {
    auto& c = *this->control;
    EXPECT_EQ(c.Command(16, 0, 0), 1) << "the record says visible";
    EXPECT_EQ(c.Command(15, 1, 0), 1);
    EXPECT_TRUE(this->TakePaints().empty()) << "already shown";
    EXPECT_EQ(c.Command(15, 0, 0), 1);
    EXPECT_EQ(c.Command(16, 0, 0), 0);
    EXPECT_TRUE(c.IsHidden());
    // Hiding requests the rectangle the control occupied, (10, 20) to (10 + 64, 20 + 30), so that
    // what lies beneath can be painted again.
    EXPECT_EQ(this->TakePaints(), std::vector<CamRect>{CamRect(10, 20, 74, 50)});
    // A nonzero argument other than 1 also means show, and the query still answers a plain 1.
    EXPECT_EQ(c.Command(15, 7, 0), 1);
    EXPECT_EQ(c.Command(16, 0, 0), 1);
    EXPECT_EQ(this->TakePaints().size(), 1u);
}

// Commands 21, 22 and 23 place variants 0, 1 and 2, and 54 places the current one. Each variant
// remembers one earlier position, which 26 brings back for all three at once.
TYPED_TEST(CommonCommandTest, MovesKeepTheOldPositionForRestore) {
    auto& c = *this->control;
    EXPECT_EQ(c.Command(26, 0, 0), 1);
    EXPECT_EQ(this->Position(), CamPoint(10, 20)) << "restore right after creation keeps the record";
    // Unlike a move to the same place, a restore requests a redraw even when the position does not
    // change.
    EXPECT_EQ(this->TakePaints(), std::vector<CamRect>{CamRect(10, 20, 74, 50)});

    // This move changes nothing but still counts as the last one, so the saved position stays (10,
    // 20). The next move to (30, 40) saves (10, 20) again, and that is what the restore near the
    // end finds.
    EXPECT_EQ(c.Command(21, 10, 20), 1);
    EXPECT_TRUE(this->TakePaints().empty()) << "the position it already has";
    EXPECT_EQ(c.Command(21, 30, 40), 1);
    EXPECT_EQ(this->TakePaints(), std::vector<CamRect>{CamRect(30, 40, 94, 70)});
    EXPECT_EQ(this->Position(), CamPoint(30, 40));

    // Variant 1 is placed only when the picture is turned to 3; variant 2 always.
    EXPECT_EQ(c.Command(22, 5, 6), 1);
    EXPECT_TRUE(this->TakePaints().empty());
    EXPECT_EQ(c.Command(23, 7, 8), 1);
    EXPECT_EQ(this->TakePaints(), std::vector<CamRect>{CamRect(7, 8, 71, 38)});

    c.SetOrientation(0, 2);
    EXPECT_EQ(this->Position(), CamPoint(7, 8));
    // The history is one step deep. Command 23 saved (210, 420) and stored (7, 8); this one saves
    // (7, 8) and stores (50, 60). The later restore therefore gives (7, 8), not the position from
    // the record.
    EXPECT_EQ(c.Command(54, 50, 60), 1);
    EXPECT_TRUE(this->TakePaints().empty()) << "54 never redraws";
    EXPECT_EQ(this->Position(), CamPoint(50, 60));
    c.SetOrientation(0, 1);
    EXPECT_EQ(this->Position(), CamPoint(5, 6));
    c.SetOrientation(0, 3);
    EXPECT_EQ(this->Position(), CamPoint(30, 40)) << "variant 3 places like 0";

    // This is sent while variant 3 is current, yet the checks that follow find variants 0, 1 and 2
    // all restored.
    EXPECT_EQ(c.Command(26, 0, 0), 1);
    c.SetOrientation(0, 0);
    EXPECT_EQ(this->Position(), CamPoint(10, 20));
    c.SetOrientation(0, 1);
    EXPECT_EQ(this->Position(), CamPoint(110, 220));
    c.SetOrientation(0, 2);
    EXPECT_EQ(this->Position(), CamPoint(7, 8)) << "saved by 54, after 23";
}

TYPED_TEST(CommonCommandTest, MovingATurnedControlStoresWithoutRedraw) {
    auto& c = *this->control;
    // The first argument turns the picture and the second picks the placement variant; the two are
    // independent. Command 21 redraws at orientation 0 but not here at 1, even though variant 0 is
    // the one in use.
    c.SetOrientation(1, 0);
    EXPECT_EQ(c.Command(21, 30, 40), 1);
    EXPECT_TRUE(this->TakePaints().empty());
    c.SetOrientation(3, 1);
    EXPECT_EQ(c.Command(22, 30, 40), 1);
    // At orientation 3 the sides swap, so the requested rectangle ends at (30 + 30, 40 + 64) =
    // (60, 104).
    EXPECT_EQ(this->TakePaints(), std::vector<CamRect>{CamRect(30, 40, 60, 104)}) << "turned: 30 x 64";
}

// Command 45 shifts all three variants, each along its own axes, and 46 takes back the latest
// shift only. A second 46 finds nothing to undo and does not redraw, though it still answers 1.
TYPED_TEST(CommonCommandTest, ShiftTwiceUndoesOnlyTheSecond) {
    auto& c = *this->control;
    EXPECT_EQ(c.Command(46, 0, 0), 1);
    EXPECT_TRUE(this->TakePaints().empty()) << "nothing to undo";

    EXPECT_EQ(c.Command(45, 3, 4), 1);  // variant 0: x - b, y + a
    EXPECT_EQ(this->Position(), CamPoint(6, 23));
    // From (6, 23) with a = 1 and b = 2, variant 0 moves to (6 - 2, 23 + 1) = (4, 24). The undo
    // returns to (6, 23), not to the starting (10, 20).
    EXPECT_EQ(c.Command(45, 1, 2), 1);
    EXPECT_EQ(this->Position(), CamPoint(4, 24));
    EXPECT_EQ(this->TakePaints().size(), 2u);
    EXPECT_EQ(c.Command(46, 0, 0), 1);
    EXPECT_EQ(this->Position(), CamPoint(6, 23));
    EXPECT_EQ(this->TakePaints().size(), 1u);
    EXPECT_EQ(c.Command(46, 0, 0), 1);
    EXPECT_EQ(this->Position(), CamPoint(6, 23)) << "the shift is forgotten once undone";
    EXPECT_TRUE(this->TakePaints().empty());

    // Only the first shift, a = 3 and b = 4, is left in the other variants too, so the undo
    // reached them although variant 0 was current when it was sent.
    c.SetOrientation(0, 2);  // variant 2: x + a, y + b
    EXPECT_EQ(this->Position(), CamPoint(210 + 3, 420 + 4));
    c.SetOrientation(0, 1);  // variant 1: x + b, y - a
    EXPECT_EQ(this->Position(), CamPoint(110 + 4, 220 - 3));
}

// An unknown command answers 0, which is also what 16 answers for a hidden control, so the value
// alone does not tell the two apart.
TYPED_TEST(CommonCommandTest, SizeQueriesAndUnknownCommands) {
    auto& c = *this->control;
    EXPECT_EQ(c.Command(55, 0, 0), 64);
    EXPECT_EQ(c.Command(56, 0, 0), 30);
    EXPECT_EQ(c.Command(9999, 1, 1), 0);
    EXPECT_EQ(c.Command(0, 1, 1), 0);
}

// With a null owner the commands still answer 1, as they do with one; just the redraw request is
// dropped. The fixture's own control receives no command here, so the empty list speaks for the
// lone one.
TYPED_TEST(CommonCommandTest, WithoutOwnerNothingIsRedrawn) {
    auto lone = Maker<TypeParam>::Make(*this, this->host, this->picture, this->common, nullptr);
    EXPECT_EQ(lone->Command(15, 0, 0), 1);
    EXPECT_EQ(lone->Command(21, 1, 2), 1);
    EXPECT_EQ(lone->Command(45, 1, 2), 1);
    EXPECT_TRUE(this->TakePaints().empty());
}

class ObjectTest : public OsdTest {};

// Orientations 1 and 3 swap width and height around a fixed top left corner: (10, 20) to (10 + 30,
// 20 + 64) = (40, 84).
TEST_F(ObjectTest, PlacementTurnsTheSizeWithTheOrientation) {
    auto bar = Make<CZuOSDBar>(Common(kOsdTypeBar, 1, 0, 64, 30, 10, 20), CZuOSDBarRecord{1, 0});
    struct Case {
        ce::DWORD orientation;
        CamRect placed;
    };
    // Orientation 2 comes last on purpose of the check: after two turned placements the bar must
    // be 64 x 30 again, so each placement starts from the unturned size rather than from the
    // previous result.
    for (const Case& c : {Case{0, {10, 20, 74, 50}}, Case{1, {10, 20, 40, 84}}, Case{3, {10, 20, 40, 84}},
                          Case{2, {10, 20, 74, 50}}}) {
        bar->SetOrientation(c.orientation, 0);
        EXPECT_EQ(bar->PlacedRect(), c.placed) << "orientation " << c.orientation;
    }
}

// The style is not tested as a mask of independent bits. 0x10 and 0x80 each make a control
// interactive but 0x90 does not, and 0x21 does while 0x11 does not. A simple check for any of
// these bits would fail the mixed cases.
TEST_F(ObjectTest, InteractiveStyles) {
    struct Case {
        std::uint32_t style;
        bool interactive;
    };
    for (const Case& c : {Case{0x10, true}, Case{0x20, true}, Case{0x21, true}, Case{0x80, true},
                          Case{0x80000000u, true}, Case{0x90, false}, Case{0x11, false}, Case{0x80000010u, false},
                          Case{0, false}, Case{0x10000, false}}) {
        auto bar = Make<CZuOSDBar>(Common(kOsdTypeBar, 1, c.style, 4, 4, 0, 0), CZuOSDBarRecord{1, 0});
        EXPECT_EQ(bar->IsInteractive(), c.interactive) << std::hex << c.style;
    }
}

// The layout is 480 wide and 800 high. Under rotation 3 a window point becomes (480 - y, x), so
// (700, 100) gives (380, 700).
TEST_F(ObjectTest, RotationMapsBetweenWindowAndLayout) {
    auto bar = Make<CZuOSDBar>(Common(kOsdTypeBar, 1, 0, 4, 4, 0, 0), CZuOSDBarRecord{1, 0});
    bar->SetRotation(3);
    EXPECT_EQ(bar->LayoutPointFromWindow({700, 100}), CamPoint(380, 700));

    struct Case {
        ce::DWORD rotation;
        CamRect layout, window;
    };
    // Rotation 3 takes the layout's x range 10 to 74 to the window's y range 480 - 74 = 406 to 480
    // - 10 = 470. Rotation 1 takes the y range 20 to 50 to the x range 800 - 50 = 750 to 800 - 20
    // = 780.
    for (const Case& c : {Case{0, {10, 20, 74, 50}, {10, 20, 74, 50}}, Case{3, {10, 20, 74, 50}, {20, 406, 50, 470}},
                          Case{1, {10, 20, 74, 50}, {750, 10, 780, 74}}}) {
        bar->SetRotation(c.rotation);
        CamRect rect = c.layout;
        // Both conversions change the rectangle in place using the rotation set just before, so
        // the second has to bring back exactly what the first was given.
        bar->RotateRect(rect);
        EXPECT_EQ(rect, c.window) << "rotation " << c.rotation;
        bar->LayoutRectFromWindow(rect);
        EXPECT_EQ(rect, c.layout) << "back, rotation " << c.rotation;
        // Each corner pixel of the window rectangle maps into the layout rectangle.
        for (const ce::POINT corner : {ce::POINT{c.window.left, c.window.top},
                                       ce::POINT{c.window.right - 1, c.window.bottom - 1}}) {
            const CamPoint p = bar->LayoutPointFromWindow(corner);
            // The right and bottom edges count as inside here. Under rotation 3 the window corner
            // (20, 406) maps to x = 480 - 406 = 74, which is the layout rectangle's right edge
            // itself.
            const bool inside = p.x >= c.layout.left && p.x <= c.layout.right && p.y >= c.layout.top &&
                                p.y <= c.layout.bottom;
            EXPECT_TRUE(inside) << "rotation " << c.rotation;
        }
    }
}

// Independent of the drawing path: for each destination pixel of the turned block (h wide, w
// high), the index of the source pixel it shows. Orientation 1 turns clockwise (the bottom-left
// source pixel lands top left), 3 counter-clockwise (the top-right one does).
std::vector<std::size_t> NestedLoopTurn(int rowLength, int w, int h, int orientation, int destRowLength) {
    // Destination rows hold destRowLength entries, which must be at least h. Entries past column h
    // keep 0, which looks like a valid source index, so the caller must skip them.
    std::vector<std::size_t> origin(static_cast<std::size_t>(destRowLength) * w, 0);
    for (int dy = 0; dy < w; ++dy) {
        for (int dx = 0; dx < h; ++dx) {
            // For a 13 x 9 block, destination (0, 0) shows source (0, 8) under orientation 1 and
            // source (12, 0) under 3. Any orientation other than 1 is treated as 3.
            const int sx = orientation == 1 ? dy : w - 1 - dy;
            const int sy = orientation == 1 ? h - 1 - dx : dx;
            origin[static_cast<std::size_t>(dy) * destRowLength + dx] = static_cast<std::size_t>(sy) * rowLength + sx;
        }
    }
    return origin;
}

// Blocks around the eight-pixel steps of the 16-bit turn and the sixteen-pixel steps of the
// 8-bit one too: whole steps, a pixel over and under, in images whose rows are longer than the
// block.
TEST(RotateBlitTest, MatchesANestedLoopTurn) {
    // The turned image has 27 rows of 25 pixels, so kRows serves as the destination's row length
    // below. Blocks 27 wide or 25 high reach the very edge of the image.
    constexpr int kRowLength = 27, kRows = 25;
    const std::size_t pixels = kRowLength * kRows;
    struct Case {
        int orientation, w, h;
    };
    for (const Case& c : {Case{1, 13, 9}, Case{3, 13, 9}, Case{1, 5, 3}, Case{3, 5, 3}, Case{1, 1, 9}, Case{3, 13, 1},
                          Case{1, 16, 8}, Case{3, 16, 8}, Case{1, 17, 23}, Case{3, 17, 23}, Case{1, 24, 25},
                          Case{3, 24, 25}, Case{1, 7, 16}, Case{3, 27, 15}, Case{1, 27, 1}, Case{3, 8, 8},
                          Case{1, 16, 16}, Case{3, 16, 16}, Case{1, 17, 15}, Case{3, 15, 17}, Case{1, 27, 17},
                          Case{3, 17, 25}, Case{1, 16, 25}, Case{3, 27, 16}}) {
        for (int bits : {8, 16, 32}) {
            const int bytes = bits / 8;
            // The destination starts at zero so that a write outside the turned block shows up as
            // a nonzero byte.
            std::vector<unsigned char> from(pixels * bytes), to(pixels * bytes, 0);
            for (std::size_t i = 0; i < pixels; ++i) {
                // Neighbouring pixels differ by 7 and the bytes within one pixel by 101, modulo
                // 256, so a shifted pixel and a swapped byte are both noticed. Pixel 1 at 32 bits
                // holds 10, 111, 212, 57.
                for (int k = 0; k < bytes; ++k) from[i * bytes + k] = static_cast<unsigned char>(i * 7 + k * 101 + 3);
            }
            // Width and height are those of the source block, before the turn; the result is c.h
            // wide and c.w high.
            CZuOSDObject::RotateBlit(from.data(), to.data(), static_cast<ce::DWORD>(c.orientation), kRowLength, kRows,
                                     bits, c.w, c.h);
            const std::vector<std::size_t> expected = NestedLoopTurn(kRowLength, c.w, c.h, c.orientation, kRows);
            for (int dy = 0; dy < kRowLength; ++dy) {
                for (int dx = 0; dx < kRows; ++dx) {
                    const std::size_t at = static_cast<std::size_t>(dy) * kRows + dx;
                    const bool inside = dy < c.w && dx < c.h;
                    for (int k = 0; k < bytes; ++k) {
                        // The inside test must come before the lookup: expected has only c.w rows,
                        // so for lower rows the index would run past its end. ASSERT stops at the
                        // first wrong byte instead of reporting thousands.
                        ASSERT_EQ(to[at * bytes + k], inside ? from[expected[at] * bytes + k] : 0)
                            << "orientation " << c.orientation << " " << c.w << "x" << c.h << " bits " << bits
                            << " at (" << dx << ", " << dy << ")" << (inside ? "" : ", outside the block");
                    }
                }
            }
        }
    }
}

// Counts its paints, so that a test sees whether the drawing path called it.
class CountingBar : public CZuOSDBar {
public:
    // The call is counted before the result is considered, so a forced failure still shows that
    // the drawing path got this far. With result false nothing is painted.
    bool Paint(ce::HDC dc, int count, int direction) override {
        ++paints;
        return result && CZuOSDBar::Paint(dc, count, direction);
    }
    int paints = 0;
    bool result = true;
};

class DrawPathTest : public OsdTest {
protected:
    // Makes a 4 x 4 red bar at the given place. The overlay flag has to be in the record before
    // Init, which receives it from there.
    std::unique_ptr<CountingBar> Bar(std::uint32_t style, int x, int y, bool onOverlay = false) {
        CZuOSDCommonRecord common = Common(kOsdTypeBar, 1, style, 4, 4, x, y);
        common.onOverlay = onOverlay ? 1 : 0;
        auto bar = std::make_unique<CountingBar>();
        EXPECT_TRUE(bar->Init(owner, CamRect(0, 0, 4, 4), common, CZuOSDBarRecord{4, 0x0000FF}, &host));
        return bar;
    }
};

TEST_F(DrawPathTest, OutsideTheClipNothingIsPainted) {
    Canvas canvas(16, 16);
    canvas.clip = CamRect(0, 0, 8, 8);
    // This bar covers (6, 6) to (10, 10) and overlaps the clip. The other starts at x = 8, exactly
    // on the clip's right edge, which is exclusive, so it does not meet it. Skipping a control
    // counts as success for Draw.
    auto inside = Bar(kOsdBarSolid, 6, 6);
    auto outside = Bar(kOsdBarSolid, 8, 0);
    EXPECT_TRUE(inside->Draw(canvas.context));
    EXPECT_TRUE(outside->Draw(canvas.context));
    EXPECT_EQ(inside->paints, 1);
    EXPECT_EQ(outside->paints, 0);
    EXPECT_EQ(canvas.target.At(9, 9), ce::Rgb565(0x0000FF)) << "a control meeting the clip is drawn whole";
    EXPECT_EQ(canvas.target.At(8, 0), 0);
}

TEST_F(DrawPathTest, OverlayDirtyRectangleJoinsLaterControls) {
    Canvas canvas(16, 16);
    canvas.AddOverlay();
    canvas.clip = CamRect(0, 0, 4, 4);
    auto first = Bar(kOsdBarSolid, 2, 2, true);    // meets the clip: the dirty rectangle becomes (2,2)-(6,6)
    auto joined = Bar(kOsdBarSolid, 5, 5, true);   // outside the clip, meets the dirty rectangle
    auto apart = Bar(kOsdBarSolid, 12, 12, true);  // meets neither
    auto plain = Bar(kOsdBarSolid, 5, 5, false);   // not on the overlay: the clip alone decides
    // The order matters: the first bar has to set the dirty rectangle before the second is tested
    // against it. The second covers (5, 5) to (9, 9), misses the clip, and overlaps the dirty
    // rectangle in the single pixel (5, 5).
    for (auto* bar : {first.get(), joined.get(), apart.get(), plain.get()}) EXPECT_TRUE(bar->Draw(canvas.context));
    EXPECT_EQ(first->paints, 1);
    EXPECT_EQ(joined->paints, 1);
    EXPECT_EQ(apart->paints, 0);
    EXPECT_EQ(plain->paints, 0);
    // The joined bar does not extend the rectangle to (9, 9), so controls cannot pull each other
    // in along a chain.
    EXPECT_EQ(canvas.context.rcOverlayDirty, CamRect(2, 2, 6, 6)) << "only controls meeting the clip enlarge it";
    // Pixel (7, 7) lies beyond the first bar, which ends at 6, so only the joined bar can have
    // coloured it.
    EXPECT_EQ(canvas.overlay->At(7, 7), ce::Rgb565(0x0000FF));
    EXPECT_EQ(canvas.target.At(7, 7), 0) << "on-overlay controls go to the overlay";

    // Without an overlay DC they are drawn like the others.
    Canvas plainCanvas(16, 16);
    plainCanvas.clip = CamRect(0, 0, 4, 4);
    auto alone = Bar(kOsdBarSolid, 2, 2, true);
    EXPECT_TRUE(alone->Draw(plainCanvas.context));
    EXPECT_EQ(plainCanvas.target.At(3, 3), ce::Rgb565(0x0000FF));
    EXPECT_TRUE(plainCanvas.context.rcOverlayDirty == CamRect(0, 0, 0, 0));
}

TEST_F(DrawPathTest, FailedPaintFailsTheDrawUnlessDirect) {
    Canvas canvas(16, 16);
    auto scratch = Bar(kOsdBarSolid, 0, 0);
    scratch->result = false;
    EXPECT_FALSE(scratch->Draw(canvas.context));
    // With the direct style the same forced failure no longer reaches the caller of Draw, while
    // the count shows that Paint did run.
    auto direct = Bar(kOsdBarSolid | kOsdStyleDirect, 0, 0);
    direct->result = false;
    EXPECT_TRUE(direct->Draw(canvas.context)) << "a direct paint's result is not looked at";
    EXPECT_EQ(direct->paints, 1);
}

TEST_F(DrawPathTest, ContextWithoutScratchFails) {
    Canvas canvas(16, 16);
    // A bar without the direct style needs the scratch DC; when it is null, Draw fails before
    // Paint is called.
    canvas.context.hScratch = nullptr;
    auto bar = Bar(kOsdBarSolid, 0, 0);
    EXPECT_FALSE(bar->Draw(canvas.context));
    EXPECT_EQ(bar->paints, 0);
}

// A bar's rows are alike, so the drawing path keys, turns and copies its first row only,
// stretched over the others: the same pixels as the whole block through the scratch, each
// orientation, odd sizes, one-pixel bars, past the target's edges and with the key's pixel at
// either end of a gradient.
TEST_F(DrawPathTest, BandsLeaveWhatTheWholeScratchLeaves) {
    struct Case {
        const char* what;
        std::uint32_t style;
        int w, h, x, y;
        COLORREF first, second;
    };
    // The key is 0x000800, and colours are compared as 16-bit pixels. 0x040B04 differs from it as
    // a COLORREF, but with 5, 6 and 5 bits kept both become red 0, green 2, blue 0, so that end of
    // the gradient is transparent as well.
    const Case cases[] = {
        {"a gradient", kOsdBarGradient, 37, 9, 2, 3, 0x402000, 0x000000},
        {"a solid bar", kOsdBarSolid, 20, 7, 1, 1, 0x0000FF, 0x0000FF},
        {"one pixel high", kOsdBarGradient, 31, 1, 0, 5, 0x00FFFF, 0xFF0000},
        {"one pixel wide", kOsdBarGradient, 1, 13, 4, 0, 0x00FFFF, 0xFF0000},
        {"the key's pixel at the start", kOsdBarGradient, 40, 6, 3, 2, 0x000800, 0x00F0F0},
        {"the key's pixel at the end", kOsdBarGradient, 40, 6, 3, 2, 0xF0F0F0, 0x040B04},
        {"past the right and bottom edges", kOsdBarGradient, 33, 11, 30, 30, 0x123456, 0xFEDCBA},
        {"past the left and top edges", kOsdBarGradient, 33, 11, -7, -5, 0x123456, 0xFEDCBA},
        {"all key", kOsdBarGradient, 12, 4, 0, 0, 0x000800, 0x000800},
    };
    for (const Case& c : cases) {
        for (const ce::DWORD orientation : {0u, 1u, 3u}) {
            SCOPED_TRACE(std::string(c.what) + ", orientation " + std::to_string(orientation));
            CZuOSDCommonRecord common = Common(kOsdTypeBar, 1, c.style, c.w, c.h, c.x, c.y);
            CZuOSDBar bar;
            ASSERT_TRUE(bar.Init(owner, CamRect(0, 0, c.w, c.h), common, CZuOSDBarRecord{c.w, c.first}, &host));
            // The bar's record carries only the first colour; the second is set by this command,
            // which therefore follows Init.
            bar.Command(kOsdCmdSetColours, static_cast<int>(c.first), static_cast<std::intptr_t>(c.second));
            bar.SetOrientation(orientation, 0);
            Canvas drawn(48, 44), expected(48, 44);
            for (Canvas* canvas : {&drawn, &expected}) {
                for (int y = 0; y < canvas->target.height(); ++y) {
                    for (int x = 0; x < canvas->target.width(); ++x) {
                        // Both targets get the same uneven background, wrapped to 16 bits, so a
                        // keyed pixel that was overwritten or a copy one pixel off shows as a
                        // difference. A plain background could hide either.
                        canvas->target.At(x, y) = static_cast<WORD>(x * 2111 + y * 377);
                    }
                }
            }
            ASSERT_TRUE(bar.Draw(drawn.context));

            // The whole block by hand: key fill, paint, turn, keyed copy.
            ce::HDC dc = ce::CreateCompatibleDC(expected.target.dc());
            ce::HGDIOBJ old = ce::SelectObject(dc, expected.scratch.bitmap());
            // The fill has to precede the paint: whatever Paint leaves untouched then holds the
            // key and is skipped by the copy.
            CamFillRect(dc, CamRect(0, 0, c.w, c.h), 0x000800);
            bar.Paint(dc, 0, 0);
            if (orientation == 0) {
                ce::TransparentImage(expected.target.dc(), c.x, c.y, c.w, c.h, dc, 0, 0, c.w, c.h, 0x000800);
            } else {
                // The scratch's height is the row length of the turned bitmap, as its rows run
                // along the scratch's columns.
                CZuOSDObject::RotateBlit(expected.scratch.bits(), expected.turned.bits(), orientation,
                                         expected.scratch.width(), expected.scratch.height(), 16, c.w, c.h);
                // The turned bitmap takes the scratch's place in the DC, and the copy below swaps
                // c.w and c.h because the block is now c.h wide. The value in old still comes from
                // the first selection, so it is the DC's original bitmap that is put back before
                // the DC is deleted.
                ce::SelectObject(dc, expected.turned.bitmap());
                ce::TransparentImage(expected.target.dc(), c.x, c.y, c.h, c.w, dc, 0, 0, c.h, c.w, 0x000800);
            }
            ce::SelectObject(dc, old);
            ce::DeleteDC(dc);
            int wrong = 0;
            for (int y = 0; y < drawn.target.height(); ++y) {
                for (int x = 0; x < drawn.target.width(); ++x) {
                    // The counter rises for every differing pixel, but only the first five are
                    // printed; the check after the loops then reports the full number.
                    if (drawn.target.At(x, y) != expected.target.At(x, y) && wrong++ < 5) {
                        ADD_FAILURE() << "(" << x << ", " << y << ") is " << drawn.target.At(x, y) << ", not "
                                      << expected.target.At(x, y);
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

}  // namespace
