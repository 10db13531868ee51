// A manager holding only the message box's group of the main set, laid out as a small portrait
// box, that records every command sent to it before its controls act on it; and the box over it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "display/osd_msg_box.h"
#include "display/osd_text.h"
#include "tests/display/osd_manager_test_support.h"

namespace msgbox_test {

using namespace osd_test;

// One logged SendCommand call. b keeps the parameter's pointer width, so nothing is cut from it.
struct Sent {
    int id, command, a;
    std::intptr_t b;
};

class RecordingManager : public CZuOSDManager {
public:
    // The call is logged before the base class handles it, so commands that its handling sends
    // through this override come later in the log.
    int SendCommand(int id, int command, int a, std::intptr_t b) override {
        sent.push_back({id, command, a, b});
        return CZuOSDManager::SendCommand(id, command, a, b);
    }
    std::vector<Sent> sent;
};

inline constexpr COLORREF kInk = 0x202020;

// The group in the main set's drawing order. Buttons are 64 x 64 yellow squares (orange when not
// focused), the marks small blue squares, texts the fixed-advance test face.
inline SetRecords MsgBoxSet() {
    SetRecords set;
    // Each helper appends a record and then hides it through common.back(), so the change must
    // directly follow the append.
    const auto text = [&set](int id, std::uint32_t style, int w, int h, int x, int y, int fontHeight = 16) {
        set.Text(Common(kOsdTypeText, id, style, w, h, x, y), FixedTextRecord(fontHeight, 8, kInk, u""));
        set.common.back().visible = 0;
    };
    const auto icon = [&set](int id, ce::UINT picture, int w, int h, int x, int y) {
        set.Icon(Common(kOsdTypeIcon, id, 0, w, h, x, y), IconRecord(picture, 2));
        set.common.back().visible = 0;
    };
    // Upper bar, three lines, middle bar, lower bar.
    const int bandTop[kMsgBoxBands] = {440, 300, 302, 304, 306, 250};
    // The bands meet without gaps: band 5 covers 250 to 300, band 4 covers 306 to 440, and band 0
    // goes on from 440 to 530.
    const int bandHeight[kMsgBoxBands] = {90, 2, 2, 2, 134, 50};
    for (int i = 0; i < kMsgBoxBands; ++i) {
        set.Bar(Common(kOsdTypeBar, kMsgBoxBand + i, kOsdBarSolid, 360, bandHeight[i], 60, bandTop[i]), {360, 0});
        set.common.back().visible = 0;
    }
    icon(kMsgBoxComboArrow, kSmall, 20, 20, 380, 380);
    for (int i = 0; i < kMsgBoxButtons; ++i) icon(kMsgBoxButton + i, kLarge, 64, 64, 80 + 70 * i, 455);
    text(kMsgBoxTitle, 0, 340, 40, 70, 255, 24);
    text(kMsgBoxBody, kOsdTextLines, 340, 120, 70, 315);
    text(kMsgBoxCombo, 0, 300, 24, 70, 380);
    // Rows are 30 high but 26 apart, so neighbours overlap by 4 pixels: row 0 ends at 340 and row
    // 1 starts at 336.
    for (int i = 0; i < kMsgBoxListRows; ++i) text(kMsgBoxListRow + i, 0, 300, 30, 70, 310 + 26 * i);
    // A label 20 high at 477 sits in the middle of its button, which runs from 455 to 519, with 22
    // pixels above and below.
    for (int i = 0; i < kMsgBoxButtons; ++i) text(kMsgBoxLabel + i, kOsdStyleCentre, 64, 20, 80 + 70 * i, 477);
    text(kMsgBoxCheck, kOsdTextCheckBox, 200, 24, 100, 410);
    for (int i = 0; i < kMsgBoxOptionRows; ++i) text(kMsgBoxOptionRow + i, 0, 300, 24, 70, 340 + 26 * i);
    icon(kMsgBoxDropBack, kGreen, 20, 20, 70, 404);
    for (int i = 0; i < kMsgBoxDropRows; ++i) icon(kMsgBoxDropMark + i, kSmall, 10, 10, 60, 404 + 24 * i);
    for (int i = 0; i < kMsgBoxDropRows; ++i) text(kMsgBoxDropRow + i, 0, 300, 24, 70, 404 + 24 * i);
    for (int i = 0; i < kMsgBoxListRows; ++i) icon(kMsgBoxListMark + i, kSmall, 10, 10, 62, 318 + 26 * i);
    for (int i = 0; i < kMsgBoxOptionRows; ++i) icon(kMsgBoxOptionMark + i, kSmall, 10, 10, 62, 347 + 26 * i);
    icon(kMsgBoxCheckMark, kSmall, 10, 10, 80, 417);
    for (int i = 0; i < 3; ++i) text(kMsgBoxSpareCheck + i, kOsdTextCheckBox, 200, 24, 100, 520 + 26 * i);
    // The spare marks take the three ids after the spare texts, so mark i belongs to text i and
    // lies 7 pixels below its top.
    for (int i = 0; i < 3; ++i) icon(kMsgBoxSpareCheck + 3 + i, kSmall, 10, 10, 80, 527 + 26 * i);
    return set;
}

class MsgBoxTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        auto recording = std::make_unique<RecordingManager>();
        // The plain pointer is taken before ownership moves to manager. Moving the unique_ptr
        // leaves the object where it is, so recorder stays valid for as long as manager holds it.
        recorder = recording.get();
        const SetRecords set = MsgBoxSet();
        ASSERT_TRUE(recording->Create(owner, module, static_cast<int>(set.common.size()), set.common.data(),
                                      set.icons.data(), set.texts.data(), set.bars.data(), cache.get()));
        recording->SetScreenSize(480, 800);
        manager = std::move(recording);
        MakeBox();
    }
    void TearDown() override {
        // The box was given the manager's plain pointer, so it goes before the base class tears
        // down.
        box.reset();
        ManagerTest::TearDown();
    }
    // A new box reads the colours again.
    void MakeBox() {
        // The new box is built before the old one is destroyed, so both exist for a moment.
        box = std::make_unique<CZuOSDMsgBox>(owner, &rotation);
        box->SetManager(manager.get());
    }

    // Queries go through the same override, so Shown and Frame also add entries to the log.
    bool Shown(int id) const { return manager->SendCommand(id, kOsdCmdIsShown, 0, 0) != 0; }
    int Frame(int id) const { return manager->SendCommand(id, kOsdCmdGetFrame, 0, 0); }
    // Finds the first control with the id. The cast is unchecked, so the id must be a text's; an
    // id that is not found fails the test and gives an empty string.
    CamString TextOf(int id) const {
        for (int i = 0; i < manager->GetCount(); ++i) {
            CZuOSDObject* item = manager->GetItem(i);
            if (item && item->GetId() == id) return static_cast<CZuOSDText*>(item)->GetText();
        }
        ADD_FAILURE() << "no text " << id;
        return CamString();
    }
    int FocusedId() const { return box->GetItem(box->GetFocusIndex()).id; }
    // The last a of the command to the control since the log was cleared; -1 when none was sent.
    std::int64_t LastA(int id, int command) const {
        // Reading a as unsigned in 64 bits keeps a sent -1 apart from no command: it comes back as
        // 4294967295.
        std::int64_t last = -1;
        for (const Sent& s : recorder->sent)
            if (s.id == id && s.command == command) last = static_cast<std::uint32_t>(s.a);
        return last;
    }

    // Here -1 stands both for no command and for a last b of -1.
    std::intptr_t LastB(int id, int command) const {
        std::intptr_t last = -1;
        for (const Sent& s : recorder->sent)
            if (s.id == id && s.command == command) last = s.b;
        return last;
    }

    // The box gets the address of this value, so it must outlive the box.
    ce::LONG rotation = 0;
    RecordingManager* recorder = nullptr;
    std::unique_ptr<CZuOSDMsgBox> box;
};

inline CZuMsgBoxButtonValues Buttons(std::initializer_list<ce::DWORD> values) {
    // Places past the given values stay 0. The list must not be longer than the array.
    CZuMsgBoxButtonValues out{};
    std::copy(values.begin(), values.end(), out.begin());
    return out;
}

}  // namespace msgbox_test
