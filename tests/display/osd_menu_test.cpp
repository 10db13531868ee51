// The settings menu over a stand-in of the menu set: value mapping, page removals, the groups of
// an opening, keys and commands with their result codes and posted commands.
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "display/osd_command.h"
#include "display/osd_menu.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "tests/display/osd_manager_test_support.h"

namespace {

using namespace osd_test;

// The menu set as far as the menu reads it back: shown flags, texts, enabled rows, frames.
class MenuSetStandIn : public CZuOSDManager {
public:
    int SendCommand(int id, int command, int a, std::intptr_t b) override {
        if (command == kOsdCmdStartMarquee || command == kOsdCmdStopMarquee || command == kOsdCmdMarqueeStep)
            marquees.push_back({id, command, a});
        switch (command) {
            case kOsdCmdShow: shown[id] = a != 0; break;
            case kOsdCmdSetText: text[id] = b ? CamString(reinterpret_cast<const ce::WCHAR*>(b)) : CamString(); break;
            case kOsdCmdEnable: enabled[id] = a != 0; break;
            case kOsdCmdIsEnabled: return enabled.count(id) ? enabled[id] : 1;
            case kOsdCmdSetFrame: frame[id] = static_cast<int>(b); break;
            case kOsdCmdMarqueeStep: return marquee;
            case kOsdCmdGetHeight: return 56;
            case kOsdCmdGetY: return 0;
            default: break;
        }
        return 1;
    }
    bool Shown(int id) const { return shown.count(id) && shown.at(id); }
    std::u16string Text(int id) const { return text.count(id) ? std::u16string(text.at(id).CStr()) : u""; }

    std::map<int, bool> shown, enabled;
    std::map<int, CamString> text;
    std::map<int, int> frame;
    int marquee = 1;
    std::vector<SentCommand> marquees;
};

// Photo and video profiles in the registry the menu reads at construction.
void WriteProfile(int number, ce::DWORD kind, ce::DWORD format, ce::DWORD size1, ce::DWORD size2, ce::DWORD property) {
    CamString key;
    key.Format(u"SOFTWARE\\Orlix\\Camera\\P%d\\", number);
    CamRegWriteDword(key + u"Enable", 1, ce::HKEY_LOCAL_MACHINE);
    CamRegWriteDword(key + u"CaptureType", kind, ce::HKEY_LOCAL_MACHINE);
    CamRegWriteDword(key + u"EncodeFormat", format, ce::HKEY_LOCAL_MACHINE);
    CamRegWriteDword(key + u"MainCamSupportCaptSize", size1, ce::HKEY_LOCAL_MACHINE);
    CamRegWriteDword(key + u"2ndCamSupportCaptSize", size2, ce::HKEY_LOCAL_MACHINE);
    CamRegWriteDword(key + u"Property", property, ce::HKEY_LOCAL_MACHINE);
}

class MenuTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        WriteProfile(1, 0, 0x3, 0x4 | 0x10 | 0x40 | 0x80 | 0x200, 0x10, 0x800);
        WriteProfile(2, 1, 0x10 | 0x20 | 0x1000, 0x2 | 0x8 | 0x20, 0x8, 0);
        WriteProfile(3, 3, 0x2, 0x10 | 0x40, 0, 0);
        WriteProfile(4, 9, 0x20, 0x8, 0, 0);
    }
    void TearDown() override {
        menu.reset();
        ManagerTest::TearDown();
    }
    CZuOSDMenu& Make() {
        menu = std::make_unique<CZuOSDMenu>();
        menu->SetOwner(owner);
        menu->SetManager(&set);
        menu->SetArrowClock(&lastArrow, &interval);
        return *menu;
    }
    // The photo menu of the main camera with every row present.
    CZuOSDMenu& MakeOpenable(ce::DWORD kind = 0) {
        CZuOSDMenu& m = Make();
        m.SetItemValue(kMenuCaptureMode, kind, 0);
        m.SetItemValue(kMenuDateStamp, 1, 0);
        m.SetItemValue(kMenuPhotoSize, 128, 65535);
        return m;
    }
    int Key(int key) {
        ce::Sleep(1000);  // past the repeat gate
        return menu->OnKeyDown(key, &busy, &dirty);
    }
    int Command(int id) { return menu->OnCommand(id, &busy, &dirty); }
    std::vector<ce::WPARAM> Posted(ce::UINT message) {
        ce::test::PumpAll();
        std::vector<ce::WPARAM> out;
        for (const auto& received : behaviour.Of(message)) out.push_back(received.wParam);
        behaviour.Clear();
        return out;
    }

    MenuSetStandIn set;
    std::unique_ptr<CZuOSDMenu> menu;
    ce::DWORD lastArrow = 0, interval = 0;
    ce::LONG busy = 0;
    CamRect dirty{0, 0, 0, 0};
};

TEST_F(MenuTest, ValuesMapToOptionsAndBack) {
    struct Case {
        int item;
        ce::DWORD value;
        int option;
    };
    static const Case kCases[] = {
        {kMenuFlash, 1, 0},           {kMenuFlash, 0, 1},           {kMenuSelectiveFocus, 1, 0},
        {kMenuUpload1, 0, 1},         {kMenuWhiteBalance, 1, 0},    {kMenuWhiteBalance, 2, 1},
        {kMenuWhiteBalance, 16, 2},   {kMenuWhiteBalance, 4, 3},    {kMenuWhiteBalance, 8, 4},
        {kMenuEffect, 1, 0},          {kMenuEffect, 2, 1},          {kMenuEffect, 4, 2},
        {kMenuEffect, 8, 3},          {kMenuEffect, 16, 4},         {kMenuPhotoSize, 4, 0},
        {kMenuPhotoSize, 16, 1},      {kMenuPhotoSize, 64, 2},      {kMenuPhotoSize, 32, 3},
        {kMenuPhotoSize, 512, 6},     {kMenuPhotoSize, 1024, 7},    {kMenuPhotoSize, 2048, 8},
        {kMenuContactSize, 16, 1},    {kMenuGpsSize, 64, 2},        {kMenuQuality, 65, 0},
        {kMenuQuality, 75, 1},        {kMenuQuality, 85, 2},        {kMenuQuality, 90, 3},
        {kMenuPhotoFormat, 2, 0},     {kMenuPhotoFormat, 1, 1},     {kMenuGpsFormat, 1, 1},
        {kMenuFlicker, 1, 0},         {kMenuFlicker, 2, 1},         {kMenuFlicker, 4, 2},
        {kMenuVideoSize, 2, 0},       {kMenuVideoSize, 8, 1},       {kMenuVideoSize, 16, 2},
        {kMenuVideoSize, 32, 3},      {kMenuShareSize2, 8, 1},      {kMenuVideoFormat, 32, 0},
        {kMenuVideoFormat, 4096, 1},  {kMenuVideoFormat, 16, 2},    {kMenuVideoFormat, 8, 3},
        {kMenuPanoramaShots, 3, 0},   {kMenuPanoramaShots, 7, 4},   {kMenuBurstInterval, 900, 0},
        {kMenuBurstInterval, 600, 1}, {kMenuSportInterval, 400, 2}, {kMenuBurstShots, 3, 0},
        {kMenuBurstShots, 5, 1},      {kMenuBurstShots, 7, 2},      {kMenuBurstShots, 10, 3},
        {kMenuCamera, 1, 0},          {kMenuCamera, 3, 2},          {kMenuMetering, 0, 0},
        {kMenuMetering, 1, 1},        {kMenuMetering, 2, 2},        {kMenuGpsAge, 0, 0},
        {kMenuGpsAge, 300000, 1},     {kMenuGpsAge, 600000, 2},     {kMenuGpsAge, 1800000, 3},
        {kMenuBrightness, 1, 0},      {kMenuBrightness, 9, 8},      {kMenuSelfTimer, 2, 2},
        {kMenuNextImage, 41, 41},
    };
    CZuOSDMenu& m = Make();
    for (const Case& c : kCases) {
        m.SetItemValue(c.item, c.value, 65535);
        EXPECT_EQ(m.Item(c.item).option, c.option) << "item " << c.item << " value " << c.value;
        EXPECT_EQ(m.GetItemValue(c.item), c.value) << "item " << c.item << " option " << c.option;
    }
}

TEST_F(MenuTest, TheLargeSizeIsOptionFourOrFiveByTheProfilesExtraSize) {
    struct Case {
        int item;
        int option;  // the main camera's photo sizes have 0x200, the second camera's do not
    };
    for (const Case& c : {Case{kMenuPhotoSize, 5}, Case{kMenuPhotoSize2, 4}, Case{kMenuContactSize, 5}}) {
        CZuOSDMenu& m = Make();
        m.SetItemValue(c.item, 128, 65535);
        EXPECT_EQ(m.Item(c.item).option, c.option) << c.item;
        EXPECT_EQ(m.GetItemValue(c.item), 128u) << c.item;
    }
    // The mask follows the profile: 4, 16, 64, and 128 as option 5 beside 512.
    EXPECT_EQ(Make().SizeOptionMask(1, 0), 0x1u | 0x2u | 0x4u | 0x20u | 0x40u);
    EXPECT_EQ(menu->SizeOptionMask(2, 0), 0x2u);
    EXPECT_EQ(menu->SizeOptionMask(1, 1), 0x1u | 0x2u | 0x8u);
    EXPECT_EQ(menu->FormatOptionMask(0), 3u);
    EXPECT_EQ(menu->FormatOptionMask(1), 0x1u | 0x2u | 0x4u);
    EXPECT_EQ(menu->FormatOptionMask(7), 1u);  // no burst profile: a format word 0
    EXPECT_EQ(menu->FindProfile(7), kMenuNoProfile);
}

TEST_F(MenuTest, IndexesOutsideTheTableReadNothing) {
    CZuOSDMenu& m = Make();
    m.SetItemValue(kMenuSelfTimer, 2, 0);
    EXPECT_EQ(m.GetItemValue(0), 2u);       // index 0 is an item
    m.EditItem(kMenuItemCount).option = 5;  // the table's end row
    for (int item : {-1, 76, 77, 100000}) EXPECT_EQ(m.GetItemValue(item), 0u) << item;
    m.SetItemRange(76, 1, 2, 0, 3);                    // ignored
    m.SetItemRange(kMenuQuality, 13266, 13263, 0, 3);  // an empty range is ignored
    EXPECT_EQ(m.Item(kMenuQuality).firstId, 13263u);
}

TEST_F(MenuTest, ARangeWithOneAllowedOptionDisablesTheItem) {
    CZuOSDMenu& m = Make();
    m.SetItemRange(kMenuQuality, 13263, 13266, 65535, 0x4);
    EXPECT_EQ(m.Item(kMenuQuality).flags & kMenuItemDisabled, kMenuItemDisabled);
    EXPECT_EQ(m.Item(kMenuQuality).ipcFlags & kMenuItemDisabled, kMenuItemDisabled);
    m.SetItemRange(kMenuFlicker, 13293, 13295, 65535, 65535);
    EXPECT_EQ(m.Item(kMenuFlicker).mask, 0x7u);
    EXPECT_EQ(m.Item(kMenuFlicker).flags & kMenuItemDisabled, 0u);
}

TEST_F(MenuTest, EveryItemHasATitleAndOptionTexts) {
    CZuOSDMenu& m = Make();
    for (int item = 0; item < kMenuItemCount; ++item) {
        const CZuOSDMenuItem& it = m.Item(item);
        CamString text;
        EXPECT_TRUE(text.LoadString(it.titleId) && !text.IsEmpty()) << "item " << item << " title " << it.titleId;
        if (it.firstId == 0) continue;
        for (ce::UINT id = it.firstId; id <= it.lastId; ++id) {
            EXPECT_TRUE(text.LoadString(id) && !text.IsEmpty()) << "item " << item << " option " << id;
        }
    }
    EXPECT_EQ(m.Item(kMenuItemCount).id, -1);
}

TEST_F(MenuTest, ListsTakeSixteenNamesCutTo255Characters) {
    CZuOSDMenu& m = Make();
    static ce::WCHAR names[20][kMenuNameChars];
    ce::DWORD sizes[20] = {};
    for (auto& name : names) {
        std::fill(std::begin(name), std::end(name), u'n');  // no terminator in the record
    }
    m.SetStorageNames(names, 20);
    m.SetListNames(names, sizes, 20, 3);
    EXPECT_EQ(m.StorageCount(), 16);
    EXPECT_EQ(m.TemplateCount(), 16);
    m.SetItemValue(kMenuStorage, 15, 0);
    CamString text;
    m.GetItemText(kMenuStorage, text);
    EXPECT_EQ(text.Length(), 255);
    m.SetItemValue(kMenuTemplate, 15, 0);
    m.GetItemText(kMenuTemplate, text);
    EXPECT_EQ(text.Length(), 255);
    m.SetStorageNames(names, 0);
    EXPECT_EQ(m.StorageCount(), 0);
}

TEST_F(MenuTest, TheFocusedOptionScrollsOnTheMenusTimer) {
    CZuOSDMenu& m = MakeOpenable();
    m.SetScrollArg1(3);
    m.SetScrollArg2(1);
    m.SetScrollArg3(147);
    m.SetScrollArg4(150);
    m.Open(kMenuOpenMainCamera);
    for (int i = 0; i < 5; ++i) Key(ce::VK_DOWN);
    set.marquees.clear();
    Key(ce::VK_RETURN);  // the date stamp's options, "On" focused
    EXPECT_EQ(set.marquees, (std::vector<SentCommand>{{15034, kOsdCmdStartMarquee, 147}}));
    set.marquees.clear();
    m.PauseScroll(true);
    m.PauseScroll(false);
    set.marquee = 0;
    EXPECT_EQ(m.ScrollTick(), 0);  // the text has come round: the timer goes
    m.PauseScroll(true);           // nothing runs any more
    EXPECT_EQ(set.marquees, (std::vector<SentCommand>{{15034, kOsdCmdStopMarquee, 147},
                                                      {15034, kOsdCmdStartMarquee, 147},
                                                      {15034, kOsdCmdMarqueeStep, 3}}));
}

TEST(MenuLayout, RemovalsKeepPagesWhole) {
    using Table = std::array<std::int32_t, kMenuPageEntries>;
    constexpr int E = kMenuPageEndItem;
    constexpr int _ = -1;
    struct Case {
        const char* what;
        int item;
        Table before, after;
    };
    static const Case kCases[] = {
        {"a full page pulls up the next page's first item",
         2,
         {1, 2, 3, 4, E, 5, 6, 7, 8, E, 9, _, _, _, E, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
         {1, 3, 4, 5, E, 6, 7, 8, 9, E, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _}},
        {"a one-item page empties whole",
         9,
         {1, 2, 3, 4, E, 5, 6, 7, 8, E, 9, _, _, _, E, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
         {1, 2, 3, 4, E, 5, 6, 7, 8, E, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _}},
        {"a short page closes up",
         6,
         {1, 2, 3, 4, E, 5, 6, 7, _, E, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
         {1, 2, 3, 4, E, 5, 7, _, _, E, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _}},
        {"a lone first page loses its page end",
         4,
         {1, 2, 3, 4, E, 5, _, _, _, E, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
         {1, 2, 3, 5, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _}},
        {"an item that is not there",
         42,
         {1, 2, 3, 4, E, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
         {1, 2, 3, 4, E, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _}},
        {"an item at the end of the table",
         1,
         {_, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, 7, 1},
         {_, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, 7, _}},
        {"a page end in the last entries",
         7,
         {_, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, 7, E, 3},
         {_, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, 3, E, _}},
    };
    for (const Case& c : kCases) {
        Table table = c.before;
        CZuOSDMenu::RemoveItemFromLayout(c.item, table.data());
        EXPECT_EQ(table, c.after) << c.what;
    }
}

TEST_F(MenuTest, ACaptureRequestsRemovalsLastOneOpening) {
    CZuOSDMenu& m = MakeOpenable(3);  // the contact picture offers quick send and help
    const auto has = [&m](int item) {
        const std::int32_t* t = m.GroupTable(kMenuGroups - 1);
        return std::find(t, t + kMenuPageEntries, item) != t + kMenuPageEntries;
    };
    ASSERT_EQ(m.Open(kMenuOpenIpc | kMenuOpenMainCamera), 1);
    EXPECT_FALSE(has(kMenuQuickSend));
    EXPECT_FALSE(has(kMenuHelp));
    m.Close();
    ASSERT_EQ(m.Open(kMenuOpenMainCamera), 1);
    EXPECT_TRUE(has(kMenuQuickSend));
    EXPECT_TRUE(has(kMenuHelp));
    // A removal of the bridge lasts.
    m.RemoveItem(kMenuShootOption);
    m.Close();
    m.Open(kMenuOpenMainCamera);
    EXPECT_FALSE(has(kMenuShootOption));
    EXPECT_TRUE(has(kMenuNaviShootOption));
    const std::int32_t* stored = m.StoredTable(3, 1);
    EXPECT_EQ(std::count(stored, stored + kMenuPageEntries, kMenuShootOption), 0);
    EXPECT_EQ(std::count(stored, stored + kMenuPageEntries, kMenuQuickSend), 1);
}

TEST_F(MenuTest, VideoShareForcesTheFileNameUntilTheClose) {
    CZuOSDMenu& m = MakeOpenable();
    m.SetItemValue(kMenuFileName, 2, 0);
    m.SetItemValue(kMenuCaptureMode, 9, 0);
    ASSERT_EQ(m.Open(kMenuOpenMainCamera), 1);
    EXPECT_EQ(m.Item(kMenuFileName).option, 1);
    EXPECT_EQ(m.Item(kMenuFileName).flags, kMenuItemDisabled);
    m.Close();
    EXPECT_EQ(m.Item(kMenuFileName).option, 2);
    // Another mode leaves it to the user.
    m.SetItemValue(kMenuCaptureMode, 0, 0);
    m.Open(kMenuOpenMainCamera);
    EXPECT_EQ(m.Item(kMenuFileName).option, 2);
    EXPECT_EQ(m.Item(kMenuFileName).flags, kMenuItemEnabled);
}

TEST_F(MenuTest, AScriptedWalkChangesTheDateStamp) {
    CZuOSDMenu& m = MakeOpenable();
    ASSERT_EQ(m.Open(kMenuOpenMainCamera), 1);
    EXPECT_TRUE(m.IsActive());
    EXPECT_EQ(set.Text(15012), u"Settings");
    EXPECT_EQ(set.Text(15023), u"1 / 5");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Key(ce::VK_DOWN), kMenuHandled) << i;
    EXPECT_EQ(m.GetCurrentPage(), 1);
    EXPECT_EQ(m.GetFocusedRow(), 1);
    EXPECT_EQ(set.Text(15023), u"2 / 5");
    EXPECT_EQ(m.ItemAt(m.GetCurrentGroup(), 1, 1), kMenuDateStamp);
    EXPECT_EQ(Key(ce::VK_RETURN), kMenuHandled);
    EXPECT_EQ(m.GetState(), kMenuStateList | kMenuStateItemPage);
    EXPECT_TRUE(set.Shown(14072));  // OK and Cancel
    EXPECT_EQ(set.Text(15034), u"  On");
    EXPECT_EQ(set.Text(15035), u"  Off");
    EXPECT_EQ(m.GetFocusedOption(), 0);
    EXPECT_EQ(Key(ce::VK_DOWN), kMenuHandled);
    EXPECT_EQ(Key(ce::VK_DOWN), kMenuHandled);  // the last option turns the option page
    EXPECT_EQ(Posted(ce::WM_COMMAND), (std::vector<ce::WPARAM>{14017}));
    EXPECT_EQ(Key(ce::VK_RETURN), kMenuHandled);  // marks "Off", the page stays
    EXPECT_TRUE(m.GetState() & kMenuStateItemPage);
    EXPECT_EQ(m.GetItemValue(kMenuDateStamp), 1u);
    EXPECT_EQ(Key(ce::VK_RETURN), kMenuValueChanged);
    EXPECT_FALSE(m.GetState() & kMenuStateItemPage);
    EXPECT_EQ(m.GetItemValue(kMenuDateStamp), 0u);
    EXPECT_EQ(set.Text(15020), u"Off  ");
    EXPECT_EQ(Command(1), kMenuHandled);
    EXPECT_EQ(Posted(ce::WM_COMMAND), (std::vector<ce::WPARAM>{14000}));
    EXPECT_EQ(Command(14000), kMenuClosed);
    EXPECT_EQ(m.Close(), 1);
    EXPECT_FALSE(m.IsActive());
    EXPECT_EQ(Key(ce::VK_DOWN), 0);
    EXPECT_EQ(Command(14000), 0);
}

TEST_F(MenuTest, CancelPutsTheOptionBack) {
    CZuOSDMenu& m = MakeOpenable();
    m.Open(kMenuOpenMainCamera);
    for (int i = 0; i < 5; ++i) Key(ce::VK_DOWN);
    Key(ce::VK_RETURN);
    Key(ce::VK_DOWN);
    EXPECT_EQ(Command(15034 + 1), kMenuHandled);  // a tap marks the row
    EXPECT_EQ(Command(14073), kMenuValueChanged);
    EXPECT_EQ(m.GetItemValue(kMenuDateStamp), 1u);
}

TEST_F(MenuTest, ArrowsFasterThanTheRepeatIntervalAreIgnored) {
    CZuOSDMenu& m = MakeOpenable();
    interval = 300;
    m.Open(kMenuOpenMainCamera);
    ce::Sleep(1000);
    EXPECT_EQ(m.OnKeyDown(ce::VK_DOWN, &busy, &dirty), kMenuHandled);
    EXPECT_EQ(m.GetFocusedRow(), 1);
    EXPECT_EQ(lastArrow, ce::GetTickCount());
    ce::Sleep(299);
    EXPECT_EQ(m.OnKeyDown(ce::VK_DOWN, &busy, &dirty), kMenuHandled);
    EXPECT_EQ(m.GetFocusedRow(), 1);  // refused
    ce::Sleep(1);
    m.OnKeyDown(ce::VK_DOWN, &busy, &dirty);
    EXPECT_EQ(m.GetFocusedRow(), 2);
    ce::Sleep(10);
    m.OnKeyDown(ce::VK_RIGHT, &busy, &dirty);
    EXPECT_TRUE(Posted(ce::WM_COMMAND).empty());
    ce::Sleep(300);
    m.OnKeyDown(ce::VK_RIGHT, &busy, &dirty);
    EXPECT_EQ(Posted(ce::WM_COMMAND), (std::vector<ce::WPARAM>{14015}));
    EXPECT_EQ(busy, 0);
}

TEST_F(MenuTest, RowMovesAtThePageEnds) {
    CZuOSDMenu& m = MakeOpenable();
    m.Open(kMenuOpenMainCamera);
    EXPECT_EQ(Key(ce::VK_UP), kMenuHandled);  // row 0 of the first page stays
    EXPECT_EQ(m.GetFocusedRow(), 0);
    for (int i = 0; i < 4; ++i) Key(ce::VK_DOWN);
    EXPECT_EQ(m.GetCurrentPage(), 1);
    EXPECT_EQ(m.GetFocusedRow(), 0);
    Key(ce::VK_UP);
    EXPECT_EQ(m.GetCurrentPage(), 0);
    EXPECT_EQ(m.GetFocusedRow(), 3);
    // The last page: [15517 15514 15550 15521]; Down on its last row stays.
    for (int i = 0; i < 20; ++i) Key(ce::VK_DOWN);
    EXPECT_EQ(m.GetCurrentPage(), 4);
    EXPECT_EQ(m.GetFocusedRow(), 3);
    EXPECT_EQ(Command(14015), kMenuHandled);  // the next page of the last is the first
    EXPECT_EQ(m.GetCurrentPage(), 0);
    EXPECT_EQ(Command(14014), kMenuHandled);
    EXPECT_EQ(m.GetCurrentPage(), 4);
    EXPECT_EQ(m.GetFocusedRow(), 3);
}

TEST_F(MenuTest, TheHelpRowPostsItsCommand) {
    CZuOSDMenu& m = MakeOpenable();
    m.Open(kMenuOpenMainCamera);
    Command(14014);  // the last page, its last row: information
    Key(ce::VK_UP);  // help
    ASSERT_EQ(m.ItemAt(m.GetCurrentGroup(), 4, m.GetFocusedRow()), kMenuHelp);
    EXPECT_EQ(Key(ce::VK_RETURN), kMenuHandled);
    EXPECT_EQ(Posted(ce::WM_COMMAND), (std::vector<ce::WPARAM>{15550}));
    EXPECT_EQ(m.GetState(), kMenuStateList);
}

TEST_F(MenuTest, TheAdjustPageChangesTheThirdSlidersLevelThree) {
    CZuOSDMenu& m = MakeOpenable();
    const ce::LONG levels[4] = {1, 2, 3, 0};
    const ce::LONG defaults[4] = {2, 2, 2, 2};
    m.SetAdjustLevels(levels, true);
    m.SetAdjustRange(defaults);
    const ce::BYTE effect = 1;
    m.SetEffect(&effect);
    m.SetItemValue(kMenuEffect, 1, 0x17);
    m.Open(kMenuOpenMainCamera);
    Command(14015);
    Command(14015);  // page 3: [15513 15563 15563 15520]
    for (int i = 0; i < 3; ++i) Key(ce::VK_DOWN);
    ASSERT_EQ(m.ItemAt(m.GetCurrentGroup(), 2, m.GetFocusedRow()), kMenuAdjust);
    EXPECT_EQ(Key(ce::VK_RETURN), kMenuAdjustOpened);
    EXPECT_EQ(set.Text(15045 + 2), u"+1");  // level 3 is 0
    Key(ce::VK_DOWN);
    Key(ce::VK_DOWN);
    EXPECT_EQ(m.GetFocusedSlider(), 2);
    EXPECT_EQ(Command(15043), kMenuLevelChanged);
    EXPECT_EQ(m.AdjustLevel(3), 1);
    EXPECT_EQ(m.GetItemValue(kMenuAdjust), 1u);
    EXPECT_EQ(Command(14019), kMenuLevelsReset);
    EXPECT_EQ(m.AdjustLevel(0), 2);
    EXPECT_EQ(Command(14067), kMenuAdjustCancelled);
    EXPECT_EQ(m.AdjustLevel(3), 0);
    EXPECT_EQ(m.GetState(), kMenuStateList);
}

TEST_F(MenuTest, WithAnEffectTheAdjustRowOnlySounds) {
    CZuOSDMenu& m = MakeOpenable();
    const ce::BYTE effect = 2;
    m.SetEffect(&effect);
    m.Open(kMenuOpenMainCamera);
    Command(14015);
    Command(14015);
    for (int i = 0; i < 3; ++i) Key(ce::VK_DOWN);
    EXPECT_EQ(Key(ce::VK_RETURN), kMenuHandled);
    EXPECT_EQ(m.GetState(), kMenuStateList);
}

TEST_F(MenuTest, TheInformationPageShowsTheBuildAndClosesOnEnter) {
    CZuOSDMenu& m = MakeOpenable();
    m.SetItemValue(kMenuInfo, 0x12345, 0);
    m.Open(kMenuOpenMainCamera);
    Command(14014);
    ASSERT_EQ(m.ItemAt(m.GetCurrentGroup(), 4, m.GetFocusedRow()), kMenuInfo);
    Key(ce::VK_RETURN);
    EXPECT_EQ(m.GetState(), kMenuStateList | kMenuStateItemPage | kMenuStateInfo);
    EXPECT_NE(set.Text(15007).find(u"9029"), std::u16string::npos);
    EXPECT_TRUE(set.Shown(14060));
    EXPECT_FALSE(set.Shown(15049));
    // Every paint fills the screen white behind the page, until it closes.
    Surface screen(480, 800, 0, true);
    m.PaintFrame(screen.dc());
    EXPECT_EQ(screen.At(0, 0), 0xFFFF);
    EXPECT_EQ(screen.At(479, 799), 0xFFFF);
    Key(ce::VK_RIGHT);
    EXPECT_TRUE(Posted(ce::WM_COMMAND).empty());  // Left and Right do nothing here
    Command(14060);
    EXPECT_EQ(Posted(ce::WM_KEYDOWN), (std::vector<ce::WPARAM>{ce::VK_RETURN}));
    EXPECT_EQ(Key(ce::VK_RETURN), kMenuValueChanged);
    EXPECT_TRUE(set.Shown(15049));
    screen.Fill(0);
    m.PaintFrame(screen.dc());
    EXPECT_EQ(screen.At(240, 400), 0);
}

}  // namespace
