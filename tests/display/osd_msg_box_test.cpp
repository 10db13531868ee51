// The message box over a manager that holds its controls: the answer of Enter for every kind of
// box and item, focus moves and their wrap, the combo box's list, the button layouts, what each
// show leaves on screen, styles given back, colours from the registry, row layout by rotation,
// and the pixels of a two-button box on the phone's screen.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/cam_registry.h"
#include "platform/registry.h"
#include "tests/display/msg_box_fixture.h"

namespace {

using namespace msgbox_test;

constexpr ce::UINT kTitle = 35000;      // "Camera"
constexpr ce::UINT kText = 30001;       // "The camera cannot start."
constexpr ce::UINT kSecondText = 30002;
constexpr ce::UINT kCheckText = 35015;  // any string serves as the check box's text
constexpr ce::DWORD kOk = 35008, kCancel = 35007, kYes = 35011, kNo = 35010, kDone = 35012;

CZuMsgBoxRows Rows(std::initializer_list<CZuMsgBoxEntry> entries) {
    CZuMsgBoxRows rows{};
    std::copy(entries.begin(), entries.end(), rows.begin());
    return rows;
}
CZuMsgBoxComboOptions Options(std::initializer_list<CZuMsgBoxEntry> entries) {
    CZuMsgBoxComboOptions options{};
    std::copy(entries.begin(), entries.end(), options.begin());
    return options;
}

// One step of a script: a focus move (mode, id), Enter with its expected answer, or a list
// operation.
struct Step {
    enum Kind { Focus, Enter, Open, Close } kind;
    int a = 0, b = 0;
};
Step Next() { return {Step::Focus, kMsgBoxFocusNext, 0}; }
Step Prev() { return {Step::Focus, kMsgBoxFocusPrevious, 0}; }
Step To(int id) { return {Step::Focus, kMsgBoxFocusId, id}; }
Step Enter(int result) { return {Step::Enter, result, 0}; }

struct Script {
    const char* name;
    std::function<void(CZuOSDMsgBox&)> show;
    std::vector<Step> steps;
};

TEST_F(MsgBoxTest, EnterAnswersByKindAndItem) {
    const CZuMsgBoxRows three = Rows({{u"Main", 11}, {u"Card", 12}, {u"USB", 13}});
    const std::vector<Script> scripts = {
        {"message, one button",
         [](CZuOSDMsgBox& b) { b.Show(kTitle, kText, 0, nullptr, Buttons({kOk}), 0, false, 0); },
         {Enter(kOk)}},
        {"message, three buttons, focus on the second",
         [](CZuOSDMsgBox& b) { b.Show(kTitle, kText, 0, nullptr, Buttons({kYes, kNo, kCancel}), 0, false, 1); },
         {Enter(kNo), Next(), Enter(kCancel), Next(), Enter(kYes)}},
        {"message, check box flips without an answer",
         [](CZuOSDMsgBox& b) { b.Show(kTitle, kText, 0, nullptr, Buttons({kOk}), kCheckText, false, 1); },
         {Enter(kMsgBoxNowChecked), Enter(kMsgBoxNowUnchecked), Enter(kMsgBoxNowChecked), Prev(), Enter(kOk)}},
        {"list rows: the mark moves first, then the row answers",
         [three](CZuOSDMsgBox& b) { b.ShowButtons(kTitle, three, Buttons({kYes, kNo})); },
         {Enter(11), Next(), Enter(kMsgBoxMarkMoved), Enter(12), Prev(), Enter(kMsgBoxMarkMoved), Enter(11)}},
        {"two buttons: the first confirms the marked row, the second answers for itself",
         [three](CZuOSDMsgBox& b) { b.ShowButtons(kTitle, three, Buttons({kYes, kNo})); },
         {To(kMsgBoxListRow + 2), Enter(kMsgBoxMarkMoved), To(kMsgBoxButton + 3), Enter(13), Next(), Enter(kNo)}},
        {"three buttons: the first two confirm, the last answers for itself",
         [three](CZuOSDMsgBox& b) { b.ShowButtons(kTitle, three, Buttons({kYes, kNo, kCancel})); },
         {Next(), Enter(kMsgBoxMarkMoved), To(kMsgBoxButton), Enter(12), Next(), Enter(12), Next(), Enter(kCancel)}},
        {"one button in a selection box answers for itself",
         [three](CZuOSDMsgBox& b) { b.ShowButtons(kTitle, three, Buttons({kDone})); },
         {To(kMsgBoxButton + 2), Enter(kDone)}},
        {"options: a row without the mark moves it",
         [three](CZuOSDMsgBox& b) {
             b.ShowWithList(kTitle, kText, 2, three, Buttons({kOk, kCancel}), kCheckText, false, false);
         },
         {Enter(kMsgBoxMarkMoved), Enter(13), Next(), Enter(13), Next(), Enter(kCancel), Next(),
          Enter(kMsgBoxNowChecked)}},
        {"combo: the field and its rows open and close the list",
         [](CZuOSDMsgBox& b) {
             b.ShowCombo(kTitle, kText, 1, Options({{u"Main", 1}, {u"Card", 2}}), Buttons({kOk, kCancel}), 0, false);
         },
         {Enter(kMsgBoxOpenList), {Step::Open}, Enter(kMsgBoxCloseList), {Step::Close}, Next(), Enter(2), Next(),
          Enter(kCancel)}},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        script.show(*box);
        for (std::size_t i = 0; i < script.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = script.steps[i];
            switch (step.kind) {
                case Step::Focus:
                    box->SetFocusItem(step.a, step.b);
                    break;
                case Step::Enter:
                    EXPECT_EQ(box->OnEnter(), step.a);
                    break;
                case Step::Open:
                    box->OpenList();
                    break;
                case Step::Close:
                    box->CloseList();
                    break;
            }
        }
        box->Hide();
    }
}

TEST_F(MsgBoxTest, TheMarkFollowsTheChosenRow) {
    box->ShowButtons(kTitle, Rows({{u"Main", 11}, {u"Card", 12}, {u"USB", 13}}), Buttons({kOk}));
    EXPECT_TRUE(Shown(kMsgBoxListMark));
    box->SetFocusItem(kMsgBoxFocusNext, 0);
    box->SetFocusItem(kMsgBoxFocusNext, 0);
    EXPECT_EQ(box->OnEnter(), kMsgBoxMarkMoved);
    for (int k = 0; k < kMsgBoxListRows; ++k) EXPECT_EQ(Shown(kMsgBoxListMark + k), k == 2) << k;
    EXPECT_EQ(box->GetSelectedIndex(), 2);

    box->ShowWithList(kTitle, kText, 0, Rows({{u"A", 1}, {u"B", 2}, {u"C", 3}}), Buttons({kOk}), 0, false, false);
    box->SetFocusItem(kMsgBoxFocusId, kMsgBoxOptionRow + 1);
    EXPECT_EQ(box->UpdateFocusMarks(), 1);
    for (int k = 0; k < kMsgBoxOptionRows; ++k) EXPECT_EQ(Shown(kMsgBoxOptionMark + k), k == 1) << k;
    box->SetFocusItem(kMsgBoxFocusId, kMsgBoxButton + 2);
    EXPECT_EQ(box->UpdateFocusMarks(), 0) << "a button moves no mark";
    EXPECT_EQ(box->GetSelectedIndex(), 1);
}

TEST_F(MsgBoxTest, ComboArrowsKeepToTheListOrOutOfIt) {
    box->ShowCombo(kTitle, kText, 2, Options({{u"Main", 1}, {u"Card", 2}, {u"USB", 3}}), Buttons({kOk, kCancel}),
                   kCheckText, false);
    EXPECT_EQ(FocusedId(), kMsgBoxCombo);
    EXPECT_EQ(TextOf(kMsgBoxCombo), u"USB");
    EXPECT_TRUE(Shown(kMsgBoxCombo));
    EXPECT_TRUE(Shown(kMsgBoxComboArrow));
    EXPECT_EQ(Frame(kMsgBoxComboArrow), 1) << "the focused field's arrow";

    // Closed: the field, the check box and the buttons, round again, never a row.
    std::vector<int> closed;
    for (int i = 0; i < 5; ++i) {
        box->SetFocusItem(kMsgBoxFocusNext, 0);
        closed.push_back(FocusedId());
    }
    EXPECT_EQ(closed, (std::vector<int>{kMsgBoxCheck, kMsgBoxButton + 3, kMsgBoxButton + 4, kMsgBoxCombo, kMsgBoxCheck}));
    box->SetFocusItem(kMsgBoxFocusPrevious, 0);
    EXPECT_EQ(FocusedId(), kMsgBoxCombo);

    // Enter on the field opens the list on the chosen row.
    ASSERT_EQ(box->OnEnter(), kMsgBoxOpenList);
    recorder->sent.clear();
    box->OpenList();
    EXPECT_TRUE(box->IsListOpen());
    EXPECT_EQ(FocusedId(), kMsgBoxDropRow + 2);
    EXPECT_TRUE(Shown(kMsgBoxDropMark + 2));
    EXPECT_TRUE(Shown(kMsgBoxDropBack));
    EXPECT_EQ(LastB(kMsgBoxComboArrow, kOsdCmdSetImage), kMsgBoxArrowOpenImage);
    for (int k = 0; k < kMsgBoxComboRows; ++k) EXPECT_TRUE(Shown(kMsgBoxDropRow + k)) << k;

    // Open: only the rows, wrapping.
    std::vector<int> open;
    for (int i = 0; i < 4; ++i) {
        box->SetFocusItem(kMsgBoxFocusNext, 0);
        open.push_back(FocusedId());
    }
    EXPECT_EQ(open, (std::vector<int>{kMsgBoxDropRow, kMsgBoxDropRow + 1, kMsgBoxDropRow + 2, kMsgBoxDropRow}));
    EXPECT_FALSE(Shown(kMsgBoxDropMark + 2)) << "the mark left with the focus";
    EXPECT_TRUE(Shown(kMsgBoxDropMark));
    box->SetFocusItem(kMsgBoxFocusPrevious, 0);
    EXPECT_EQ(FocusedId(), kMsgBoxDropRow + 2);
    box->SetFocusItem(kMsgBoxFocusPrevious, 0);

    // Enter on a row closes the list, shows the row and gives the focus back to the field.
    ASSERT_EQ(box->OnEnter(), kMsgBoxCloseList);
    recorder->sent.clear();
    box->CloseList();
    EXPECT_FALSE(box->IsListOpen());
    EXPECT_EQ(LastB(kMsgBoxComboArrow, kOsdCmdSetImage), kMsgBoxArrowClosedImage);
    EXPECT_EQ(TextOf(kMsgBoxCombo), u"Card");
    EXPECT_EQ(FocusedId(), kMsgBoxCombo);
    for (int k = 0; k < kMsgBoxComboRows; ++k) {
        EXPECT_FALSE(Shown(kMsgBoxDropRow + k)) << k;
        EXPECT_FALSE(Shown(kMsgBoxDropMark + k)) << k;
    }
    EXPECT_FALSE(Shown(kMsgBoxDropBack));
    box->SetFocusItem(kMsgBoxFocusId, kMsgBoxButton + 3);
    EXPECT_EQ(box->OnEnter(), 2) << "the first button confirms the chosen row";
}

TEST_F(MsgBoxTest, ClosingTheListNamesTheOptionByItsRow) {
    // The empty second option takes no slot, so the third option sits in slot 2.
    box->ShowCombo(kTitle, kText, 0, Options({{u"Main", 1}, {u"", 0}, {u"USB", 3}, {u"Cloud", 4}}),
                   Buttons({kOk, kCancel}), 0, false);
    EXPECT_EQ(TextOf(kMsgBoxDropRow + 1), u"  ");
    box->OpenList();
    box->SetFocusItem(kMsgBoxFocusNext, 0);
    EXPECT_EQ(FocusedId(), kMsgBoxDropRow + 2);
    box->CloseList();
    EXPECT_EQ(TextOf(kMsgBoxCombo), u"USB");
    box->SetFocusItem(kMsgBoxFocusId, kMsgBoxButton + 3);
    EXPECT_EQ(box->OnEnter(), 3);

    // Closing with the field focused keeps the shown option.
    box->SetFocusItem(kMsgBoxFocusId, kMsgBoxCombo);
    box->OpenList();
    box->SetFocusItem(kMsgBoxFocusId, kMsgBoxCombo);
    box->CloseList();
    EXPECT_EQ(TextOf(kMsgBoxCombo), u"USB");
}

TEST_F(MsgBoxTest, AComboWithoutOptionsKeepsTheFieldFocused) {
    box->ShowCombo(kTitle, kText, 0, Options({}), Buttons({kOk}), 0, false);
    box->OpenList();
    EXPECT_EQ(FocusedId(), kMsgBoxCombo);
    EXPECT_EQ(box->OnEnter(), kMsgBoxCloseList);
    box->CloseList();
    EXPECT_FALSE(box->IsListOpen());
}

TEST_F(MsgBoxTest, FocusWrapsOverEmptySlots) {
    struct Case {
        const char* name;
        std::function<void(CZuOSDMsgBox&)> show;
        std::vector<int> forwards;  // from slot 0
    };
    const std::vector<Case> cases = {
        // The far side of the ring: nine steps either way.
        {"two buttons", [](CZuOSDMsgBox& b) { b.Show(kTitle, kText, 0, nullptr, Buttons({kYes, kNo}), 0, 0, 0); },
         {kMsgBoxButton + 4, kMsgBoxButton + 3, kMsgBoxButton + 4}},
        {"three buttons and a check box",
         [](CZuOSDMsgBox& b) { b.Show(kTitle, kText, 0, nullptr, Buttons({kYes, kNo, kCancel}), kCheckText, 0, 0); },
         {kMsgBoxButton + 1, kMsgBoxButton + 2, kMsgBoxCheck, kMsgBoxButton, kMsgBoxButton + 1}},
        {"five rows and three buttons",
         [](CZuOSDMsgBox& b) {
             b.ShowButtons(kTitle, Rows({{u"a", 1}, {u"b", 2}, {u"c", 3}, {u"d", 4}, {u"e", 5}}),
                           Buttons({kYes, kNo, kCancel}));
         },
         {kMsgBoxListRow + 1, kMsgBoxListRow + 2, kMsgBoxListRow + 3, kMsgBoxListRow + 4, kMsgBoxButton,
          kMsgBoxButton + 1, kMsgBoxButton + 2, kMsgBoxListRow}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show(*box);
        ASSERT_EQ(box->GetFocusIndex(), 0);
        std::vector<int> forwards;
        for (std::size_t i = 0; i < c.forwards.size(); ++i) {
            box->SetFocusItem(kMsgBoxFocusNext, 0);
            forwards.push_back(FocusedId());
        }
        EXPECT_EQ(forwards, c.forwards);
        // Backwards from the first slot reaches the last filled one.
        box->SetFocusItem(kMsgBoxFocusId, c.forwards.back());
        box->SetFocusItem(kMsgBoxFocusPrevious, 0);
        EXPECT_EQ(FocusedId(), c.forwards[c.forwards.size() - 2]);
        // An unknown mode and an unknown id move nothing.
        const int before = box->GetFocusIndex();
        box->SetFocusItem(7, 0);
        box->SetFocusItem(kMsgBoxFocusId, 12345);
        EXPECT_EQ(box->GetFocusIndex(), before);
        box->Hide();
    }
}

TEST_F(MsgBoxTest, FocusHighlightsByKind) {
    box->ShowButtons(kTitle, Rows({{u"Main", 11}, {u"Card", 12}}), Buttons({kYes, kNo}));
    EXPECT_EQ(Frame(kMsgBoxButton + 3), 1);
    EXPECT_EQ(Frame(kMsgBoxButton + 4), 1);
    recorder->sent.clear();
    box->SetFocusItem(kMsgBoxFocusId, kMsgBoxButton + 3);
    EXPECT_EQ(LastA(kMsgBoxListRow, kOsdCmdTextColour), 0x000000) << "the row left: unfocused text";
    EXPECT_EQ(LastA(kMsgBoxListRow, kOsdCmdBackground), CZuOSDText::kNoColour);
    EXPECT_EQ(Frame(kMsgBoxButton + 3), 0) << "the focused button's frame";
    box->SetFocusItem(kMsgBoxFocusPrevious, 0);
    EXPECT_EQ(Frame(kMsgBoxButton + 3), 1);
    EXPECT_EQ(LastA(kMsgBoxListRow + 1, kOsdCmdTextColour), 0xFFFFFF);
    EXPECT_EQ(LastA(kMsgBoxListRow + 1, kOsdCmdBackground), 0xABABAB);

    // The check box of a selection box is framed black, of a combo box in its own colour.
    box->ShowWithList(kTitle, kText, 0, Rows({{u"A", 1}}), Buttons({kOk}), kCheckText, false, false);
    recorder->sent.clear();
    box->SetFocusItem(kMsgBoxFocusId, kMsgBoxCheck);
    EXPECT_EQ(LastA(kMsgBoxCheck, kOsdCmdFrameColour), 0x000000);
    box->SetFocusItem(kMsgBoxFocusNext, 0);
    EXPECT_EQ(LastA(kMsgBoxCheck, kOsdCmdFrameColour), CZuOSDText::kNoColour);
}

TEST_F(MsgBoxTest, ButtonLayoutsByCount) {
    struct Case {
        std::vector<ce::DWORD> values;
        std::vector<int> shown;  // buttons; their labels are button + 15
    };
    const std::vector<Case> cases = {
        {{kOk}, {kMsgBoxButton + 2}},
        {{kYes, kNo}, {kMsgBoxButton + 3, kMsgBoxButton + 4}},
        {{kYes, kNo, kCancel}, {kMsgBoxButton, kMsgBoxButton + 1, kMsgBoxButton + 2}},
        {{}, {}},
        {{kYes, kNo, kCancel, kOk}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.size());
        CZuMsgBoxButtonValues values{};
        std::copy(c.values.begin(), c.values.end(), values.begin());
        box->Show(kTitle, kText, 0, nullptr, values, kCheckText, false, 0);
        for (int k = 0; k < kMsgBoxButtons; ++k) {
            const int button = kMsgBoxButton + k;
            const bool used = std::find(c.shown.begin(), c.shown.end(), button) != c.shown.end();
            EXPECT_EQ(Shown(button), used) << button;
            EXPECT_EQ(Shown(button + 15), used) << button + 15;
        }
        for (std::size_t k = 0; k < c.shown.size(); ++k) {
            CamString label;
            label.LoadString(c.values[k]);
            EXPECT_EQ(TextOf(c.shown[k] + 15), label);
            EXPECT_EQ(box->GetItem(static_cast<int>(k)).id, c.shown[k]);
            EXPECT_EQ(box->GetItem(static_cast<int>(k)).value, static_cast<std::int32_t>(c.values[k]));
        }
        // The check box follows the buttons; without buttons it cannot take the focus.
        const CZuMsgBoxItem& check = box->GetItem(static_cast<int>(c.shown.size()));
        EXPECT_EQ(check.kind, kMsgBoxItemCheck);
        EXPECT_EQ(check.id, c.shown.empty() ? 0 : kMsgBoxCheck);
        EXPECT_TRUE(Shown(kMsgBoxCheck));
        box->Hide();
    }
}

TEST_F(MsgBoxTest, InitialFocusAndOptionBeyondTheEntriesFallBack) {
    box->Show(kTitle, kText, 0, nullptr, Buttons({kYes, kNo}), 0, false, 1);
    EXPECT_EQ(box->GetFocusIndex(), 1);
    box->Show(kTitle, kText, 0, nullptr, Buttons({kYes, kNo}), 0, false, 2);
    EXPECT_EQ(box->GetFocusIndex(), 0);
    box->Show(kTitle, kText, 0, nullptr, Buttons({kYes, kNo}), 0, false, -1);
    EXPECT_EQ(box->GetFocusIndex(), 0);

    box->ShowWithList(kTitle, kText, 1, Rows({{u"A", 1}, {u"B", 2}}), Buttons({kOk}), 0, false, false);
    EXPECT_EQ(box->GetFocusIndex(), 1);
    box->ShowWithList(kTitle, kText, 2, Rows({{u"A", 1}, {u"B", 2}}), Buttons({kOk}), 0, false, false);
    EXPECT_EQ(box->GetFocusIndex(), 0);

    box->ShowCombo(kTitle, kText, 1, Options({{u"A", 1}, {u"B", 2}}), Buttons({kOk}), 0, false);
    EXPECT_EQ(TextOf(kMsgBoxCombo), u"B");
    EXPECT_EQ(box->GetSelectedIndex(), 2);
    box->ShowCombo(kTitle, kText, 2, Options({{u"A", 1}, {u"B", 2}}), Buttons({kOk}), 0, true);
    EXPECT_EQ(TextOf(kMsgBoxCombo), u"A");
    EXPECT_EQ(box->GetSelectedIndex(), 1);
    EXPECT_EQ(FocusedId(), kMsgBoxButton + 2) << "focus on the first button";
}

TEST_F(MsgBoxTest, RowsAndOptionsTakeSlotsInOrder) {
    // A fifth list row is shown; a fifth option is not and takes no slot.
    const CZuMsgBoxRows five = Rows({{u"a", 1}, {u"b", 2}, {u"c", 3}, {u"d", 4}, {u"e", 5}});
    box->ShowButtons(kTitle, five, Buttons({kOk}));
    EXPECT_TRUE(Shown(kMsgBoxListRow + 4));
    EXPECT_EQ(TextOf(kMsgBoxListRow + 4), u"     e");
    EXPECT_EQ(box->GetItem(4).id, kMsgBoxListRow + 4);
    EXPECT_EQ(box->GetItem(5).id, kMsgBoxButton + 2);
    EXPECT_FALSE(Shown(kMsgBoxBody));
    EXPECT_TRUE(Shown(kMsgBoxListMark));
    EXPECT_FALSE(Shown(kMsgBoxListMark + 1));

    box->ShowWithList(kTitle, kText, 0, five, Buttons({kOk}), 0, false, false);
    for (int k = 0; k < kMsgBoxOptionRows; ++k) EXPECT_TRUE(Shown(kMsgBoxOptionRow + k)) << k;
    EXPECT_EQ(TextOf(kMsgBoxOptionRow + 3), u"     d");
    EXPECT_EQ(box->GetItem(3).value, 4);
    EXPECT_EQ(box->GetItem(4).id, kMsgBoxButton + 2);
    EXPECT_EQ(box->GetItem(5).id, 0);

    // Without options only the buttons take slots.
    box->ShowWithList(kTitle, kText, 0, five, Buttons({kOk}), kCheckText, true, false);
    EXPECT_EQ(box->GetItem(0).id, kMsgBoxButton + 2);
    EXPECT_EQ(box->GetItem(1).id, kMsgBoxCheck);
    EXPECT_EQ(box->GetItem(2).id, 0);

    // Combo: the field, its rows, the check box, then the buttons.
    box->ShowCombo(kTitle, kText, 0, Options({{u"A", 7}, {u"B", 8}}), Buttons({kYes, kNo}), kCheckText, false);
    const std::vector<std::pair<int, std::int32_t>> expected = {
        {kMsgBoxCombo, kMsgBoxItemCombo},   {kMsgBoxDropRow, kMsgBoxItemDropRow},  {kMsgBoxDropRow + 1, kMsgBoxItemDropRow},
        {kMsgBoxCheck, kMsgBoxItemCheck},   {kMsgBoxButton + 3, kMsgBoxItemButton}, {kMsgBoxButton + 4, kMsgBoxItemButton},
        {0, 0}};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(box->GetItem(static_cast<int>(k)).id, expected[k].first) << k;
        EXPECT_EQ(box->GetItem(static_cast<int>(k)).kind, expected[k].second) << k;
    }
}

TEST_F(MsgBoxTest, TheBodyIsCutAt1023Characters) {
    const std::u16string extra(2000, u'x');
    box->Show(kTitle, kText, kSecondText, extra.c_str(), Buttons({kOk}), 0, false, 0);
    EXPECT_EQ(TextOf(kMsgBoxBody).Length(), CZuOSDMsgBox::kTextChars - 1);
    // Title, body and its second part, in order.
    EXPECT_EQ(TextOf(kMsgBoxTitle), u"Camera");
    box->Show(kTitle, kText, kSecondText, u"!", Buttons({kOk}), 0, false, 0);
    const CamString body = TextOf(kMsgBoxBody);
    EXPECT_EQ(body.Find(u"The camera"), 0);
    EXPECT_GT(body.Find(u"windows"), body.Find(u"start."));
    EXPECT_EQ(body.CharAt(body.Length() - 1), u'!');
}

TEST_F(MsgBoxTest, CheckBoxStateAndHide) {
    box->Show(kTitle, kText, 0, nullptr, Buttons({kOk}), kCheckText, false, 1);
    ASSERT_EQ(FocusedId(), kMsgBoxCheck);
    EXPECT_EQ(box->OnEnter(), kMsgBoxNowChecked);
    EXPECT_EQ(box->GetCheckState(), 1);
    EXPECT_EQ(manager->SendCommand(kMsgBoxCheck, kOsdCmdIsChecked, 0, 0), 1);
    EXPECT_EQ(Frame(kMsgBoxCheckMark), 1);
    EXPECT_TRUE(box->IsShown());

    box->Hide();
    EXPECT_FALSE(box->IsShown());
    EXPECT_EQ(box->GetCheckState(), 0);
    EXPECT_EQ(manager->SendCommand(kMsgBoxCheck, kOsdCmdIsChecked, 0, 0), 0);
    for (int id = kMsgBoxTitle; id <= kMsgBoxLastControl; ++id) EXPECT_FALSE(Shown(id)) << id;
    for (int slot = 0; slot < CZuOSDMsgBox::kSlots; ++slot) EXPECT_EQ(box->GetItem(slot).id, 0);
}

TEST_F(MsgBoxTest, EveryShowLeavesOnlyItsOwnControls) {
    struct Case {
        const char* name;
        std::function<void(CZuOSDMsgBox&)> show;
        std::vector<int> shown;
    };
    std::vector<int> bands;
    for (int i = 0; i < kMsgBoxBands; ++i) bands.push_back(kMsgBoxBand + i);
    const auto with = [&bands](std::vector<int> ids) {
        ids.insert(ids.end(), bands.begin(), bands.end());
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const std::vector<Case> cases = {
        {"message", [](CZuOSDMsgBox& b) { b.Show(kTitle, kText, 0, nullptr, Buttons({kYes, kNo}), kCheckText, 0, 0); },
         with({kMsgBoxTitle, kMsgBoxBody, kMsgBoxButton + 3, kMsgBoxButton + 4, kMsgBoxLabel + 3, kMsgBoxLabel + 4,
               kMsgBoxCheck, kMsgBoxCheckMark})},
        {"list rows", [](CZuOSDMsgBox& b) { b.ShowButtons(kTitle, Rows({{u"a", 1}, {u"b", 2}}), Buttons({kOk})); },
         with({kMsgBoxTitle, kMsgBoxListRow, kMsgBoxListRow + 1, kMsgBoxListMark, kMsgBoxButton + 2,
               kMsgBoxLabel + 2})},
        {"options",
         [](CZuOSDMsgBox& b) {
             b.ShowWithList(kTitle, kText, 0, Rows({{u"a", 1}, {u"b", 2}}), Buttons({kOk}), 0, false, false);
         },
         with({kMsgBoxTitle, kMsgBoxBody, kMsgBoxOptionRow, kMsgBoxOptionRow + 1, kMsgBoxOptionMark,
               kMsgBoxButton + 2, kMsgBoxLabel + 2})},
        {"combo",
         [](CZuOSDMsgBox& b) {
             b.ShowCombo(kTitle, kText, 0, Options({{u"a", 1}, {u"b", 2}}), Buttons({kOk}), kCheckText, false);
         },
         with({kMsgBoxTitle, kMsgBoxBody, kMsgBoxCombo, kMsgBoxComboArrow, kMsgBoxCheck, kMsgBoxCheckMark,
               kMsgBoxButton + 2, kMsgBoxLabel + 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show(*box);
        std::vector<int> shown;
        for (int id = kMsgBoxTitle; id <= kMsgBoxLastControl; ++id)
            if (Shown(id)) shown.push_back(id);
        EXPECT_EQ(shown, c.shown);
        box->Hide();
    }
}

TEST_F(MsgBoxTest, StylesComeBackAtHide) {
    const std::vector<std::pair<int, std::uint32_t>> saved = {{kMsgBoxBody, 0x40000},
                                                              {kMsgBoxListRow, 0x11},
                                                              {kMsgBoxButton, 0x10},
                                                              {kMsgBoxCheck, 0x400},
                                                              {kMsgBoxOptionRow, 0x21}};
    for (const auto& [id, style] : saved) manager->SetItemStyle(id, style);
    manager->SetItemStyle(kMsgBoxListRow + 3, 0x999);
    manager->SetItemStyle(kMsgBoxButton + 4, 0x888);

    // One button with the plain check box: the check box's text is shadowed while the box is up.
    box->ShowWithList(kTitle, kText, 0, Rows({{u"a", 1}}), Buttons({kOk}), kCheckText, false, true);
    EXPECT_EQ(manager->GetItemStyle(kMsgBoxCheck), 0x400u | kOsdTextShadow);
    EXPECT_EQ(LastA(kMsgBoxCheck, kOsdCmdBackground), CZuOSDText::kNoColour);
    manager->SetItemStyle(kMsgBoxBody, 0x7);
    manager->SetItemStyle(kMsgBoxOptionRow + 2, 0x7);

    box->Hide();
    const std::vector<std::pair<int, std::uint32_t>> after = {
        {kMsgBoxBody, 0x40000},      {kMsgBoxCheck, 0x400},         {kMsgBoxListRow, 0x11},
        {kMsgBoxListRow + 3, 0x11},  {kMsgBoxListRow + 4, 0x11},     {kMsgBoxButton, 0x10},
        {kMsgBoxButton + 4, 0x10},   {kMsgBoxOptionRow + 2, 0x21},   {kMsgBoxOptionRow + 3, 0x21}};
    for (const auto& [id, style] : after) EXPECT_EQ(manager->GetItemStyle(id), style) << id;

    // With two buttons the plain flag leaves the check box alone.
    box->ShowWithList(kTitle, kText, 0, Rows({{u"a", 1}}), Buttons({kYes, kNo}), kCheckText, false, true);
    EXPECT_EQ(manager->GetItemStyle(kMsgBoxCheck), 0x400u);
}

TEST_F(MsgBoxTest, APlainCheckBoxOnlyBesideOneButton) {
    struct Case {
        bool withList;
        std::vector<ce::DWORD> values;
        bool plain;    // no background
        bool shadow;   // and a shadowed text
    };
    const std::vector<Case> cases = {
        {false, {kOk}, true, false},
        {false, {kYes, kNo}, false, false},
        {true, {kOk}, true, true},
        {true, {kYes, kNo, kCancel}, false, false},
    };
    manager->SetItemStyle(kMsgBoxCheck, kOsdTextCheckBox);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.withList) + " " + std::to_string(c.values.size()));
        CZuMsgBoxButtonValues values{};
        std::copy(c.values.begin(), c.values.end(), values.begin());
        recorder->sent.clear();
        if (c.withList)
            box->ShowWithList(kTitle, kText, 0, Rows({{u"a", 1}}), values, kCheckText, false, true);
        else
            box->Show(kTitle, kText, 0, nullptr, values, kCheckText, true, 0);
        EXPECT_EQ(LastA(kMsgBoxCheck, kOsdCmdBackground) == CZuOSDText::kNoColour, c.plain);
        EXPECT_EQ((manager->GetItemStyle(kMsgBoxCheck) & kOsdTextShadow) != 0, c.shadow);
        box->Hide();
    }
}

TEST_F(MsgBoxTest, ColoursComeFromTheRegistry) {
    struct Case {
        const char* value;
        ce::COLORREF fallback;
        std::function<void(CZuOSDMsgBox&)> act;
        int id, command;
        ce::COLORREF offset;  // the colour given is the value plus this
    };
    const auto message = [](CZuOSDMsgBox& b) { b.Show(kTitle, kText, 0, nullptr, Buttons({kOk}), 0, false, 0); };
    const auto rows = [](CZuOSDMsgBox& b) {
        b.ShowButtons(kTitle, Rows({{u"a", 1}, {u"b", 2}}), Buttons({kOk}));
        b.SetFocusItem(kMsgBoxFocusNext, 0);
    };
    const auto combo = [](CZuOSDMsgBox& b) {
        b.ShowCombo(kTitle, kText, 0, Options({{u"a", 1}, {u"b", 2}}), Buttons({kOk}), kCheckText, false);
        b.SetFocusItem(kMsgBoxFocusNext, 0);
        b.OpenList();
    };
    const std::vector<Case> cases = {
        {"MsgBoxBK", 0xE4BB9B, [message](CZuOSDMsgBox& b) { message(b); b.Hide(); }, kMsgBoxButton + 2,
         kOsdCmdBackground, 0},
        {"MsgBoxTxtTile", 0xFFFFFF, message, kMsgBoxTitle, kOsdCmdTextColour, 0},
        {"MsgBoxTxt", 0xFFFFFF, message, kMsgBoxBody, kOsdCmdTextColour, 0},
        {"MsgBoxCheckBoxFrame", 0x000000,
         [combo](CZuOSDMsgBox& b) { combo(b); b.CloseList(); b.SetFocusItem(kMsgBoxFocusId, kMsgBoxCheck); },
         kMsgBoxCheck, kOsdCmdFrameColour, 0},
        {"MsgBoxBKUpperBar", 0x313431, [](CZuOSDMsgBox& b) { b.ApplyColors(); }, kMsgBoxBand + 5, kOsdCmdSetColours, 0},
        {"MsgBoxBKMiddleBar", 0xEFEFEF, [](CZuOSDMsgBox& b) { b.ApplyColors(); }, kMsgBoxBand + 4, kOsdCmdSetColours, 0},
        {"MsgBoxBKLowerBar", 0xE7E7E7, [](CZuOSDMsgBox& b) { b.ApplyColors(); }, kMsgBoxBand, kOsdCmdSetColours, 0},
        {"MsgBoxBKMiddleLine", 0xAAAAAA, [](CZuOSDMsgBox& b) { b.ApplyColors(); }, kMsgBoxBand + 1, kOsdCmdSetColours, 0},
        {"MsgBoxBKMiddleLine", 0xAAAAAA, [](CZuOSDMsgBox& b) { b.ApplyColors(); }, kMsgBoxBand + 2, kOsdCmdSetColours,
         0x373737},
        {"MsgBoxBKMiddleLine", 0xAAAAAA, [](CZuOSDMsgBox& b) { b.ApplyColors(); }, kMsgBoxBand + 3, kOsdCmdSetColours,
         0x3C3C3C},
        {"MsgBoxOptionTxtFocus", 0xFFFFFF, rows, kMsgBoxListRow + 1, kOsdCmdTextColour, 0},
        {"MsgBoxOptionTxtUnfocus", 0x000000, rows, kMsgBoxListRow, kOsdCmdTextColour, 0},
        {"MsgBoxOptionBKFocus", 0xABABAB, rows, kMsgBoxListRow + 1, kOsdCmdBackground, 0},
        {"KCLRMsgBoxComboTxtFocus", 0x009A52, combo, kMsgBoxDropRow, kOsdCmdSetColourKey, 0},
        {"MsgBoxButtonTxt", 0xAE4F05, message, kMsgBoxLabel + 2, kOsdCmdTextColour, 0},
        {"MsgBoxButtonTxt", 0xAE4F05, message, kMsgBoxButton + 2, kOsdCmdLinkLabel, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + std::to_string(c.id));
        const CamString path = CamString(u"SOFTWARE\\Orlix\\Camera\\OSDMenu\\") + CamString(c.value);
        for (bool written : {false, true}) {
            const ce::COLORREF colour = written ? 0x102030 : c.fallback;
            if (written) {
                ASSERT_TRUE(CamRegWriteDword(path, colour, ce::HKEY_LOCAL_MACHINE));
            }
            MakeBox();
            recorder->sent.clear();
            c.act(*box);
            if (c.command == kOsdCmdLinkLabel) {
                // The label's colour goes in b.
                EXPECT_EQ(LastB(c.id, c.command), static_cast<std::intptr_t>(colour)) << written;
            } else {
                EXPECT_EQ(LastA(c.id, c.command), colour + c.offset) << written;
            }
            box->Hide();
        }
        ce::HKEY key = nullptr;
        ASSERT_EQ(ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\OSDMenu", 0, 0, &key),
                  ce::ERROR_SUCCESS);
        ce::RegDeleteValue(key, CamString(c.value));
        ce::RegCloseKey(key);
    }
}

TEST_F(MsgBoxTest, RowsAreLaidOutForTheRotation) {
    struct Case {
        ce::LONG rotation;
        int command;
        std::vector<std::pair<int, int>> rows;  // x, y of each of three rows
        std::vector<std::pair<int, int>> marks;
    };
    // Three 40-pixel rows 4 apart about (300, 40) and their marks about (303, 43).
    const std::vector<Case> cases = {
        {0, kOsdCmdMoveVariant1, {{300, 104}, {300, 148}, {300, 192}}, {{303, 107}, {303, 151}, {303, 195}}},
        {1, kOsdCmdMoveVariant0, {{324, 40}, {280, 40}, {236, 40}}, {{327, 43}, {283, 43}, {239, 43}}},
        {3, kOsdCmdMoveVariant2, {{236, 40}, {280, 40}, {324, 40}}, {{239, 43}, {283, 43}, {327, 43}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        rotation = c.rotation;
        recorder->sent.clear();
        box->ShowButtons(kTitle, Rows({{u"a", 1}, {u"b", 2}, {u"c", 3}}), Buttons({kOk}));
        std::vector<std::pair<int, int>> rows, marks;
        for (const Sent& s : recorder->sent) {
            if (s.command == kOsdCmdMoveVariant0 || s.command == kOsdCmdMoveVariant1 || s.command == kOsdCmdMoveVariant2) {
                EXPECT_EQ(s.command, c.command) << s.id;
                if (s.id >= kMsgBoxListRow && s.id < kMsgBoxListRow + kMsgBoxListRows) {
                    EXPECT_EQ(s.id, kMsgBoxListRow + static_cast<int>(rows.size()));
                    rows.push_back({s.a, static_cast<int>(s.b)});
                } else {
                    EXPECT_EQ(s.id, kMsgBoxListMark + static_cast<int>(marks.size()));
                    marks.push_back({s.a, static_cast<int>(s.b)});
                }
            }
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(marks, c.marks);
        box->Hide();
    }
}

TEST_F(MsgBoxTest, TheRectangleTurnsWithTheScreen) {
    struct Step {
        int rotation;
        bool changed;
        CamRect after;
    };
    // One box turned step by step from its first rectangle (60, 40, 420, 600) on 480 x 800.
    const std::vector<Step> steps = {
        {0, false, {60, 40, 420, 600}},   // unchanged: nothing
        {0, true, {40, 60, 600, 420}},    // a quarter: width and height swap
        {3, true, {-120, 380, 440, 740}}, // a half
        {2, true, {-120, 380, 440, 740}}, // no such rotation
        {0, true, {380, 40, 740, 600}},
        {1, true, {60, 40, 420, 600}},    // back to the first
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        box->Rotate(480, 800, steps[i].rotation, steps[i].changed);
        EXPECT_EQ(box->GetRect(), steps[i].after);
    }
}

TEST(MsgBoxLanguage, RightToLeftLanguages) {
    for (ce::WORD language : {0x040D, 0x0401, 0x0801, 0x3C01, 0x4001}) EXPECT_TRUE(ZuIsRtlLanguage(language)) << language;
    for (ce::WORD language : {0x0409, 0x0001, 0x0C0D, 0x4401, 0x0402}) EXPECT_FALSE(ZuIsRtlLanguage(language)) << language;
}

// The composed screen of a two-button message box on the phone.
TEST_F(MsgBoxTest, ATwoButtonBoxOnTheScreen) {
    ASSERT_TRUE(ce::SetWindowPos(owner, ce::HWND_TOPMOST, 0, 0, 0, 0, ce::SWP_NOMOVE | ce::SWP_NOSIZE));
    OwnScreen();
    box->ApplyColors();
    box->Show(kTitle, kText, 0, nullptr, Buttons({kYes, kNo}), 0, false, 1);
    ce::UpdateWindow(owner);
    ce::test::PumpAll();
    ASSERT_TRUE(drawn);
    Surface screen(480, 800);
    TakeScreen(screen);
    ExpectGolden("msg_box_two_buttons", screen);

    // The focus moved to the first button: only the buttons' frames change.
    box->SetFocusItem(kMsgBoxFocusPrevious, 0);
    ce::UpdateWindow(owner);
    Surface moved(480, 800);
    TakeScreen(moved);
    const WORD focused = ce::Rgb565(0x00FFFF), unfocused = ce::Rgb565(0x0080FF);  // yellow, orange
    const int y = 455 + 12;  // inside the square, above the label
    EXPECT_EQ(screen.At(3 * 70 + 80 + 32, y), unfocused);
    EXPECT_EQ(screen.At(4 * 70 + 80 + 32, y), focused);
    EXPECT_EQ(moved.At(3 * 70 + 80 + 32, y), focused);
    EXPECT_EQ(moved.At(4 * 70 + 80 + 32, y), unfocused);

    // Hidden, nothing of the box is left.
    box->Hide();
    ce::UpdateWindow(owner);
    Surface hidden(480, 800);
    TakeScreen(hidden);
    for (int y = 240; y < 540; y += 7)
        for (int x = 60; x < 420; x += 7) ASSERT_EQ(hidden.At(x, y), hidden.At(0, 0)) << x << "," << y;
}

}  // namespace
