// The icon: its button behaviours as stylus sequences and the WM_COMMAND ids they send, the
// label it colours while pressed, frame selection and the palette swap, the option list, the
// image id and the picture's loading.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/cam_geometry.h"
#include "platform/window/windows.h"
#include "tests/display/osd_test_support.h"

namespace {

using namespace osd_test;

constexpr int kId = 7021;
// The button's id in the low word and 7 in the high word: 7021 is 0x1B6D, so the code is 0x71B6D.
constexpr ce::WPARAM kRelease = 0x70000 | kId;

// A strip of 20 x 20 frames: frame f is palette index f + 1 inside, with a transparent margin
// of 2 pixels.
std::unique_ptr<CamDibBitmap> Strip(int frames) {
    // Entry 0 is the transparent one. Frame f has red 40 * f + 20, which fits a byte up to frame 5
    // with 220; a seventh frame would wrap round to 4.
    std::vector<COLORREF> colours{0x000800};
    for (int f = 0; f < frames; ++f) colours.push_back(ce::RGB(static_cast<BYTE>(40 * f + 20), 0, 0));
    return MakeStrip(frames, 20, 20, colours, 0, [](int f, int x, int y) {
        return x < 2 || y < 2 || x >= 18 || y >= 18 ? 0 : f + 1;
    });
}

// Owns the pictures and icons of a test. The host holds only plain pointers to the pictures, so
// both lists live until TearDown.
class IconTest : public OsdTest {
protected:
    void TearDown() override {
        // Icons keep pointers to their pictures, so they go first.
        icons.clear();
        pictures.clear();
        OsdTest::TearDown();
    }
    // 40 x 40 at (100, 100): the frame covers (110, 110)-(130, 130).
    CZuOSDIcon& Icon(std::uint32_t style, int frames, int id = kId, int onOverlay = 0) {
        // Each call adds a picture and numbers it by the list's length: 1001 for the first, 1002
        // for the next. The returned reference outlives later calls, since the list may move its
        // unique_ptrs but not the icons.
        pictures.push_back(Strip(frames));
        const ce::UINT imageId = 1000 + static_cast<ce::UINT>(pictures.size());
        host.pictures[imageId] = pictures.back().get();
        CZuOSDCommonRecord common = Common(kOsdTypeIcon, id, style, 40, 40, 100, 100);
        common.onOverlay = onOverlay;
        icons.push_back(Make<CZuOSDIcon>(common, IconRecord(imageId, frames)));
        return *icons.back();
    }
    std::vector<std::unique_ptr<CamDibBitmap>> pictures;
    std::vector<std::unique_ptr<CZuOSDIcon>> icons;
};

// One stylus event with the answer expected from the icon. For H the answer is checked in the
// switch, and taken has to be true.
struct Step {
    char action;  // D down, M move, U up, H hide (command 15 with 0)
    int x, y;
    bool taken;
};
// The default point is the centre of the 20 x 20 frame, well clear of its transparent margin.
constexpr Step Down(int x = 120, int y = 120, bool taken = true) { return {'D', x, y, taken}; }
constexpr Step Move(int x, int y, bool taken = true) { return {'M', x, y, taken}; }
constexpr Step Up(int x = 120, int y = 120, bool taken = true) { return {'U', x, y, taken}; }
constexpr Step Hide() { return {'H', 0, 0, true}; }
// Used for both coordinates, far outside the place that ends at 140.
constexpr int kOut = 300;

// A button's start state, its events and all they should cause. framesAfter needs one entry for
// each step, as it is read by the step's index.
struct ButtonCase {
    const char* name;
    std::uint32_t style;
    int frames;
    int startFrame;
    bool disabled;
    std::vector<Step> steps;
    std::vector<int> framesAfter;  // the frame after each step
    std::vector<ce::WPARAM> sent;
    std::size_t beeps;
};

TEST_F(IconTest, ButtonBehaviours) {
    // The pressed frame lies half the strip further on: with 4 frames and frame 1 shown, a press
    // gives 1 + 4 / 2 = 3 and the release goes back to 1. A single frame has no second half and
    // stays at 0. A stepping button instead moves one frame per press and wraps, 0 to 1 to 0 with
    // two frames. A held button dragged off ends its press there, so the later release is not
    // taken and sends no second code.
    const std::vector<ButtonCase> cases = {
        {"button: pressed frame while held, id on release", 0x10, 4, 1, false, {Down(), Up()}, {3, 1}, {kId}, 0},
        {"button released outside sends nothing", 0x10, 4, 1, false, {Down(), Up(kOut, kOut)}, {3, 1}, {}, 0},
        {"one-frame button keeps frame 0", 0x10, 1, 0, false, {Down(), Up()}, {0, 0}, {kId}, 0},
        {"stepping button: next frame and id on each press", 0x80, 2, 0, false, {Down(), Up(), Down(), Up()},
         {1, 1, 0, 0}, {kId, kId}, 0},
        {"stepping button with one frame sends nothing", 0x80, 1, 0, false, {Down(), Up()}, {0, 0}, {}, 0},
        {"sends on press, nothing on release", 0x20, 2, 0, false, {Down(), Up()}, {0, 0}, {kId}, 0},
        {"pressed frame and id at once", 0x30, 2, 0, false, {Down(), Up()}, {1, 0}, {kId}, 0},
        {"hold: id on press, release code on release", kOsdStyleHold, 2, 0, false, {Down(), Up()}, {1, 0},
         {kId, kRelease}, 0},
        {"hold dragged out: id once, release code once", kOsdStyleHold, 2, 0, false,
         {Down(), Move(125, 125), Move(kOut, kOut), Up(kOut, kOut, false)}, {1, 1, 0, 0}, {kId, kRelease}, 0},
        {"hold hidden while held: no release code", kOsdStyleHold, 2, 0, false, {Down(), Hide(), Up(kOut, kOut, false)},
         {1, 0, 0}, {kId}, 0},
        {"never sends", 0x40, 2, 0, false, {Down(), Up()}, {0, 0}, {}, 0},
        {"disabled button beeps and takes the stylus", 0x10, 2, 0, true, {Down(), Up()}, {0, 0}, {}, 1},
        {"disabled stepping button takes it silently", 0x80, 2, 0, true, {Down(), Up()}, {0, 0}, {}, 0},
        {"transparent margin is not the button", 0x10, 2, 0, false, {Down(102, 102, false), Up(102, 102, false)},
         {0, 0}, {}, 0},
        {"outside", 0x10, 2, 0, false, {Down(kOut, kOut, false)}, {0}, {}, 0},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own icon. Earlier ones stay in the list at the same place but see no
        // events, since the handlers are called on this icon directly.
        CZuOSDIcon& icon = Icon(c.style, c.frames);
        icon.Command(13, 0, c.startFrame);
        if (c.disabled) {
            EXPECT_EQ(icon.Command(3, 0, 0), 1);
        }
        // Beeps and commands from earlier cases or from the setup above are dropped, so that only
        // the steps are counted.
        windows().ClearBeeps();
        TakeCommands();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            // Stays true for a hide, which has no handler answer to compare.
            bool taken = true;
            switch (step.action) {
                case 'D': taken = icon.OnLButtonDown(ce::MK_LBUTTON, step.x, step.y); break;
                case 'M': taken = icon.OnMouseMove(ce::MK_LBUTTON, step.x, step.y); break;
                case 'U': taken = icon.OnLButtonUp(0, step.x, step.y); break;
                default: EXPECT_EQ(icon.Command(15, 0, 0), 1); break;
            }
            EXPECT_EQ(taken, step.taken) << "step " << i;
            EXPECT_EQ(icon.GetFrame(), c.framesAfter[i]) << "step " << i;
        }
        // The whole list is compared, so the order of press id and release code counts as well as
        // their number.
        EXPECT_EQ(TakeCommands(), c.sent);
        EXPECT_EQ(windows().Beeps().size(), c.beeps);
        // However the sequence ended, by release, dragging out or hiding, neither the icon nor the
        // window may keep the capture.
        EXPECT_FALSE(icon.HasCapture());
        EXPECT_EQ(ce::GetCapture(), nullptr);
    }
}

TEST_F(IconTest, HeldButtonHoldsTheStylusCapture) {
    CZuOSDIcon& icon = Icon(kOsdStyleHold, 2);
    ASSERT_TRUE(icon.OnLButtonDown(ce::MK_LBUTTON, 120, 120));
    EXPECT_TRUE(icon.HasCapture());
    EXPECT_TRUE(icon.IsDragging());
    EXPECT_EQ(ce::GetCapture(), owner);
    // (128, 128) is frame pixel (18, 18), on the strip's transparent margin, and the held button
    // still keeps the stylus there.
    EXPECT_TRUE(icon.OnMouseMove(ce::MK_LBUTTON, 128, 128)) << "moves on the button stay with it";
    EXPECT_TRUE(icon.HasCapture());
    EXPECT_TRUE(icon.OnLButtonUp(0, 128, 128));
    EXPECT_EQ(ce::GetCapture(), nullptr);
}

// Commands 1 and 8 stand in for the press and the release. A style that sends on press answers 8
// with 1 but sends nothing, and one that sends on release does the same for 1.
TEST_F(IconTest, ClickAndPressCommands) {
    struct Case {
        std::uint32_t style;
        int command, a;
        int result;
        std::vector<ce::WPARAM> sent;
    };
    // For the hold style, a of 1 keeps command 8 from sending the release code, while the answer
    // is still 1.
    const std::vector<Case> cases = {
        {0x10, 8, 0, 1, {kId}},          {0x20, 8, 0, 1, {}},     {0x40, 8, 0, 0, {}},
        {kOsdStyleHold, 8, 0, 1, {kRelease}}, {kOsdStyleHold, 8, 1, 1, {}}, {kOsdStyleHold, 1, 0, 1, {kId}},
        {0x20, 1, 0, 1, {kId}},          {0x10, 1, 0, 1, {}},
    };
    for (const Case& c : cases) {
        CZuOSDIcon& icon = Icon(c.style, 2);
        EXPECT_EQ(icon.Command(c.command, c.a, 0), c.result) << std::hex << c.style << " command " << c.command;
        EXPECT_EQ(TakeCommands(), c.sent) << std::hex << c.style << " command " << c.command;
    }
    // The same style answers both commands with 1 while shown, so the zeros here come from the
    // hiding alone.
    CZuOSDIcon& hidden = Icon(0x20, 2);
    hidden.Command(15, 0, 0);
    EXPECT_EQ(hidden.Command(1, 0, 0), 0);
    EXPECT_EQ(hidden.Command(8, 0, 0), 0);
    EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(IconTest, LabelFollowsThePress) {
    CZuOSDIcon& icon = Icon(0x10, 2);
    // Command 57 names the label and its released colour; 58 gives the two values sent on a press.
    // Both answer 0 although they take effect.
    EXPECT_EQ(icon.Command(57, 6044, 0x111111), 0);
    EXPECT_EQ(icon.Command(58, 0x222222, 0x333333), 0);
    ASSERT_TRUE(icon.OnLButtonDown(ce::MK_LBUTTON, 120, 120));
    EXPECT_EQ(host.sent, (std::vector<SentCommand>{{6044, 28, 0x222222}, {6044, 50, 0x333333}}));
    // Cleared so that the next comparison sees only what the release sends.
    host.sent.clear();
    ASSERT_TRUE(icon.OnLButtonUp(0, 120, 120));
    EXPECT_EQ(host.sent, (std::vector<SentCommand>{{6044, 28, 0x111111}, {6044, 51, 0}}));

    // A label id of 0 or a negative colour leaves the link as it was.
    host.sent.clear();
    // This icon never had a link, so any command to the host would mean that one of the two
    // refused calls had set one.
    CZuOSDIcon& plain = Icon(0x10, 2);
    plain.Command(57, 0, 0x111111);
    plain.Command(57, 6044, -1);
    plain.OnLButtonDown(ce::MK_LBUTTON, 120, 120);
    plain.OnLButtonUp(0, 120, 120);
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(IconTest, OverlayTwinFollowsTheLinkedFrame) {
    CZuOSDIcon& base = Icon(0x10, 4, 7150);
    CZuOSDIcon& twin = Icon(0x10, 4, 7151, 1);
    // The stylus goes only to the overlay icon, yet the frame is read from the linked one: 0 + 4 /
    // 2 = 2 while pressed, then back to 0.
    twin.SetLinkedControl(&base);
    ASSERT_TRUE(twin.OnLButtonDown(ce::MK_LBUTTON, 120, 120));
    EXPECT_EQ(base.GetFrame(), 2);
    ASSERT_TRUE(twin.OnLButtonUp(0, 120, 120));
    EXPECT_EQ(base.GetFrame(), 0);
}

// With 3 frames the valid numbers are 0 to 2. Any other falls back to frame 0 instead of keeping
// the last one, and command 13 still answers 1.
TEST_F(IconTest, FrameCommands) {
    CZuOSDIcon& icon = Icon(0x10, 3);
    struct Case {
        int frame, shown;
    };
    for (const Case& c : {Case{2, 2}, Case{1, 1}, Case{3, 0}, Case{7, 0}, Case{-1, 0}}) {
        EXPECT_EQ(icon.Command(13, 0, c.frame), 1);
        EXPECT_EQ(icon.Command(14, 0, 0), c.shown) << "asked for " << c.frame;
    }
    EXPECT_EQ(icon.Command(49, 0, 0), 3);
    // Command 48 replaces the frame count that 49 reads, and answers 0 even though the count
    // changed.
    EXPECT_EQ(icon.Command(48, 5, 0), 0);
    EXPECT_EQ(icon.Command(49, 0, 0), 5);
    EXPECT_EQ(icon.Command(4, 0, 0), 1);
    EXPECT_EQ(icon.Command(3, 0, 0), 1);
    EXPECT_EQ(icon.Command(4, 0, 0), 0);
    // Any nonzero a enables the control, and command 4 reports it as 1, not as the 9 that was
    // passed.
    EXPECT_EQ(icon.Command(3, 9, 0), 1);
    EXPECT_EQ(icon.Command(4, 0, 0), 1);
}

// The list's entries come from a bit mask: bit n set means that frame n is offered. Opening takes
// the current frame as the selection when it is among them.
TEST_F(IconTest, OptionListCommands) {
    CZuOSDIcon& icon = Icon(kOsdStyleOptionList, 6);
    icon.Command(13, 0, 2);
    // Command 37 answers 1 even while the list is not enabled, so its result does not tell whether
    // the list opened; command 35 with 1 does.
    EXPECT_EQ(icon.Command(37, 0b10110, 2), 1);
    EXPECT_EQ(icon.Command(35, 1, 0), 0) << "not enabled: not opened";
    EXPECT_EQ(icon.Command(36, 1, 0), 1);
    EXPECT_EQ(icon.Command(35, 0, 0), 1);
    EXPECT_EQ(icon.Command(37, 0b10110, 2), 1);
    EXPECT_EQ(icon.Command(35, 1, 0), 1);
    EXPECT_EQ(icon.Command(39, 0, 0), 2) << "the current frame is the selected entry";
    // Bits 1, 2 and 4 are set, but the limit of 2 passed with them leaves 4 out, so the step after
    // 2 goes to 1.
    EXPECT_EQ(icon.Command(40, 1, 0), 1);
    EXPECT_EQ(icon.Command(39, 0, 0), 1) << "wrapped to the first entry";
    EXPECT_EQ(icon.Command(40, 0, 0), 1);
    EXPECT_EQ(icon.Command(39, 0, 0), 2);
    EXPECT_EQ(icon.Command(38, 0, 0), 1);
    EXPECT_EQ(icon.Command(35, 1, 0), 0);
    // A closed list has no selection and answers -1.
    EXPECT_EQ(icon.Command(39, 0, 0), -1);

    // Bits 0 and 6 are set. Entry 6 can be selected although the strip's frames end at 5, as the
    // list goes by the mask.
    EXPECT_EQ(icon.Command(37, 0b1000001, 10), 1);
    EXPECT_EQ(icon.Command(39, 0, 0), -1) << "the current frame 2 is not listed";
    EXPECT_EQ(icon.Command(40, 0, 0), 1);
    EXPECT_EQ(icon.Command(39, 0, 0), 6) << "up from none wraps to the last";
}

TEST_F(IconTest, RepeatCountNeedsTheStyleAndAnOwner) {
    CZuOSDIcon& plain = Icon(0x10, 3);
    EXPECT_EQ(plain.Command(42, 3, 1), -1);
    CZuOSDIcon& band = Icon(kOsdStyleRepeat, 3);
    EXPECT_EQ(band.Command(42, 3, 1), 1);
    auto lone = std::make_unique<CZuOSDIcon>();
    const CZuOSDCommonRecord common = Common(kOsdTypeIcon, 1, kOsdStyleRepeat, 40, 40, 0, 0);
    // Picture 1001 is the one made for the first icon of this test, so Init finds its picture and
    // the null owner is the only difference from the band above.
    ASSERT_TRUE(lone->Init(nullptr, CamRect(0, 0, 40, 40), common, IconRecord(1001, 3), &host));
    EXPECT_EQ(lone->Command(42, 3, 1), -1);
}

TEST_F(IconTest, ImageIdAndLoading) {
    CZuOSDIcon& icon = Icon(0x10, 2);
    const ce::UINT first = icon.GetImageId();
    const CamDibBitmap* picture = icon.GetPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(icon.Command(27, 0, 0), static_cast<int>(first));
    // An id without a picture is still answered with 1, so a caller has to read the id back to
    // learn whether it was taken.
    EXPECT_EQ(icon.Command(19, 0, 4242), 1);
    EXPECT_EQ(icon.GetImageId(), first) << "no picture for 4242: the id stays";
    EXPECT_EQ(icon.GetPicture(), picture);

    auto other = Strip(2);
    host.pictures[4242] = other.get();
    // The id and the picture change together, and only once the host can supply the picture.
    EXPECT_EQ(icon.Command(19, 0, 4242), 1);
    EXPECT_EQ(icon.Command(27, 0, 0), 4242);
    EXPECT_EQ(icon.GetPicture(), other.get());
    // other is a local that is destroyed before TearDown runs, so the icon pointing at it has to
    // go first.
    icons.clear();

    // Load flag 0: nothing asked at creation; drawing logs and draws nothing until a picture comes.
    auto deferred = std::make_unique<CZuOSDIcon>();
    const CZuOSDCommonRecord common = Common(kOsdTypeIcon, 7013, 0, 40, 40, 0, 0);
    ASSERT_TRUE(deferred->Init(owner, CamRect(0, 0, 40, 40), common, IconRecord(9000, 2, 0), &host));
    // The host counts requests by id, and none for 9000 shows that the loading was really put off.
    EXPECT_EQ(host.requests.count(9000), 0u);
    Canvas canvas(48, 48);
    // A picture not loaded yet is no drawing error: the call returns true and leaves only the log
    // line.
    EXPECT_TRUE(deferred->Draw(canvas.context));
    EXPECT_NE(DebugText().find("[Dir-IR]: Draw, RC is not assigned: 7013"), std::string::npos) << DebugText();

    // Load flag 1 without a picture fails, as does a missing manager.
    auto failing = std::make_unique<CZuOSDIcon>();
    EXPECT_FALSE(failing->Init(owner, CamRect(0, 0, 40, 40), common, IconRecord(9000, 2, 1), &host));
    auto orphan = std::make_unique<CZuOSDIcon>();
    // The load flag is 0 here, so this fails for the missing manager and not for a missing
    // picture.
    EXPECT_FALSE(orphan->Init(owner, CamRect(0, 0, 40, 40), common, IconRecord(9000, 2, 0), nullptr));
}

TEST_F(IconTest, HitTestTurnsTheFrameWithThePicture) {
    // A 12 x 8 frame centred in the 40 x 40 place at (100, 100): (114, 116)-(126, 124) upright,
    // (116, 114)-(124, 126) turned.
    pictures.push_back(MakeStrip(1, 12, 8, {0x000800, 0x0000FF}, 0, [](int, int, int) { return 1; }));
    // The picture has one colour and no transparent pixel, so only the frame's rectangle decides a
    // hit.
    host.pictures[55] = pictures.back().get();
    struct Case {
        ce::DWORD orientation;
        int x, y;
        bool taken;
    };
    // (118, 125) tells the two shapes apart: it is below the upright frame, which ends at 124, but
    // inside the turned one, which ends at 126. (115, 117) is the reverse, left of the turned
    // frame's edge at 116.
    for (const Case& c : {Case{0, 115, 117, true}, Case{0, 118, 125, false}, Case{1, 118, 125, true},
                          Case{1, 115, 117, false}, Case{3, 118, 114, true}}) {
        icons.push_back(Make<CZuOSDIcon>(Common(kOsdTypeIcon, kId, 0x10, 40, 40, 100, 100), IconRecord(55, 1)));
        icons.back()->SetOrientation(c.orientation, 0);
        EXPECT_EQ(icons.back()->OnLButtonDown(ce::MK_LBUTTON, c.x, c.y), c.taken)
            << "orientation " << c.orientation << " at (" << c.x << ", " << c.y << ")";
        // Ends the press, so that no held icon is left over for the next case.
        icons.back()->OnLButtonUp(0, c.x, c.y);
    }
}

TEST_F(IconTest, PictureOfAnotherKindFailsTheDraw) {
    pictures.push_back(Strip(2));
    host.pictures[56] = pictures.back().get();
    CZuOSDIconRecord record = IconRecord(56, 2);
    // The picture itself is present and loads; only the record's kind makes the draw fail, unlike
    // a picture not yet assigned, which draws nothing and returns true.
    record.kind = 2;
    icons.push_back(Make<CZuOSDIcon>(Common(kOsdTypeIcon, kId, 0, 40, 40, 0, 0), record));
    Canvas canvas(48, 48);
    EXPECT_FALSE(icons.back()->Draw(canvas.context));
}

// Frames drawn into a 24 x 24 canvas: each palette index as a letter.
class IconPixelTest : public IconTest {
protected:
    // Draws on a fresh green canvas each time and turns its top left 8 x 8 pixels into text. Green
    // is in no test picture here, so a dot means untouched ground, while k would show a key pixel
    // that should have been left out.
    std::string Draw(CZuOSDIcon& icon) {
        Canvas canvas(24, 24);
        canvas.target.Fill(ce::Rgb565(0x00FF00));
        EXPECT_TRUE(icon.Draw(canvas.context));
        return canvas.target.Picture({{ce::Rgb565(0x00FF00), '.'},
                                      {ce::Rgb565(0x0000FF), 'R'},
                                      {ce::Rgb565(0xFF0000), 'B'},
                                      {ce::Rgb565(0xFFFFFF), 'W'},
                                      {ce::Rgb565(0x000800), 'k'}},
                                     {0, 0, 8, 8});
    }
    // 4 x 4 frames at (2, 2) in an 8 x 8 control: index 1 red, 2 blue, 3 white; 0 transparent.
    CZuOSDIcon& Small(int transparent, COLORREF replace = 0, COLORREF replacement = 0xFFFFFFFF) {
        // A checker: pixels with x + y even take the frame's own index, the others index 0. Each
        // call points id 77 at its new picture, so a test draws an icon before building the next.
        pictures.push_back(MakeStrip(3, 4, 4, {0x000800, 0x0000FF, 0xFF0000, 0xFFFFFF}, transparent,
                                     [](int f, int x, int y) { return (x + y) % 2 == 0 ? f + 1 : 0; }));
        host.pictures[77] = pictures.back().get();
        CZuOSDIconRecord record = IconRecord(77, 3);
        record.replace = replace;
        record.replacement = replacement;
        icons.push_back(Make<CZuOSDIcon>(Common(kOsdTypeIcon, 1, 0, 8, 8, 0, 0), record));
        return *icons.back();
    }
};

TEST_F(IconPixelTest, FrameSelectionPaletteSwapAndTransparency) {
    const std::string frame0 = "........\n"
                               "........\n"
                               "..R.R...\n"
                               "...R.R..\n"
                               "..R.R...\n"
                               "...R.R..\n"
                               "........\n"
                               "........\n";
    CZuOSDIcon& icon = Small(0);
    EXPECT_EQ(Draw(icon), frame0);
    icon.Command(13, 0, 2);
    std::string frame2 = frame0;
    // All frames share the checker, so only the letter differs between the expected pictures.
    std::replace(frame2.begin(), frame2.end(), 'R', 'W');
    EXPECT_EQ(Draw(icon), frame2);

    // Red becomes blue.
    CZuOSDIcon& swapped = Small(0, 0x0000FF, 0xFF0000);
    std::string blue = frame0;
    std::replace(blue.begin(), blue.end(), 'R', 'B');
    EXPECT_EQ(Draw(swapped), blue);
    // No swap into the transparent entry's colour.
    CZuOSDIcon& refused = Small(0, 0x0000FF, 0x000800);
    // A swap into the key's colour would make the red pixels vanish in the keyed copy; the refusal
    // keeps them red.
    EXPECT_EQ(Draw(refused), frame0);

    // Without a transparent entry the frame is copied whole, key-coloured pixels and all: the
    // drawing path's transparent copy then leaves those out too.
    CZuOSDIcon& opaque = Small(256);
    EXPECT_EQ(Draw(opaque), frame0);
    CZuOSDIcon& keyedWhite = Small(3);
    // Frame 2 holds only indices 3 and 0. Index 3 is now transparent and index 0 has the key's
    // colour, so nothing at all is drawn.
    keyedWhite.Command(13, 0, 2);
    EXPECT_EQ(Draw(keyedWhite), "........\n........\n........\n........\n........\n........\n........\n........\n")
        << "the transparent entry's colour is left out";
}

TEST_F(IconPixelTest, OpenListShowsThePressedFramesBeside) {
    // A 2 x 1 strip of 2 frames per state: list entry k shows frame entry + frames / 2.
    pictures.push_back(MakeStrip(4, 2, 2, {0x000800, 0x0000FF, 0xFF0000, 0xFFFFFF, 0x00FFFF}, 0,
                                 [](int f, int, int) { return f + 1; }));
    host.pictures[78] = pictures.back().get();
    icons.push_back(Make<CZuOSDIcon>(Common(kOsdTypeIcon, 1, kOsdStyleOptionList, 2, 2, 0, 0), IconRecord(78, 4)));
    CZuOSDIcon& icon = *icons.back();
    // The list must be enabled before command 37, which otherwise leaves it closed.
    icon.Command(36, 1, 0);
    icon.Command(13, 0, 1);
    // Entries 0 and 1 of a strip of 4 show frames 0 + 2 and 1 + 2, which are white and yellow. The
    // head keeps frame 1, blue.
    icon.Command(37, 0b11, 2);
    icon.Command(41, 0x00FF00, 0);  // the selected entry's fill shows only where the frame is transparent
    Canvas canvas(24, 4);
    canvas.target.Fill(0);
    ASSERT_TRUE(icon.Draw(canvas.context));
    // Head (frame 1) at 0; entries at 5 + (k + 1) x 3: frames 2 and 3 at 8 and 11.
    EXPECT_EQ(canvas.target.Picture({{0, '.'},
                                     {ce::Rgb565(0x0000FF), 'R'},
                                     {ce::Rgb565(0xFF0000), 'B'},
                                     {ce::Rgb565(0xFFFFFF), 'W'},
                                     {ce::Rgb565(0x00FFFF), 'Y'}},
                                    {0, 0, 14, 2}),
              "BB......WW.YY.\n"
              "BB......WW.YY.\n");
}

}  // namespace

// A frame drawn straight onto the target must leave what the keyed copy of the key-filled
// scratch leaves, pixel for pixel; where it could not, the draw goes through the scratch.
struct StraightCase {
    const char* name;
    std::vector<COLORREF> colours;
    // Index of the entry left out; 256 lies beyond every index and means none.
    int transparent;
    COLORREF key;
    int width, height;            // the control
    int frameWidth, frameHeight;
    COLORREF replace = 0, replacement = 0xFFFFFFFF;
    int entries = 0;              // the palette's length, when shorter than the colours
    bool straight = true;         // whether the scratch is left alone
    int x = 3, y = 2;             // the place, past the target's edges in some
};

class StraightTest : public IconTest {
protected:
    static constexpr WORD kUntouched = 0x5A5A;  // no key's pixel
    // Builds the case's icon with id 90 pointing at its picture; earlier pictures stay in the
    // list, since earlier icons may still refer to them.
    CZuOSDIcon& Build(const StraightCase& c) {
        // As 3 and 8 share no factor, eight pixels in a row hold every index once: 0, 3, 6, 1, 4,
        // 7, 2, 5 for the first row of frame 0. No palette entry goes undrawn in a frame that
        // wide.
        pictures.push_back(MakeStrip(2, c.frameWidth, c.frameHeight, c.colours, c.transparent, [&](int f, int x, int y) {
            return (3 * x + 5 * y + f) % 8;
        }));
        // Only the palette's length is cut. The pixels keep their indices, so with 5 entries those
        // of 5 to 7 point past its end.
        if (c.entries) pictures.back()->m_pPalette->palNumEntries = static_cast<WORD>(c.entries);
        host.pictures[90] = pictures.back().get();
        CZuOSDIconRecord record = IconRecord(90, 2);
        record.replace = c.replace;
        record.replacement = c.replacement;
        icons.push_back(Make<CZuOSDIcon>(Common(kOsdTypeIcon, 1, 0, c.width, c.height, c.x, c.y, c.key), record));
        return *icons.back();
    }
    static void Pattern(Surface& s) {
        // Each pixel of the 24 x 16 target gets a value of its own, the largest being 23 * 2111 +
        // 15 * 377 = 54208, so nothing wraps and a pixel copied from or to the wrong place shows
        // up.
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) s.At(x, y) = static_cast<WORD>(x * 2111 + y * 377);
    }
    // The drawing path done by hand: key fill, paint into the scratch, turn (orientations 1 and
    // 3) into the turned scratch, keyed copy.
    static void ThroughScratch(CZuOSDIcon& icon, Canvas& canvas, const StraightCase& c) {
        ce::HDC dc = ce::CreateCompatibleDC(canvas.target.dc());
        ce::HGDIOBJ old = ce::SelectObject(dc, canvas.scratch.bitmap());
        // The fill comes first: whatever Paint leaves alone keeps the key and is dropped by the
        // keyed copy at the end.
        CamFillRect(dc, CamRect(0, 0, c.width, c.height), c.key);
        icon.Paint(dc, 0, 0);
        const ce::DWORD orientation = icon.GetOrientation();
        if (orientation == 1 || orientation == 3) {
            // Both strides come from the scratch, the size from the control. The turn must follow
            // the painting, as it reads the painted bits.
            CZuOSDObject::RotateBlit(canvas.scratch.bits(), canvas.turned.bits(), orientation, canvas.scratch.width(),
                                     canvas.scratch.height(), 16, c.width, c.height);
            ce::SelectObject(dc, canvas.turned.bitmap());
            // The turned picture has its sides exchanged, so a 12 x 10 control is copied as 10 x
            // 12.
            ce::TransparentImage(canvas.target.dc(), c.x, c.y, c.height, c.width, dc, 0, 0, c.height, c.width, c.key);
        } else {
            ce::TransparentImage(canvas.target.dc(), c.x, c.y, c.width, c.height, dc, 0, 0, c.width, c.height, c.key);
        }
        // The canvas owns both bitmaps, and a bitmap still selected into a DC cannot be deleted,
        // so the old one is put back first.
        ce::SelectObject(dc, old);
        ce::DeleteDC(dc);
    }
    // One draw over a patterned target: the same pixels as the scratch path, and the scratch
    // left untouched exactly when the icon was drawn straight.
    void ExpectAsThroughScratch(CZuOSDIcon& icon, const StraightCase& c, bool straight) {
        // Two canvases with the same pattern, each with its own scratch, so the path done by hand
        // cannot touch the scratch being watched.
        Canvas drawn(24, 16), expected(24, 16);
        Pattern(drawn.target);
        Pattern(expected.target);
        drawn.scratch.Fill(kUntouched);
        EXPECT_TRUE(icon.Draw(drawn.context));
        ThroughScratch(icon, expected, c);
        EXPECT_EQ(Differences(drawn.target, expected.target), "");
        // One pixel is enough: the key fill starts at (0, 0) and would replace the marker there.
        EXPECT_EQ(drawn.scratch.At(0, 0) == kUntouched, straight);
    }
    // Lists the differing pixels instead of answering yes or no, so a failure names them; equal
    // surfaces give an empty string.
    static std::string Differences(Surface& a, Surface& b) {
        std::string out;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.At(x, y) != b.At(x, y)) out += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
        return out;
    }
};

TEST_F(StraightTest, StraightDrawLeavesWhatTheScratchLeaves) {
    const std::vector<COLORREF> plain{0x000800, 0x0000FF, 0xFF0000, 0xFFFFFF, 0x123456, 0x00FF00, 0x808080, 0x0C0C0C};
    std::vector<COLORREF> nearKey = plain;
    // Green 0x08 and 0x0B both shrink to 2 in six bits, and the red and blue of 4 to 0, so both
    // colours become the pixel 0x0040.
    nearKey[5] = 0x040B04;  // another colour of the key's 16-bit pixel
    // A straight draw is expected where no drawn pixel can equal the key and the frame fits the
    // control. With entry 3 transparent, entry 0 is drawn in the key's colour and the keyed copy
    // would drop it, so the scratch is needed; swapping that entry to 0x0000FE removes the clash.
    // Indices past a short palette draw black, which matters only when the key is black too.
    // Running past the target's edges does not call for the scratch.
    const StraightCase cases[] = {
        {"plain", plain, 0, 0x000800, 12, 10, 8, 6},
        {"odd sizes", plain, 0, 0x000800, 9, 7, 7, 5},
        {"one pixel row", plain, 0, 0x000800, 5, 1, 5, 1},
        {"frame fills the control", plain, 0, 0x000800, 8, 6, 8, 6},
        {"transparent entry not the key colour", plain, 3, 0x000800, 12, 10, 8, 6, 0, 0xFFFFFFFF, 0, false},
        {"drawn colour in the key's pixel", nearKey, 0, 0x000800, 12, 10, 8, 6, 0, 0xFFFFFFFF, 0, false},
        {"opaque frame with the key colour", plain, 256, 0x000800, 12, 10, 8, 6, 0, 0xFFFFFFFF, 0, false},
        {"opaque frame without it", nearKey, 256, 0xFFFF00, 12, 10, 8, 6},
        {"swap into the key colour", plain, 3, 0x000800, 12, 10, 8, 6, 0x0000FF, 0x000800, 0, false},
        {"swap away from the key colour", plain, 3, 0x000800, 12, 10, 8, 6, 0x000800, 0x0000FE},
        {"frame wider than the control", plain, 0, 0x000800, 6, 10, 8, 6, 0, 0xFFFFFFFF, 0, false},
        {"frame one wider than the control", plain, 0, 0x000800, 7, 10, 8, 6, 0, 0xFFFFFFFF, 0, false},
        {"frame one taller than the control", plain, 0, 0x000800, 12, 5, 8, 6, 0, 0xFFFFFFFF, 0, false},
        {"frame taller than the control", plain, 0, 0x000800, 12, 3, 8, 6, 0, 0xFFFFFFFF, 0, false},
        {"short palette draws black, a black key", plain, 0, 0x000000, 12, 10, 8, 6, 0, 0xFFFFFFFF, 5, false},
        {"short palette, another key", plain, 0, 0xFFFF00, 12, 10, 8, 6, 0, 0xFFFFFFFF, 5},
        {"a palette-index key", plain, 0, 0x01000002, 12, 10, 8, 6, 0, 0xFFFFFFFF, 0, false},
        {"one pixel column, off centre", plain, 0, 0x000800, 4, 9, 1, 8},
        {"past the right and bottom edges", plain, 0, 0x000800, 11, 9, 9, 7, 0, 0xFFFFFFFF, 0, true, 17, 9},
        {"past the left and top edges", plain, 0, 0x000800, 11, 9, 9, 7, 0, 0xFFFFFFFF, 0, true, -4, -3},
    };
    for (const StraightCase& c : cases) {
        for (const ce::DWORD orientation : {0u, 1u, 3u}) {
            SCOPED_TRACE(std::string(c.name) + ", orientation " + std::to_string(orientation));
            // A new icon for each orientation, so nothing remembered from an earlier draw can
            // decide this one.
            CZuOSDIcon& icon = Build(c);
            icon.SetOrientation(orientation, 0);
            // Both frames are drawn by the same icon, the second one after a draw has already been
            // made.
            for (int frame = 0; frame < 2; ++frame) {
                icon.Command(13, 0, frame);
                ExpectAsThroughScratch(icon, c, c.straight);
            }
        }
    }
}

// A turned scratch of another 16-bit format than the scratch would change the pixels the turned
// copy takes from it: the turned draw goes through the scratch then.
TEST_F(StraightTest, ATurnedScratchOfAnotherFormatIsNotPassedBy) {
    const StraightCase c{"plain", {0x000800, 0x0000FF, 0xFF0000, 0xFFFFFF, 0x123456, 0x00FF00, 0x808080, 0x0C0C0C},
                         0, 0x000800, 12, 10, 8, 6};
    CZuOSDIcon& icon = Build(c);
    icon.SetOrientation(1, 0);
    // The negative height makes the rows run from the top down, and 16 bits with BI_RGB means
    // 5-5-5 pixels.
    const ce::BITMAPINFOHEADER header{sizeof(ce::BITMAPINFOHEADER), 48, -64, 1, 16, ce::BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    ce::HBITMAP x555 = ce::CreateDIBSection(nullptr, reinterpret_cast<const ce::BITMAPINFO*>(&header),
                                            ce::DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(x555, nullptr);
    // The same icon is drawn both times, first with the canvas's own turned scratch, so the format
    // is all that can change the path taken.
    for (const bool other : {false, true}) {
        Canvas drawn(24, 16);
        if (other) {
            // The handle and the bits name the same memory, so they are replaced together.
            drawn.context.hTurned = x555;
            drawn.context.pTurnedBits = bits;
        }
        drawn.scratch.Fill(kUntouched);
        EXPECT_TRUE(icon.Draw(drawn.context));
        EXPECT_EQ(drawn.scratch.At(0, 0) == kUntouched, !other) << (other ? "5-5-5" : "5-6-5");
    }
    // Deleted only after the loop, when no canvas context refers to it.
    EXPECT_TRUE(ce::DeleteObject(x555));
}

// Upright and turned, a draw follows what changed in the picture since the last: its palette,
// its transparent entry, its bits written directly, and another picture of another size.
TEST_F(StraightTest, KeyCheckFollowsThePalette) {
    // The plain case, drawn straight at first, so each later change in the answer comes from the
    // edit made just before it.
    const StraightCase c{"plain", {0x000800, 0x0000FF, 0xFF0000, 0xFFFFFF, 0x123456, 0x00FF00, 0x808080, 0x0C0C0C},
                         0, 0x000800, 12, 10, 8, 6};
    for (const ce::DWORD orientation : {0u, 1u, 3u}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        CZuOSDIcon& icon = Build(c);
        icon.SetOrientation(orientation, 0);
        CamDibBitmap& picture = *pictures.back();
        // Compares pixels as well as the path taken, so a draw from outdated colours or bits fails
        // even when the path is right.
        auto check = [&](bool straight) { ExpectAsThroughScratch(icon, c, straight); };
        check(true);
        // An entry turned into the key's pixel after a draw: that draw's answer no longer holds.
        picture.m_pPalette->palPalEntry[2] = {0x03, 0x09, 0x05, 0};
        check(false);
        // With the old colour back the draw has to go straight again; one refusal must not stick.
        picture.m_pPalette->palPalEntry[2] = {0xFF, 0x00, 0x00, 0};
        check(true);
        // A harmless change of colour: the path stays the same, but the new colour must appear.
        picture.m_pPalette->palPalEntry[4] = {0x10, 0x20, 0x30, 0};
        check(true);
        // Bits written straight into the frame: a corner keyed out, a keyed pixel drawn.
        picture.m_pBits[0] = picture.m_pBits[0] == 0 ? 5 : 0;
        // Row 5, column 7 is the far corner of the 8 x 6 frame as stored; the stride covers both
        // frames.
        picture.m_pBits[5 * picture.Stride() + 7] = 6;
        check(true);
        // Another picture of another frame size under the same control.
        pictures.push_back(MakeStrip(2, 5, 9, c.colours, 0, [](int f, int x, int y) { return (x * y + f) % 8; }));
        // The host must know the picture before command 19, or the icon would keep its old one.
        // The 5 x 9 frame still fits the 12 x 10 control, so the draw stays straight.
        host.pictures[91] = pictures.back().get();
        icon.Command(19, 0, 91);
        check(true);
        // The transparent entry moved onto a drawn colour.
        pictures.back()->m_nTransparent = 3;
        check(false);
    }
}
