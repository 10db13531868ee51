// The manager: building a set from its records, the results of every command number on each
// control class, stylus routing with capture and the WM_COMMAND ids sent, taps under rotation,
// drawing order and the draw's refusals and clip, orientation, style and reloaded pictures.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/osd_command.h"
#include "tests/display/osd_manager_test_support.h"

namespace {

using namespace osd_test;

// These ids have to match the ones BuildOne gives its controls, because the table test addresses a
// control by the id paired with its type.
constexpr int kIconId = 20;
constexpr int kTextId = 30;
constexpr int kBarId = 40;
// Hide puts this value in the captured slot of a touch, where it is never compared.
constexpr int kNone = 0x7FFF0000;  // no row expects it: "no such command" rows use 0

// --- the command-result table ---

struct Prior {
    // A set-up command for a table row. It goes to the same control just before the tested
    // command, and its own result is not checked.
    int command, a;
    std::intptr_t b;
};

// One command and the answers expected from the three classes. The row runs once per class, each
// time on a newly built set, so rows do not influence one another and their order is free.
struct CommandRow {
    int command, a;
    // Wide enough for a pointer, because the rows for setting and wrapping text pass an address
    // here.
    std::intptr_t b;
    int icon, text, bar;        // the result on each class
    // Ids that these commands send to the owner are discarded before the tested command runs, so
    // they never count towards its result.
    std::vector<Prior> before;  // commands sent first to the same control
    // Text and bar are expected to send nothing in every row, so there is no flag for them.
    bool iconSends = false;     // the icon sends its id to the owner
};

// One control of the class alone in its set, 200 x 40 at (100, 120): an icon button of two
// frames, a check-box marquee text longer than its place, a solid bar of length 50.
class CommandTableTest : public ManagerTest {
protected:
    // Puts one control in a fresh set and returns whether the build succeeded. A type that is
    // neither icon nor text ends in the bar branch. The sizes, the styles and the bar's length are
    // the source of many numbers in the command table, so changing one here changes expected
    // results there.
    bool BuildOne(std::int32_t type) {
        SetRecords set;
        switch (type) {
            case kOsdTypeIcon:
                // With two frames the valid frame numbers are 0 and 1, which is why the table
                // expects setting frame 2 to leave the icon at 0.
                set.Icon(Common(kOsdTypeIcon, kIconId, kOsdStyleButton, 200, 40, 100, 120), IconRecord(kRed, 2));
                break;
            case kOsdTypeText:
                // Both styles are needed at once: without the check box setting the check answers
                // 0, and a marquee starts only for a text that does not fit.
                set.Text(Common(kOsdTypeText, kTextId, kOsdTextCheckBox | kOsdTextMarquee, 200, 40, 100, 120),
                         FixedTextRecord(20, 10, 0xFFFFFF, kLongText));
                break;
            default:
                // The starting length of 50 lies below the width of 200, so a length of 999 shows
                // the limit: it reads back as 200.
                set.Bar(Common(kOsdTypeBar, kBarId, kOsdBarSolid, 200, 40, 100, 120), {50, 0x00FF00});
                break;
        }
        return Build(set);
    }
    static constexpr const ce::WCHAR* kLongText = u"A line far too long for its place";  // 33 characters
};

// Works in two passes. The first proves that the table has no gap in the command numbers; the
// second sends each row to an icon, a text and a bar in turn and checks both the returned number
// and the ids that reach the owner. A new command number therefore needs a row here before the
// test passes again.
TEST_F(CommandTableTest, EveryCommandOnEveryClass) {
    // The rows keep the address of this array as a plain integer, so it must stay alive until the
    // last row has been sent.
    static const ce::WCHAR kNewText[] = u"New";
    // Not const, because the wrap command receives its address and may change the text behind it.
    CamString wrapped(u"Two\\lines");
    const auto text = reinterpret_cast<std::intptr_t>(kNewText);
    const auto wrap = reinterpret_cast<std::intptr_t>(&wrapped);
    // Columns are command, a, b, then the answers of icon, text and bar. The value sits in b for
    // some commands (length, frame, image) and in a for others (check, frame count). An answer of
    // 0 does not always mean that nothing happened: resizing to 300 x 50 answers 0 on the three
    // classes, yet the width of text and bar then reads 300, while the icon stays at 200. Setting
    // the frame count to 4 also answers 0, and the icon then reports 4.
    const std::vector<CommandRow> rows = {
        {0, 0, 0, 0, 0, 0},
        {kOsdCmdPress, 0, 0, 1, 0, 0},  // the text is no button
        {kOsdCmdSetText, 0, text, 0, 1, 0},
        {kOsdCmdTextLength, 0, 0, 0, 3, 0, {{kOsdCmdSetText, 0, text}}},
        {kOsdCmdTextLength, 0, 0, 0, 0, 0, {{kOsdCmdSetText, 0, 0}}},
        {kOsdCmdEnable, 0, 0, 1, 1, 0},
        {kOsdCmdIsEnabled, 0, 0, 1, 1, 0},
        {kOsdCmdIsEnabled, 0, 0, 0, 0, 0, {{kOsdCmdEnable, 0, 0}}},
        {kOsdCmdPress, 0, 0, 0, 0, 0, {{kOsdCmdEnable, 0, 0}}},
        {kOsdCmdSetChecked, 1, 0, 0, 1, 0},
        {kOsdCmdIsChecked, 0, 0, 0, 0, 0},
        {kOsdCmdIsChecked, 0, 0, 0, 1, 0, {{kOsdCmdSetChecked, 5, 0}}},
        {kOsdCmdSetColours, 0x0000FF, 0xFF0000, 0, 0, 1},
        {kOsdCmdClick, 0, 0, 1, 0, 0, {}, true},  // the text answers that it sends nothing
        {9, 0, 0, 0, 0, 0},
        {10, 0, 0, 0, 0, 0},
        {kOsdCmdSetLength, 0, 30, 0, 0, 1},
        {kOsdCmdGetLength, 0, 0, 0, 0, 50},
        {kOsdCmdGetLength, 0, 0, 0, 0, 30, {{kOsdCmdSetLength, 0, 30}}},
        {kOsdCmdGetLength, 0, 0, 0, 0, 200, {{kOsdCmdSetLength, 0, 999}}},  // limited to the width
        {kOsdCmdSetFrame, 0, 1, 1, 0, 0},
        {kOsdCmdGetFrame, 0, 0, 0, 0, 0},
        {kOsdCmdGetFrame, 0, 0, 1, 0, 0, {{kOsdCmdSetFrame, 0, 1}}},
        {kOsdCmdGetFrame, 0, 0, 0, 0, 0, {{kOsdCmdSetFrame, 0, 1}, {kOsdCmdSetFrame, 0, 2}}},  // out of range
        {kOsdCmdShow, 0, 0, 1, 1, 1},
        {kOsdCmdIsShown, 0, 0, 1, 1, 1},
        {kOsdCmdIsShown, 0, 0, 0, 0, 0, {{kOsdCmdShow, 0, 0}}},
        {kOsdCmdPress, 0, 0, 0, 0, 0, {{kOsdCmdShow, 0, 0}}},
        {17, 0, 0, 0, 0, 0},
        {kOsdCmdSetImage, 0, kGreen, 1, 0, 0},
        {kOsdCmdGetImage, 0, 0, kRed, 0, 0},
        {kOsdCmdGetImage, 0, 0, kGreen, 0, 0, {{kOsdCmdSetImage, 0, kGreen}}},
        {kOsdCmdGetImage, 0, 0, kRed, 0, 0, {{kOsdCmdSetImage, 0, kMissing}}},  // a failed load keeps the id
        {kOsdCmdBackground, 0x123456, 0, 0, 1, 0},
        {kOsdCmdMoveVariant0, 5, 6, 1, 1, 1},
        {kOsdCmdMoveVariant1, 5, 6, 1, 1, 1},
        {kOsdCmdMoveVariant2, 5, 6, 1, 1, 1},
        {24, 0, 0, 0, 0, 0},
        {kOsdCmdFrameColour, 0xFFFFFF, 0, 0, 1, 0},
        {kOsdCmdRestorePositions, 0, 0, 1, 1, 1},
        {kOsdCmdTextColour, 0x00FFFF, 0, 0, 1, 0},
        {29, 0, 0, 0, 0, 0},
        {kOsdCmdDrawAtZero, 1, 0, 0, 0, 1},
        {kOsdCmdStartMarquee, 7, 100, 0, 1, 0},
        {kOsdCmdStartMarquee, 7, 100, 0, 0, 0, {{kOsdCmdStartMarquee, 7, 100}}},  // already running
        {kOsdCmdStopMarquee, 7, 0, 0, 1, 0},
        {kOsdCmdMarqueeStep, 1, 1, 0, 0, 0},  // not running
        {kOsdCmdMarqueeStep, 1, 1, 0, 1, 0, {{kOsdCmdStartMarquee, 7, 100}}},
        {kOsdCmdWrapText, 1000, wrap, 0, 1, 0},
        {kOsdCmdWrapText, 1000, 0, 0, 0, 0},  // no text to wrap
        {kOsdCmdListState, 0, 0, 0, 0, 0},
        {kOsdCmdListState, 0, 0, 1, 0, 0, {{kOsdCmdEnableList, 1, 0}}},
        {kOsdCmdListState, 1, 0, 1, 0, 0, {{kOsdCmdEnableList, 1, 0}, {kOsdCmdOpenList, 3, 2}}},
        {kOsdCmdEnableList, 1, 0, 1, 0, 0},
        {kOsdCmdOpenList, 3, 2, 1, 0, 0},
        {kOsdCmdCloseList, 0, 0, 1, 0, 0},
        {kOsdCmdListSelection, 0, 0, -1, 0, 0},
        {kOsdCmdListSelection, 0, 0, 1, 0, 0,
         {{kOsdCmdEnableList, 1, 0}, {kOsdCmdOpenList, 3, 2}, {kOsdCmdMoveListSelection, 1, 0}}},
        {kOsdCmdMoveListSelection, 1, 0, 1, 0, 0},
        {kOsdCmdListHighlight, 0x1000000, 0, 1, 0, 0},
        {kOsdCmdRepeat, 3, 1, -1, 0, 0},  // the icon lacks the repeat style
        {kOsdCmdResize, 300, 50, 0, 0, 0},
        {kOsdCmdGetWidth, 0, 0, 200, 300, 300, {{kOsdCmdResize, 300, 50}}},
        {kOsdCmdRestoreSize, 0, 0, 0, 0, 0},
        {kOsdCmdGetHeight, 0, 0, 40, 40, 40, {{kOsdCmdResize, 300, 50}, {kOsdCmdRestoreSize, 0, 0}}},
        {kOsdCmdShift, 10, 0, 1, 1, 1},
        {kOsdCmdGetX, 0, 0, 90, 90, 90, {{kOsdCmdShift, 0, 10}}},  // variant 0 moves against b
        {kOsdCmdGetX, 0, 0, 90, 90, 90, {{kOsdCmdShift, 0, 10}, {kOsdCmdShift, 0, 20}, {kOsdCmdUnshift, 0, 0}}},  // only the last is undone
        {kOsdCmdUnshift, 0, 0, 1, 1, 1},
        {kOsdCmdFrameThickness, 3, 0, 0, 0, 0},
        {kOsdCmdSetFrameCount, 4, 0, 0, 0, 0},
        {kOsdCmdGetFrameCount, 0, 0, 2, 0, 0},
        {kOsdCmdGetFrameCount, 0, 0, 4, 0, 0, {{kOsdCmdSetFrameCount, 4, 0}}},
        {kOsdCmdSetColourKey, 0x112233, 0, 0, 0, 0},
        {kOsdCmdRestoreColourKey, 0, 0, 0, 0, 0},
        {kOsdCmdGetX, 0, 0, 100, 100, 100},
        {kOsdCmdGetY, 0, 0, 120, 120, 120},
        {kOsdCmdGetY, 0, 0, 6, 6, 6, {{kOsdCmdSetPosition, 5, 6}}},
        {kOsdCmdSetPosition, 5, 6, 1, 1, 1},
        {kOsdCmdGetWidth, 0, 0, 200, 200, 200},
        {kOsdCmdGetHeight, 0, 0, 40, 40, 40},
        {kOsdCmdLinkLabel, kTextId, 0xFFFFFF, 0, 0, 0},
        {kOsdCmdLabelColours, 0xFFFFFF, 0x000800, 0, 0, 0},
        {59, 0, 0, 0, 0, 0},
    };
    // Every number from 1 to the last has a row.
    std::vector<bool> covered(kOsdCmdLast + 1);
    // Marks the numbers that occur in the table; several rows for one command simply mark it
    // again.
    for (const CommandRow& row : rows) {
        // The range check guards the index: the table also has a row for command 0, which lies
        // outside the numbers being counted, and a number above the last would run past the end of
        // the vector.
        if (row.command >= 1 && row.command <= kOsdCmdLast) covered[static_cast<std::size_t>(row.command)] = true;
    }
    // An expectation rather than an assertion, so one run names every number that lacks a row.
    for (int n = 1; n <= kOsdCmdLast; ++n) EXPECT_TRUE(covered[static_cast<std::size_t>(n)]) << "no row for " << n;

    // The id beside each type is the one BuildOne uses for that type; a mismatch would send the
    // commands to nobody and turn the answers into 0.
    const std::vector<std::pair<std::int32_t, int>> classes = {
        {kOsdTypeIcon, kIconId}, {kOsdTypeText, kTextId}, {kOsdTypeBar, kBarId}};
    for (const CommandRow& row : rows) {
        for (const auto& [type, id] : classes) {
            // The count of earlier commands is part of the trace because several rows share a
            // command number and differ just in what was sent before.
            SCOPED_TRACE("command " + std::to_string(row.command) + " on type " + std::to_string(type) + " after " +
                         std::to_string(row.before.size()) + " commands");
            // Assigning gives the object its first text back while its address stays the same, so
            // the pointer stored in the rows remains good and a wrap from an earlier run cannot
            // carry over.
            wrapped = CamString(u"Two\\lines");
            // A new set for each row and class takes away frames, lengths and positions left by
            // the previous run. The assertion stops the test here, since the following lines use
            // the manager.
            ASSERT_TRUE(BuildOne(type));
            for (const Prior& s : row.before) manager->SendCommand(id, s.command, s.a, s.b);
            // Empties the list of sent ids, so the check below sees just what the tested command
            // sends. A press among the earlier commands could otherwise leave an id behind.
            TakeCommands();
            // Picks the column for the class under test, with the bar as the remaining case.
            const int expected = type == kOsdTypeIcon ? row.icon : type == kOsdTypeText ? row.text : row.bar;
            EXPECT_EQ(manager->SendCommand(id, row.command, row.a, row.b), expected);
            const bool sends = type == kOsdTypeIcon && row.iconSends;
            // The whole list is compared, so an unexpected or repeated id fails the row as surely
            // as a missing one.
            EXPECT_EQ(TakeCommands(), sends ? std::vector<ce::WPARAM>{kIconId} : std::vector<ce::WPARAM>{});
            // Some rows leave a marquee running. It is stopped with the same 7 it was started
            // with, so that none is running when the next set is built; where no marquee runs the
            // command goes out all the same and its answer is ignored.
            manager->SendCommand(id, kOsdCmdStopMarquee, 7, 0);
        }
    }
}

// Covers answers that the fixed styles of the command table cannot show. Returned number and sent
// ids are separate facts here: a click can answer 1 and send nothing.
TEST_F(CommandTableTest, ResultsThatDependOnTheStyle) {
    struct Case {
        const char* name;
        std::int32_t type;
        std::uint32_t style;
        int command, a, b;
        int result;
        // The ids expected at the owner, in order; empty means that the command must send none.
        std::vector<ce::WPARAM> sent;
    };
    // The release code of a hold button is its id combined with 0x70000: for id 20, which is 0x14,
    // the owner receives 0x70014. A press of the same button sends the plain 20, so the owner can
    // tell the two events apart. With a set to 1 the click still answers 1, but the release code
    // is not sent.
    const std::vector<Case> cases = {
        {"a text button sends on press", kOsdTypeText, kOsdStyleSendOnPress, kOsdCmdPress, 0, 0, 1, {kTextId}},
        {"and answers that it sends", kOsdTypeText, kOsdStyleSendOnPress, kOsdCmdClick, 0, 0, 1, {}},
        {"no check box without its style", kOsdTypeText, 0, kOsdCmdSetChecked, 1, 0, 0, {}},
        {"no marquee for a text that fits", kOsdTypeText, kOsdTextMarquee, kOsdCmdStartMarquee, 7, 100, 0, {}},
        {"repeat with its style", kOsdTypeIcon, kOsdStyleRepeat, kOsdCmdRepeat, 3, 1, 1, {}},
        {"an icon that never sends", kOsdTypeIcon, kOsdStyleNoCommand, kOsdCmdClick, 0, 0, 0, {}},
        {"a hold button sends its release code on click", kOsdTypeIcon, kOsdStyleHold, kOsdCmdClick, 0, 0, 1,
         {0x70000 | kIconId}},
        {"a hold button's forced click sends nothing", kOsdTypeIcon, kOsdStyleHold, kOsdCmdClick, 1, 0, 1, {}},
        {"a hold button sends its id on press", kOsdTypeIcon, kOsdStyleHold, kOsdCmdPress, 0, 0, 1, {kIconId}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRecords set;
        // The cases use icons and texts alone, so everything that is not an icon is built as a
        // text.
        if (c.type == kOsdTypeIcon) {
            set.Icon(Common(kOsdTypeIcon, kIconId, c.style, 200, 40, 100, 120), IconRecord(kRed, 2));
        } else {
            // The short text matters for the marquee case: the style is set, and the refusal comes
            // from the text fitting its place.
            set.Text(Common(kOsdTypeText, kTextId, c.style, 200, 40, 100, 120),
                     FixedTextRecord(20, 10, 0xFFFFFF, u"Fits"));
        }
        ASSERT_TRUE(Build(set));
        // Removes whatever was sent while the set was built, leaving the list to the one command
        // below.
        TakeCommands();
        EXPECT_EQ(manager->SendCommand(c.type == kOsdTypeIcon ? kIconId : kTextId, c.command, c.a, c.b), c.result);
        EXPECT_EQ(TakeCommands(), c.sent);
    }
}

// --- building ---

TEST_F(ManagerTest, CommandsFindTheFirstControlWithTheId) {
    SetRecords set;
    // Length and width differ from bar to bar, so an answer shows who gave it: 6 and 60 belong to
    // the first bar with id 2, 7 and 70 to the second.
    set.Bar(Common(kOsdTypeBar, 1, kOsdBarSolid, 50, 10, 0, 0), {5, 0})
        .Bar(Common(kOsdTypeBar, 2, kOsdBarSolid, 60, 10, 0, 20), {6, 0})
        .Bar(Common(kOsdTypeBar, 2, kOsdBarSolid, 70, 10, 0, 40), {7, 0});
    ASSERT_TRUE(Build(set));
    EXPECT_TRUE(manager->IsCreated());
    EXPECT_EQ(manager->GetCount(), 3);
    // Clears the repaints recorded so far; otherwise the later check for no painting would also
    // see those of the build.
    TakePaints();
    EXPECT_EQ(manager->SendCommand(2, kOsdCmdGetLength, 0, 0), 6);
    EXPECT_EQ(manager->SendCommand(2, kOsdCmdGetWidth, 0, 0), 60);
    // An existing control answers 1 to this command, so the 0 shows that nobody received it.
    EXPECT_EQ(manager->SendCommand(3, kOsdCmdShow, 0, 0), 0) << "no control has id 3";
    EXPECT_EQ(manager->SendCommand(3, kOsdCmdIsShown, 0, 0), 0);
    EXPECT_TRUE(TakePaints().empty()) << "a command to nobody draws nothing";

    // The style calls take an id, whereas GetItem below takes an index. The same number 2
    // therefore means the second bar here and the third bar there.
    EXPECT_EQ(manager->SetItemStyle(2, kOsdBarGradient), 1);
    EXPECT_EQ(manager->GetItemStyle(2), kOsdBarGradient);
    EXPECT_EQ(manager->GetItem(2)->GetStyle(), kOsdBarSolid) << "the second control with the id keeps its style";
    EXPECT_EQ(manager->SetItemStyle(3, kOsdBarGradient), 0);
    // A missing control gives the same 0 as a control whose style word is 0, so a caller cannot
    // tell the two apart by this value.
    EXPECT_EQ(manager->GetItemStyle(3), 0u);

    // The manager object outlives its controls: after freeing it reports an empty, uncreated set
    // and still accepts commands, which answer 0.
    manager->FreeAll();
    EXPECT_FALSE(manager->IsCreated());
    EXPECT_EQ(manager->GetCount(), 0);
    EXPECT_EQ(manager->SendCommand(2, kOsdCmdGetLength, 0, 0), 0);
}

// Each case breaks one input of Create and checks what is left behind. A failed build is not
// rolled back, so the count alone does not tell whether a set is usable; IsCreated does.
TEST_F(ManagerTest, BuildFailures) {
    struct Case {
        const char* name;
        SetRecords set;
        bool withModule, withCache;
        // 1 means that the leading bar was built before the failure, 0 that the manager refused
        // before building any control.
        int countAfter;
        const char* log;  // null: nothing logged
    };
    // A valid record that comes first in every case, so the count afterwards shows how far the
    // build got.
    const CZuOSDCommonRecord bar = Common(kOsdTypeBar, 1, kOsdBarSolid, 50, 10, 0, 0);
    CZuOSDTextRecord bitmapFont = FixedTextRecord(10, 6, 0, u"x");
    // The font picture is one the library does not have, so the text record itself is complete and
    // its font is what fails.
    bitmapFont.fontImageId = kMissing;
    bitmapFont.fontKind = 1;
    bitmapFont.characters = u"0123456789";
    CZuOSDCommonRecord strange = bar;
    // The icon, text and bar types have their own values; this one belongs to none of them.
    strange.type = 4;
    std::vector<Case> cases;
    cases.push_back({"a picture the library lacks", {}, true, true, 1, "[Dir-IR]: create icon failed: 21"});
    // The records are added after the case is in the vector, through back(), which refers to the
    // case just pushed. This line has to stay directly behind its push_back. The icon's id 21 is
    // the number expected at the end of the log text.
    cases.back().set.Bar(bar, {5, 0}).Icon(Common(kOsdTypeIcon, 21, 0, 40, 40, 0, 0), IconRecord(kMissing, 1));
    cases.push_back({"a bitmap font the library lacks", {}, true, true, 1, "[Dir-IR]: create text failed: 31"});
    cases.back().set.Bar(bar, {5, 0}).Text(Common(kOsdTypeText, 31, 0, 40, 40, 0, 0), bitmapFont);
    cases.push_back({"a record of no known type", {}, true, true, 1, nullptr});
    cases.back().set.Bar(bar, {5, 0});
    // Only a common record is added, with no icon, text or bar record to go with it, so the build
    // has to stop at the type itself.
    cases.back().set.common.push_back(strange);
    cases.push_back({"no resource module", {}, false, true, 0, nullptr});
    cases.back().set.Bar(bar, {5, 0});
    cases.push_back({"no cache", {}, true, false, 0, nullptr});
    cases.back().set.Bar(bar, {5, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows over the whole test, so its length is noted first and just the entries
        // behind this point are examined.
        const std::size_t logged = DebugEntries().size();
        // A local manager gives every case an object that has built nothing yet, and it is
        // destroyed before the next case starts.
        CZuOSDManager m;
        // The number of controls comes from the common records; the records of each class lie in
        // arrays of their own. That is why the case with the unknown type can count two controls
        // while holding one bar record.
        EXPECT_FALSE(m.Create(owner, c.withModule ? module : nullptr, static_cast<int>(c.set.common.size()),
                              c.set.common.data(), c.set.icons.data(), c.set.texts.data(), c.set.bars.data(),
                              c.withCache ? cache.get() : nullptr));
        EXPECT_FALSE(m.IsCreated());
        EXPECT_EQ(m.GetCount(), c.countAfter) << "the controls built before the failure stay";
        const std::vector<std::string> entries = DebugEntries();
        // Keeps the entries added by this case, so a message logged by an earlier case cannot
        // satisfy the search below.
        const std::vector<std::string> added(entries.begin() + static_cast<std::ptrdiff_t>(logged), entries.end());
        if (c.log) {
            EXPECT_NE(std::find(added.begin(), added.end(), c.log), added.end()) << DebugText();
        } else {
            // When no message is expected, the check looks for the word "create" alone, so other
            // log entries do not fail the case.
            EXPECT_EQ(std::count_if(added.begin(), added.end(),
                                    [](const std::string& e) { return e.find("create") != std::string::npos; }),
                      0);
        }
        Canvas canvas(48, 80);
        // Holds for the cases with one control as well: having a control is not enough, the build
        // must have finished.
        EXPECT_FALSE(m.Draw(canvas.context)) << "an unbuilt set draws nothing";
    }
}

// An empty set is a successful build, yet drawing and reloading answer false. A false from Draw
// thus does not prove that the build failed.
TEST_F(ManagerTest, EmptySetIsCreatedButDrawsNothing) {
    ASSERT_TRUE(Build(SetRecords{}));
    EXPECT_TRUE(manager->IsCreated());
    EXPECT_EQ(manager->GetCount(), 0);
    Canvas canvas(48, 80);
    EXPECT_FALSE(manager->Draw(canvas.context));
    EXPECT_FALSE(manager->OnLButtonDown(ce::MK_LBUTTON, 10, 10));
    // The orientation is accepted without any control to receive it.
    EXPECT_EQ(manager->SetOrientation(3, 1, true), 1);
    // The picture is one that other sets load from this module, so the refusal comes from the
    // empty set and not from a missing resource.
    EXPECT_FALSE(manager->ReloadImage(kRed, 1, module));
}

// An overlay icon linked to an earlier control shows that control's frame while pressed: the
// link goes to the first earlier control with the id, never to a later one.
TEST_F(ManagerTest, IconsLinkToTheFirstEarlierControlWithTheId) {
    SetRecords set;
    CZuOSDIconRecord linked = IconRecord(kRed, 2);
    // Two icons before this one and none after it carry the id 11, at indexes 0 and 1, so the test
    // can tell which of them the link chose.
    linked.linkId = 11;
    CZuOSDCommonRecord twin = Common(kOsdTypeIcon, 12, kOsdStyleButton, 40, 40, 100, 100);
    twin.onOverlay = 1;
    // The order of these calls is the point of the test: the linked icon stands at index 2, behind
    // both candidates. The followed icons have style 0, so the press is not aimed at them, and
    // their places lie away from the point that is tapped.
    set.Icon(Common(kOsdTypeIcon, 11, 0, 40, 40, 0, 0), IconRecord(kRed, 4))
        .Icon(Common(kOsdTypeIcon, 11, 0, 40, 40, 0, 50), IconRecord(kRed, 4))
        .Icon(twin, linked)
        .Icon(Common(kOsdTypeIcon, 13, 0, 40, 40, 0, 100), IconRecord(kRed, 4));
    ASSERT_TRUE(Build(set));
    // The middle of the linked icon's 40 x 40 place at (100, 100).
    ASSERT_TRUE(manager->OnLButtonDown(ce::MK_LBUTTON, 120, 120));
    // The command goes straight to the control by index, since a command by id would reach the
    // first of the two twins in both checks.
    EXPECT_EQ(manager->GetItem(0)->Command(kOsdCmdGetFrame, 0, 0), 1) << "follows the pressed frame";
    EXPECT_EQ(manager->GetItem(1)->Command(kOsdCmdGetFrame, 0, 0), 0);
    ASSERT_TRUE(manager->OnLButtonUp(0, 120, 120));
    // The link works in both directions of the press: the release brings the followed icon back to
    // frame 0.
    EXPECT_EQ(manager->GetItem(0)->Command(kOsdCmdGetFrame, 0, 0), 0);
}

// --- stylus routing ---

struct Touch {
    // For a hide the x below is a control id and not a coordinate.
    char kind;  // D down, M move, U up, H hide control `x`
    int x, y;
    bool taken;
    // An index into the set in drawing order, not an id; -1 means that no control holds the
    // stylus.
    int captured;  // the captured index afterwards
};

// One stylus story, played in order on a newly built set. The sent ids are compared once at the
// end, so a case fixes their order but not which touch sent each of them.
struct RoutingCase {
    const char* name;
    std::vector<Touch> touches;
    std::vector<ce::WPARAM> sent;
};

// In drawing order, in the layout frame:
//  0: button 20, frame (110, 110)-(130, 130) in its 40 x 40 place at (100, 100);
//  1: button 21 in the same place, its smaller frame (115, 115)-(125, 125);
//  2: hold icon 22 with a style word that is not interactive, frame (210, 110)-(230, 130);
//  3: text 30 that sends on press at (300, 100), 100 x 40;
//  4: hidden button 23 over the text;
//  5: hold button 24, frame (110, 310)-(130, 330);
//  6: hold button 25 that sends on press, frame (210, 310)-(230, 330): dragged off it lets the
//     capture go but stays pressed.
class RoutingTest : public ManagerTest {
protected:
    // The order of the calls sets the indexes that the captured values in the cases refer to; a
    // control inserted in the middle would shift them all behind it. Pictures are centred in their
    // places: a 20 x 20 frame in a 40 x 40 place starts (40 - 20) / 2 = 10 further in, hence 110
    // for a place at 100.
    SetRecords Set() {
        SetRecords set;
        CZuOSDCommonRecord hidden = Common(kOsdTypeIcon, 23, kOsdStyleButton, 100, 40, 300, 100);
        // The button stays in the set and keeps its index; it just takes no part in drawing and
        // hit-testing.
        hidden.visible = 0;
        set.Icon(Common(kOsdTypeIcon, 20, kOsdStyleButton, 40, 40, 100, 100), IconRecord(kRed, 2))
            .Icon(Common(kOsdTypeIcon, 21, kOsdStyleButton, 40, 40, 100, 100), IconRecord(kSmall, 2))
            .Icon(Common(kOsdTypeIcon, 22, kOsdStyleHold | kOsdStyleCentre, 40, 40, 200, 100), IconRecord(kRed, 2))
            .Text(Common(kOsdTypeText, 30, kOsdStyleSendOnPress, 100, 40, 300, 100),
                  FixedTextRecord(20, 10, 0xFFFFFF, u"OK"))
            .Icon(hidden, IconRecord(kGreen, 2))
            .Icon(Common(kOsdTypeIcon, 24, kOsdStyleHold, 40, 40, 100, 300), IconRecord(kRed, 2))
            .Icon(Common(kOsdTypeIcon, 25, kOsdStyleHold | kOsdStyleSendOnPress, 40, 40, 200, 300),
                  IconRecord(kRed, 2));
        return set;
    }
};

// The last two arguments of these helpers are expectations: whether the manager took the message,
// and who holds the stylus after it.
constexpr Touch D(int x, int y, bool taken, int captured) { return {'D', x, y, taken, captured}; }
constexpr Touch M(int x, int y, bool taken, int captured) { return {'M', x, y, taken, captured}; }
constexpr Touch U(int x, int y, bool taken, int captured) { return {'U', x, y, taken, captured}; }
// The id travels in x. The other values are fillers, because the loop goes on to the next touch
// before comparing them.
constexpr Touch Hide(int id) { return {'H', id, 0, true, kNone}; }

TEST_F(RoutingTest, StylusGoesToTheControlHitWithCapture) {
    constexpr ce::WPARAM kRelease24 = 0x70000 | 24;
    // The points are chosen by the frames. (120, 120) lies in both stacked buttons, so the later
    // one wins; (112, 112) lies in 110 to 130 but not in 115 to 125, so it falls through to index
    // 0. In the last case button 21 is hidden while holding the stylus: the release at (112, 112)
    // then reaches button 20, which was not pressed, so it is taken but sends nothing. The text
    // takes the press without capturing, hence -1 after a touch that was taken.
    const std::vector<RoutingCase> cases = {
        {"inside both: the later control takes it", {D(120, 120, true, 1), U(120, 120, true, -1)}, {21}},
        {"the later declines off its frame: the earlier is tried",
         {D(112, 112, true, 0), U(112, 112, true, -1)},
         {20}},
        {"nothing there", {D(10, 10, false, -1), M(10, 10, false, -1), U(10, 10, false, -1)}, {}},
        {"while captured the release goes to the holder even far away",
         {D(120, 120, true, 1), M(400, 400, true, 1), U(400, 400, true, -1)},
         {}},
        {"a control that is not interactive is skipped for down and up but offered moves",
         {D(220, 120, false, -1), M(220, 120, true, -1), U(220, 120, false, -1)},
         {}},
        {"a hidden control is skipped: the text below takes it", {D(350, 120, true, -1), U(350, 120, true, -1)},
         {30}},
        {"hold: its id on press, the release code on release",
         {D(120, 320, true, 5), M(125, 325, true, 5), U(120, 320, true, -1)},
         {24, kRelease24}},
        {"hold dragged off releases there; the later up finds nothing",
         {D(120, 320, true, 5), M(400, 400, true, -1), U(400, 400, false, -1)},
         {24, kRelease24}},
        {"a drag keeps the stylus through moves after the capture went; the up ends it",
         {D(220, 320, true, 6), M(400, 400, true, 6), M(410, 410, true, 6), U(400, 400, true, -1)},
         {0x70000 | 25, 25}},
        {"a hidden holder loses the stylus: the next message is hit-tested afresh",
         {D(120, 120, true, 1), Hide(21), U(112, 112, true, -1)},
         {}},
    };
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Pressed states and capture would otherwise pass from one case to the next.
        ASSERT_TRUE(Build(Set()));
        TakeCommands();
        for (std::size_t i = 0; i < c.touches.size(); ++i) {
            const Touch& t = c.touches[i];
            bool taken = true;
            switch (t.kind) {
                case 'D': taken = manager->OnLButtonDown(ce::MK_LBUTTON, t.x, t.y); break;
                case 'M': taken = manager->OnMouseMove(ce::MK_LBUTTON, t.x, t.y); break;
                case 'U': taken = manager->OnLButtonUp(0, t.x, t.y); break;
                // Showing with a = 0 hides the control. The continue applies to the loop, not to
                // the switch, so a hide skips both comparisons below.
                default: manager->SendCommand(t.x, kOsdCmdShow, 0, 0); continue;
            }
            EXPECT_EQ(taken, t.taken) << "touch " << i;
            // Checked after every touch, because a wrong holder would otherwise surface only
            // later, as a message delivered to the wrong control.
            EXPECT_EQ(manager->GetCapturedIndex(), t.captured) << "touch " << i;
        }
        EXPECT_EQ(TakeCommands(), c.sent);
        manager.reset();
    }
}

// The layout frame is 480 x 800 whatever the rotation; a window point is turned into it by the
// first control's rotation. The button's frame covers (370, 690)-(390, 710).
TEST_F(RoutingTest, TapsAreTurnedIntoTheLayoutFrame) {
    struct Case {
        ce::DWORD rotation;
        int x, y;
        bool taken;
    };
    // W is 480 and H is 800. With rotation 3 the window point (700, 100) becomes (480 - 100, 700)
    // = (380, 700), inside the button. The second point of each rotation is the other's
    // coordinates swapped, and it must miss: with rotation 1, (700, 100) becomes (100, 800 - 700)
    // = (100, 100).
    const std::vector<Case> cases = {
        {3, 700, 100, true},  // (W - y, x) = (380, 700)
        {3, 380, 700, false},
        {1, 100, 380, true},  // (y, H - x) = (380, 700)
        {1, 700, 100, false},
        {0, 380, 700, true},
        {0, 700, 100, false},
        {2, 700, 100, true},  // ignored: the rotation stays 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rotation " + std::to_string(c.rotation) + " at (" + std::to_string(c.x) + ", " +
                     std::to_string(c.y) + ")");
        SetRecords set;
        set.Icon(Common(kOsdTypeIcon, 20, kOsdStyleButton, 40, 40, 360, 680), IconRecord(kRed, 2));
        ASSERT_TRUE(Build(set));
        // Sets a known rotation first, so that a refused value in the next call is seen to leave
        // this one in force; an accepted value replaces it.
        manager->SetRotation(3);
        manager->SetRotation(c.rotation);
        TakeCommands();
        EXPECT_EQ(manager->OnLButtonDown(ce::MK_LBUTTON, c.x, c.y), c.taken);
        // The release shares the expectation of the press: a press that missed leaves no holder,
        // so the release is hit-tested at the same point and misses too.
        EXPECT_EQ(manager->OnLButtonUp(0, c.x, c.y), c.taken);
        EXPECT_EQ(TakeCommands(), c.taken ? std::vector<ce::WPARAM>{20} : std::vector<ce::WPARAM>{});
    }
}

// --- drawing ---

constexpr WORD kBlack = 0x0000;
// Colours carry red in their lowest byte, so 0x0000FF is red and 0xFF0000 is blue. The bitmaps
// hold 16-bit pixels, and comparisons need the converted value.
const WORD kRed565 = ce::Rgb565(0x0000FF);
const WORD kGreen565 = ce::Rgb565(0x00FF00);
const WORD kBlue565 = ce::Rgb565(0xFF0000);

// Supplies a small set whose colours and overlaps make drawing order, visibility and refusal
// readable from single pixels.
class DrawTest : public ManagerTest {
protected:
    // Three bars of 20 x 10 on a 48 x 80 compose bitmap: red at (0, 0), green over it at
    // (10, 5), and a hidden blue one at (0, 20).
    SetRecords Bars() {
        SetRecords set;
        // Used in two ways: an ordinary draw must leave its place black, while drawing it by index
        // must show it.
        CZuOSDCommonRecord hidden = Common(kOsdTypeBar, 3, kOsdBarSolid, 20, 10, 0, 20);
        hidden.visible = 0;
        // Each bar's length equals its width, so the whole 20 x 10 place is filled and any pixel
        // in it can be sampled.
        set.Bar(Common(kOsdTypeBar, 1, kOsdBarSolid, 20, 10, 0, 0), {20, 0x0000FF})
            .Bar(Common(kOsdTypeBar, 2, kOsdBarSolid, 20, 10, 10, 5), {20, 0x00FF00})
            .Bar(hidden, {20, 0xFF0000});
        return set;
    }
    // Gives each bar colour and the black ground a letter of its own, so the expected bitmap can
    // be written as text.
    std::map<WORD, char> legend{{kBlack, '.'}, {kRed565, 'r'}, {kGreen565, 'g'}, {kBlue565, 'b'}};
};

// The two visible bars share x from 10 to 19 and y from 5 to 9; green there proves that the later
// one was painted last. The canvas reaches to row 23, so the hidden bar, which starts at row 20,
// would show in the last four rows if it were drawn.
TEST_F(DrawTest, LaterControlsAreDrawnOverEarlierOnesAndHiddenOnesNotAtAll) {
    ASSERT_TRUE(Build(Bars()));
    Canvas canvas(32, 24);
    ASSERT_TRUE(manager->Draw(canvas.context));
    EXPECT_EQ(canvas.target.Picture(legend, {0, 0, 32, 24}),
              "rrrrrrrrrrrrrrrrrrrr............\n"
              "rrrrrrrrrrrrrrrrrrrr............\n"
              "rrrrrrrrrrrrrrrrrrrr............\n"
              "rrrrrrrrrrrrrrrrrrrr............\n"
              "rrrrrrrrrrrrrrrrrrrr............\n"
              "rrrrrrrrrrgggggggggggggggggggg..\n"
              "rrrrrrrrrrgggggggggggggggggggg..\n"
              "rrrrrrrrrrgggggggggggggggggggg..\n"
              "rrrrrrrrrrgggggggggggggggggggg..\n"
              "rrrrrrrrrrgggggggggggggggggggg..\n"
              "..........gggggggggggggggggggg..\n"
              "..........gggggggggggggggggggg..\n"
              "..........gggggggggggggggggggg..\n"
              "..........gggggggggggggggggggg..\n"
              "..........gggggggggggggggggggg..\n"
              "................................\n"
              "................................\n"
              "................................\n"
              "................................\n"
              "................................\n"
              "................................\n"
              "................................\n"
              "................................\n"
              "................................\n");
}

// Spoils one condition at a time and checks that both a draw of the set and a draw of a single
// control refuse, with the target left black. The first case changes nothing and shows that the
// same set and context do draw.
TEST_F(DrawTest, UnusableContextsAreRefusedAndNothingIsDrawn) {
    struct Case {
        const char* name;
        // A plain function pointer is enough since the lambdas capture nothing. The clip is passed
        // separately because the context merely points to it.
        void (*spoil)(CZuOSDDrawContext&, CamRect&);
        bool withOwner;
    };
    const std::vector<Case> cases = {
        {"usable", [](CZuOSDDrawContext&, CamRect&) {}, true},
        {"no owner window", [](CZuOSDDrawContext&, CamRect&) {}, false},
        {"no clip", [](CZuOSDDrawContext& c, CamRect&) { c.pClip = nullptr; }, true},
        {"clip without width", [](CZuOSDDrawContext&, CamRect& r) { r.right = r.left; }, true},
        {"clip without height", [](CZuOSDDrawContext&, CamRect& r) { r.bottom = r.top; }, true},
        {"no target", [](CZuOSDDrawContext& c, CamRect&) { c.hdcTarget = nullptr; }, true},
        {"no scratch image", [](CZuOSDDrawContext& c, CamRect&) { c.hScratch = nullptr; }, true},
        {"rotation 2", [](CZuOSDDrawContext& c, CamRect&) { c.nRotation = 2; }, true},
        {"turned bits without their bitmap", [](CZuOSDDrawContext& c, CamRect&) { c.hTurned = nullptr; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing owner has to be given at build time, as it belongs to the manager and not to
        // the draw context.
        ASSERT_TRUE(Build(Bars(), c.withOwner ? owner : nullptr));
        Canvas canvas(32, 24);
        // Has to come after the canvas is set up and before the first draw; changes to the clip
        // rectangle reach the manager through the pointer in the context.
        c.spoil(canvas.context, canvas.clip);
        // The name of the first case decides what is expected, so renaming it would turn its
        // expectations round. Wrapping it in a string compares the letters; two bare pointers
        // would compare addresses.
        const bool usable = std::string(c.name) == "usable";
        EXPECT_EQ(manager->Draw(canvas.context), usable);
        EXPECT_EQ(canvas.target.At(0, 0), usable ? kRed565 : kBlack);
        // Index 2 is the hidden blue bar, which the draw above left out. Its pixel at (0, 20)
        // therefore tells the two calls apart on one canvas.
        EXPECT_EQ(manager->DrawItem(canvas.context, 2, nullptr), usable);
        EXPECT_EQ(canvas.target.At(0, 20), usable ? kBlue565 : kBlack);
    }
}

// A control whose draw fails makes the draw fail, and the controls after it are still drawn.
TEST_F(DrawTest, AFailedControlFailsTheDrawAfterEveryControlWasTried) {
    SetRecords set;
    CZuOSDIconRecord otherKind = IconRecord(kRed, 2);
    // This kind still passes the build and fails at drawing, which is what the test needs.
    otherKind.kind = 2;
    // The failing icon comes first, so a draw that stopped at the first failure would leave the
    // bar unpainted.
    set.Icon(Common(kOsdTypeIcon, 1, 0, 20, 20, 0, 0), otherKind)
        .Bar(Common(kOsdTypeBar, 2, kOsdBarSolid, 10, 10, 20, 0), {10, 0x00FF00});
    ASSERT_TRUE(Build(set));
    Canvas canvas(32, 24);
    EXPECT_FALSE(manager->Draw(canvas.context));
    EXPECT_EQ(canvas.target.At(25, 5), kGreen565);
}

// The clip arrives in window coordinates and is turned into the layout frame in place; only
// controls that meet it are drawn.
TEST_F(DrawTest, TheClipIsTurnedByTheRotationAndDecidesWhatIsDrawn) {
    struct Case {
        ce::DWORD rotation;
        CamRect window;
        CamRect layout;
        bool first, second;  // drawn
    };
    // The first bar covers (0, 0)-(20, 10) of the layout frame, the second (400, 700)-(420, 710).
    const std::vector<Case> cases = {
        {0, CamRect(0, 0, 5, 5), CamRect(0, 0, 5, 5), true, false},
        {3, CamRect(700, 60, 705, 80), CamRect(400, 700, 420, 705), false, true},  // (W - b, l, W - t, r)
        {1, CamRect(95, 400, 100, 420), CamRect(400, 700, 420, 705), false, true},  // (t, H - r, b, H - l)
        {3, CamRect(0, 470, 10, 480), CamRect(0, 0, 10, 10), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rotation " + std::to_string(c.rotation));
        SetRecords set;
        set.Bar(Common(kOsdTypeBar, 1, kOsdBarSolid, 20, 10, 0, 0), {20, 0x0000FF})
            .Bar(Common(kOsdTypeBar, 2, kOsdBarSolid, 20, 10, 400, 700), {20, 0x00FF00});
        ASSERT_TRUE(Build(set));
        // The rotation is given to the manager here and to the draw context below, and the two are
        // kept equal.
        manager->SetRotation(c.rotation);
        // As large as the layout frame, so both bars have pixels to sample, and new for each case
        // because the draw rewrites the clip.
        Canvas canvas(480, 800);
        canvas.clip = c.window;
        canvas.context.nRotation = static_cast<int>(c.rotation);
        EXPECT_TRUE(manager->Draw(canvas.context));
        // The caller's rectangle is changed by the draw, so it can no longer be used as a window
        // rectangle afterwards.
        EXPECT_EQ(canvas.clip, c.layout);
        // In the first case the clip ends at 5, so the pixel (5, 5) lies just outside it and is
        // red all the same. The clip selects controls; a selected control is drawn whole.
        EXPECT_EQ(canvas.target.At(5, 5), c.first ? kRed565 : kBlack);
        EXPECT_EQ(canvas.target.At(405, 705), c.second ? kGreen565 : kBlack);
    }
}

TEST_F(DrawTest, OnOverlayControlsGoToTheOverlayAndGrowItsDirtyRectangle) {
    SetRecords set;
    CZuOSDCommonRecord onOverlay = Common(kOsdTypeBar, 2, kOsdBarSolid, 10, 10, 20, 4);
    // This flag alone separates the two bars' destinations; both are drawn by the same call.
    onOverlay.onOverlay = 1;
    set.Bar(Common(kOsdTypeBar, 1, kOsdBarSolid, 10, 10, 0, 0), {10, 0x0000FF}).Bar(onOverlay, {10, 0x00FF00});
    ASSERT_TRUE(Build(set));
    Canvas canvas(32, 24);
    // Must precede the draw, which needs the second surface for the flagged bar.
    canvas.AddOverlay();
    ASSERT_TRUE(manager->Draw(canvas.context));
    EXPECT_EQ(canvas.target.At(5, 5), kRed565);
    // Black here shows that the bar went to the overlay instead of the target, not to both.
    EXPECT_EQ(canvas.target.At(25, 8), kBlack);
    EXPECT_EQ(canvas.overlay->At(25, 8), kGreen565);
    EXPECT_EQ(canvas.overlay->At(5, 5), ce::Rgb565(0x000800));
    // The rectangle is exactly the place of the overlay bar: (20, 4) plus 10 x 10 gives (30, 14).
    // The bar on the target adds nothing to it.
    EXPECT_EQ(canvas.context.rcOverlayDirty, CamRect(20, 4, 30, 14));
}

TEST_F(DrawTest, DrawItemShowsAHiddenControlOnceWithItsNewText) {
    SetRecords set;
    CZuOSDCommonRecord hidden = Common(kOsdTypeText, 5, 0, 40, 12, 0, 0, 0x000800);
    hidden.visible = 0;
    set.Text(hidden, FixedTextRecord(10, 6, 0xFFFFFF, u"Old"));
    ASSERT_TRUE(Build(set));
    // The cast is valid because the set holds a single control and it is a text.
    auto* text = static_cast<CZuOSDText*>(manager->GetItem(0));
    Canvas canvas(48, 16);

    ASSERT_TRUE(manager->Draw(canvas.context));
    // Counts pixels that are not black instead of comparing shapes, so the test does not depend on
    // how the glyphs look. The zero found here also proves that pixels counted later come from
    // DrawItem, as the canvas is not cleared in between.
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x) lit += canvas.target.At(x, y) != kBlack;
    EXPECT_EQ(lit, 0) << "hidden: not drawn";

    // The control is made visible for this one draw, and the result is true although the text
    // argument was empty.
    EXPECT_TRUE(manager->DrawItem(canvas.context, 0, u""));
    EXPECT_EQ(text->GetText(), CamString(u"Old")) << "an empty text keeps the old one";
    EXPECT_TRUE(text->IsHidden()) << "hidden again afterwards";
    lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x) lit += canvas.target.At(x, y) != kBlack;
    EXPECT_GT(lit, 0);

    // A text that is not empty replaces the control's own and stays after the draw, unlike the
    // visibility.
    EXPECT_TRUE(manager->DrawItem(canvas.context, 0, u"New text"));
    EXPECT_EQ(text->GetText(), CamString(u"New text"));
    EXPECT_TRUE(text->IsHidden());
    // Index 1 is one past the single control, and the negative index below is refused in the same
    // way.
    EXPECT_FALSE(manager->DrawItem(canvas.context, 1, u"x")) << "no control at index 1";
    EXPECT_FALSE(manager->DrawItem(canvas.context, -1, u"x"));
}

// --- orientation, key and pictures ---

TEST_F(ManagerTest, OrientationReachesEveryControlAndRepaintsOnlyOnChange) {
    SetRecords set;
    // The second bar's base place is (40, 50), so its variant 1 lies at (140, 250) and variant 2
    // at (240, 450).
    set.Bar(Common(kOsdTypeBar, 1, 0, 20, 10, 10, 20), {0, 0}).Bar(Common(kOsdTypeBar, 2, 0, 30, 10, 40, 50), {0, 0});
    ASSERT_TRUE(Build(set));
    // Starts with an empty list of repaints, as the first case already expects exactly one.
    TakePaints();
    struct Case {
        ce::DWORD orientation, variant;
        bool redraw;
        ce::DWORD storedOrientation;
        CamPoint second;  // the second bar's position
        bool repainted;
    };
    // The rows run on one set and build on each other: whether a repaint is due depends on the
    // orientation the row before left. Row two changes the variant and moves the bar, but the
    // orientation stays 3 and nothing is repainted. Row four does change the orientation, from 0
    // to 1, but asks for no redraw.
    const std::vector<Case> cases = {
        {3, 1, true, 3, {140, 250}, true},  // Common puts variant 1 at (x + 100, y + 200)
        {3, 2, true, 3, {240, 450}, false},  // same orientation
        {2, 5, true, 0, {40, 50}, true},     // both out of range: 0
        {1, 0, false, 1, {40, 50}, false},
        {0, 3, true, 0, {40, 50}, true},     // variant 3 places like 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation) + " variant " + std::to_string(c.variant));
        // The answer is 1 even for values out of range, so a caller has to read the orientation
        // back to see what was stored.
        EXPECT_EQ(manager->SetOrientation(c.orientation, c.variant, c.redraw), 1);
        EXPECT_EQ(manager->GetItem(0)->GetOrientation(), c.storedOrientation);
        EXPECT_EQ(manager->GetItem(1)->GetOrientation(), c.storedOrientation);
        EXPECT_EQ(CamPoint(manager->SendCommand(2, kOsdCmdGetX, 0, 0), manager->SendCommand(2, kOsdCmdGetY, 0, 0)),
                  c.second);
        // A change leads to a single repaint of the whole window, not to one for each control.
        EXPECT_EQ(TakePaints(), c.repainted ? std::vector<CamRect>{CamRect(0, 0, 480, 800)} : std::vector<CamRect>{});
    }
}

TEST_F(ManagerTest, FillWithKeyUsesTheFirstControlsKey) {
    SetRecords set;
    // The two bars cover the same place with different keys, so the green found below can come
    // from the first one alone.
    set.Bar(Common(kOsdTypeBar, 1, 0, 20, 10, 0, 0, 0x00FF00), {0, 0})
        .Bar(Common(kOsdTypeBar, 2, 0, 20, 10, 0, 0, 0x0000FF), {0, 0});
    ASSERT_TRUE(Build(set));
    Surface surface(8, 8);
    // Right and bottom are exclusive: the fill covers 2 and 3 in both directions, and (4, 4) stays
    // black.
    const CamRect rect(2, 2, 4, 4);
    manager->FillWithKey(surface.dc(), &rect);
    EXPECT_EQ(surface.At(2, 2), kGreen565);
    EXPECT_EQ(surface.At(3, 3), kGreen565);
    EXPECT_EQ(surface.At(4, 4), kBlack);
    // A missing surface, and a missing rectangle in the next call, must simply return; there is no
    // result to check.
    manager->FillWithKey(nullptr, &rect);
    manager->FillWithKey(surface.dc(), nullptr);
}

TEST_F(ManagerTest, ReloadImageGivesEveryIconOfTheIdItsPicture) {
    // Two icons share the green picture and a red one stands between them, so the test sees both
    // that the reload goes on past the first match and that it skips other ids.
    SetRecords set;
    set.Icon(Common(kOsdTypeIcon, 1, 0, 40, 40, 0, 0), IconRecord(kGreen, 2, 0))
        .Icon(Common(kOsdTypeIcon, 2, 0, 40, 40, 50, 0), IconRecord(kRed, 2))
        .Icon(Common(kOsdTypeIcon, 3, 0, 40, 40, 100, 0), IconRecord(kGreen, 2, 0));
    ASSERT_TRUE(Build(set));
    // Valid for every index used here because the set holds nothing but icons.
    auto icon = [&](int i) { return static_cast<CZuOSDIcon*>(manager->GetItem(i)); };
    // Remembered before the reloads, to prove at the end that this icon's picture was not touched.
    const CamDibBitmap* red = icon(1)->GetPicture();
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(icon(0)->GetPicture(), nullptr) << "deferred";

    // The answer is true although no icon changes, so true does not mean that a picture was
    // replaced.
    EXPECT_TRUE(manager->ReloadImage(kGreen, 2, module)) << "another kind: nothing to do";
    EXPECT_EQ(icon(0)->GetPicture(), nullptr);
    EXPECT_FALSE(manager->ReloadImage(kGreen, 1, nullptr));
    // Both a missing module and a missing resource answer false, and the second also leaves its id
    // in the log.
    EXPECT_FALSE(manager->ReloadImage(kMissing, 1, module));
    EXPECT_NE(DebugText().find("[Dir-IR]: Load resource failed ResID : 999"), std::string::npos);

    EXPECT_TRUE(manager->ReloadImage(kGreen, 1, module));
    CamDibBitmap* green = nullptr;
    // Asks the cache for the same id to get the pointer to compare with. Equal pointers show that
    // both icons share the cached bitmap and hold no copies of their own.
    ASSERT_TRUE(cache->GetImage(&green, kGreen, module));
    EXPECT_EQ(icon(0)->GetPicture(), green);
    EXPECT_EQ(icon(2)->GetPicture(), green);
    EXPECT_EQ(icon(1)->GetPicture(), red);
}

}  // namespace
