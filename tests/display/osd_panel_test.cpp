// The control panels over a manager that only keeps what it is told (frames, frame counts,
// pictures, texts, shown flags), with a host that says what the program's state allows.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/osd_command.h"
#include "display/osd_manager.h"
#include "display/osd_panel.h"
#include "display/osd_panel_ev.h"
#include "display/osd_panel_multi.h"
#include "platform/text.h"
#include "platform/window.h"
#include "tests/display/osd_manager_test_support.h"

namespace {

using namespace osd_test;

struct Control {
    int frame = 0, frames = 1, image = 0, colour = 0;
    bool shown = false;
    std::string text;
};

class KeepingManager : public CZuOSDManager {
public:
    int SendCommand(int id, int command, int a, std::intptr_t b) override {
        Control& c = controls[id];
        switch (command) {
            case kOsdCmdShow: c.shown = a != 0; break;
            case kOsdCmdSetFrame: c.frame = static_cast<int>(b); break;
            case kOsdCmdGetFrame: return c.frame;
            case kOsdCmdSetFrameCount: c.frames = a; break;
            case kOsdCmdGetFrameCount: return c.frames;
            case kOsdCmdSetImage: c.image = static_cast<int>(b); break;
            case kOsdCmdTextColour: c.colour = a; break;
            case kOsdCmdSetText:
                c.text = b ? ce::WideToUtf8(reinterpret_cast<const ce::WCHAR*>(b)) : std::string();
                break;
            default: break;
        }
        return 1;
    }
    std::map<int, Control> controls;
};

class Host : public CZuControlPanelHost {
public:
    ce::HWND PanelWindow() const override { return window; }
    ce::DWORD PanelLogMode() const override { return 0; }
    bool IsPanelMode() const override { return panelMode; }
    void SetPanelMode(bool open) override { panelMode = open; }
    bool CanOpenPanel() const override { return canOpen && !panelMode; }
    void SetPanelHoldPaint(bool hold) override { held = hold; }
    void RepaintForPanel() override { ++repaints; }
    void UpdatePendingPaint() override { ++updates; }
    void SetTopmostExStyle(bool on) override { okButton = on; }
    void OnPanelClosed() override { ++closed; }

    ce::HWND window = nullptr;
    bool panelMode = false, canOpen = true, held = false, okButton = false;
    int repaints = 0, updates = 0, closed = 0;
};

class PanelTest : public ManagerTest {
protected:
    // n items with ids 100.., pictures 200.., 2 frames, labels 35042 ("Settings").
    bool InitItems(CZuControlPanel& panel, int n, bool focus = false) {
        ids.clear();
        pictures.clear();
        frames.clear();
        labels.clear();
        for (int i = 0; i < n; ++i) {
            ids.push_back(static_cast<std::uint32_t>(100 + i));
            pictures.push_back(static_cast<ce::UINT>(200 + i));
            frames.push_back(2);
            labels.push_back(35042);
        }
        return panel.Init(&keeping, u"Title", 2, 3, ids.data(), pictures.data(), frames.data(), labels.data(), n, 0, 0,
                          focus);
    }
    // The page as the cells' command ids (0 an empty cell).
    static std::vector<std::uint32_t> Page(const CZuControlPanel& panel, int page) {
        std::vector<std::uint32_t> cells;
        for (int i = 0; i < panel.CellsOfPage(page); ++i) cells.push_back(panel.GetCell((page - 1) * 6 + i).m_dwCommandId);
        return cells;
    }
    // What the six slots show: the image of a shown cell, 0 for a hidden slot.
    std::vector<int> Shown() {
        std::vector<int> slots;
        for (int i = 0; i < kPanelSlots; ++i) {
            const Control& c = keeping.controls[kPanelCell + i];
            slots.push_back(c.shown ? c.image : 0);
        }
        return slots;
    }

    // Whether the owner's timer came due within `ms` of the phone's clock.
    bool TimerDue(ce::UINT id, ce::DWORD ms) {
        ce::Sleep(ms);
        bool due = false;
        ce::MSG msg{};
        while (ce::PeekMessage(&msg, owner, ce::WM_TIMER, ce::WM_TIMER, ce::PM_REMOVE)) due |= msg.wParam == id;
        return due;
    }

    KeepingManager keeping;
    Host host;
    std::vector<std::uint32_t> ids;
    std::vector<ce::UINT> pictures;
    std::vector<std::int32_t> frames;
    std::vector<ce::UINT> labels;
};

constexpr std::uint32_t N = kPanelNextPage, P = kPanelPrevPage;

TEST_F(PanelTest, PagesLayTheItemsOutWithPageCells) {
    struct Case {
        int items;
        std::vector<std::vector<std::uint32_t>> pages;
    };
    const Case cases[] = {
        {1, {{100, 0, 0, 0, 0}}},
        {6, {{100, 101, 102, 103, 104, 105}}},
        {7, {{100, 101, 102, 103, 104, N}, {105, 106, 0, 0, 0, P}}},
        {10, {{100, 101, 102, 103, 104, N}, {105, 106, 107, 108, 109, P}}},
        {11, {{100, 101, 102, 103, 104, N}, {105, 106, 107, 108, P, N}, {109, 110, 0, 0, 0, P}}},
        {30, {{100, 101, 102, 103, 104, N}, {105, 106, 107, 108, P, N}, {109, 110, 111, 112, P, N},
              {113, 114, 115, 116, P, 117}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        CZuControlPanel panel(&host);
        ASSERT_TRUE(InitItems(panel, c.items));
        ASSERT_EQ(panel.GetPageCount(), static_cast<int>(c.pages.size()));
        for (std::size_t p = 0; p < c.pages.size(); ++p) EXPECT_EQ(Page(panel, static_cast<int>(p) + 1), c.pages[p]);
        EXPECT_EQ(panel.CellsOfPage(0), 0);
        EXPECT_EQ(panel.CellsOfPage(panel.GetPageCount() + 1), 0);
        for (int i = 0; i < panel.GetCellCount(); ++i) {
            const CZuControlPanelItem& cell = panel.GetCell(i);
            EXPECT_EQ(cell.m_bVisible != 0, cell.m_dwCommandId != 0) << i;
            if (cell.IsPageCell()) {
                EXPECT_EQ(cell.m_nFrames, 2);
            }
        }
    }
    CZuControlPanel panel(&host);
    EXPECT_FALSE(InitItems(panel, 0));
    EXPECT_FALSE(panel.Init(nullptr, u"", 2, 3, ids.data(), pictures.data(), frames.data(), labels.data(), 1, 0, 0,
                            false));
}

// Open shows the first page over the frame and bar, the scroll controls half their frames on;
// the cells page with 7119 and 7120 and a tap on a cell posts its command to the window.
TEST_F(PanelTest, OpenPagesAndClose) {
    host.window = owner;
    CZuControlPanel panel(&host);
    ASSERT_TRUE(InitItems(panel, 10));
    panel.Init(&keeping, u"Title", 2, 3, ids.data(), pictures.data(), frames.data(), labels.data(), 10, 7121, 7133,
               false);
    keeping.controls[7121].frames = 4;
    keeping.controls[7121].frame = 1;
    ASSERT_TRUE(panel.Open(true));
    EXPECT_TRUE(host.panelMode);
    EXPECT_TRUE(host.okButton);
    EXPECT_EQ(host.repaints, 1);
    EXPECT_FALSE(host.held) << "held only while the page changes";
    EXPECT_EQ(keeping.controls[7121].frame, 3);
    EXPECT_EQ(keeping.controls[7133].frame, 3);
    EXPECT_TRUE(keeping.controls[kPanelTitle].shown);
    EXPECT_EQ(keeping.controls[kPanelTitle].text, "Title");
    EXPECT_TRUE(keeping.controls[kPanelFrame].shown && keeping.controls[kPanelBackBar].shown);
    EXPECT_EQ(Shown(), (std::vector<int>{200, 201, 202, 203, 204, static_cast<int>(kPanelNextPicture)}));
    EXPECT_EQ(keeping.controls[kPanelLabel].text, "Settings");
    EXPECT_EQ(keeping.controls[kPanelLabel + 5].text, "Next");

    EXPECT_EQ(panel.OnCommand(static_cast<int>(kPanelPrevPage), 0, owner, nullptr), 1);
    EXPECT_EQ(panel.GetCurrentPage(), 1) << "no page before the first";
    EXPECT_EQ(panel.OnCommand(static_cast<int>(kPanelNextPage), 0, owner, nullptr), 1);
    EXPECT_EQ(panel.GetCurrentPage(), 2);
    EXPECT_EQ(host.updates, 1);
    EXPECT_EQ(Shown(), (std::vector<int>{205, 206, 207, 208, 209, static_cast<int>(kPanelPrevPicture)}));
    EXPECT_EQ(panel.OnCommand(static_cast<int>(kPanelNextPage), 0, owner, nullptr), 1);
    EXPECT_EQ(panel.GetCurrentPage(), 2) << "no page after the last";

    ce::MSG msg{};
    while (ce::PeekMessage(&msg, owner, ce::WM_COMMAND, ce::WM_COMMAND, ce::PM_REMOVE)) {
    }
    EXPECT_EQ(panel.OnCommand(kPanelCell + 1, 0, owner, nullptr), 1);
    ASSERT_TRUE(ce::PeekMessage(&msg, owner, ce::WM_COMMAND, ce::WM_COMMAND, ce::PM_REMOVE));
    EXPECT_EQ(msg.wParam, 106u);
    EXPECT_EQ(panel.OnCommand(4000, 0, owner, nullptr), 0);

    ASSERT_TRUE(panel.Close(false));
    EXPECT_FALSE(host.panelMode);
    EXPECT_FALSE(host.okButton);
    EXPECT_EQ(host.closed, 1);
    EXPECT_EQ(host.repaints, 1) << "closed without repaint";
    EXPECT_EQ(keeping.controls[7121].frame, 1);
    EXPECT_EQ(Shown(), std::vector<int>(6, 0));
    EXPECT_FALSE(keeping.controls[kPanelTitle].shown);
    EXPECT_EQ(panel.OnCommand(kPanelCell, 0, owner, nullptr), 0) << "a closed panel takes nothing";
    EXPECT_EQ(panel.OnKey(ce::VK_RETURN), 0);
}

TEST_F(PanelTest, OpenRefusedByTheStateChangesNothing) {
    CZuControlPanel panel(&host);
    ASSERT_TRUE(InitItems(panel, 6));
    host.canOpen = false;
    EXPECT_TRUE(panel.Open(true));
    EXPECT_FALSE(host.panelMode);
    EXPECT_FALSE(panel.IsShown());
    EXPECT_EQ(host.repaints, 0);
    EXPECT_EQ(Shown(), std::vector<int>(6, 0));
    CZuControlPanel unmanaged(&host);
    EXPECT_FALSE(unmanaged.Open(true));
    EXPECT_FALSE(unmanaged.Close(true));
}

// Without focus mode Enter closes the panel and the arrows do nothing; with it Enter taps the
// focused cell and the arrows move the focus, wrapping as the rows and the page do.
TEST_F(PanelTest, Keys) {
    host.window = owner;
    {
        CZuControlPanel panel(&host);
        ASSERT_TRUE(InitItems(panel, 6));
        panel.Open(false);
        EXPECT_EQ(panel.OnKey(ce::VK_DOWN), 1);
        EXPECT_EQ(panel.GetFocus(), 0);
        EXPECT_EQ(panel.OnKey('A'), 0);
        EXPECT_EQ(panel.OnKey(ce::VK_RETURN), kPanelKeyClosed);
        EXPECT_FALSE(host.panelMode);
        EXPECT_EQ(host.repaints, 1) << "closed with repaint";
    }
    // The keys from the first cell; the last one is the move checked. Four items leave an
    // empty cell in slot 4, which the focus passes through as the page's last cell.
    constexpr ce::UINT U = ce::VK_UP, D = ce::VK_DOWN, L = ce::VK_LEFT, R = ce::VK_RIGHT;
    struct Case {
        int items;
        std::vector<ce::UINT> keys;
        int from, to;
    };
    const Case cases[] = {
        {6, {U}, 0, 5},          {6, {U, D}, 5, 0},    {6, {D, R, U}, 4, 1},  {6, {R, D}, 1, 4},
        {6, {R, R, R}, 2, 0},    {6, {L}, 0, 2},       {6, {D, R, R}, 4, 5},  {6, {D, U}, 3, 0},
        {4, {R, D}, 1, 4},       {4, {R, R, D}, 2, 2}, {4, {D, R}, 3, 4},     {4, {D, R, R}, 4, 3},
        {4, {D, R, D}, 4, 0},    {4, {U}, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items, from " << c.from << " key " << c.keys.back());
        host.panelMode = false;
        keeping.controls.clear();
        CZuControlPanel panel(&host);
        ASSERT_TRUE(InitItems(panel, c.items, true));
        panel.Open(false);
        for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) panel.OnKey(c.keys[i]);
        ASSERT_EQ(panel.GetFocus(), c.from);
        EXPECT_EQ(panel.OnKey(c.keys.back()), 1);
        EXPECT_EQ(panel.GetFocus(), c.to);
        // The focused cell shows its odd frame, the others their even one.
        for (int i = 0; i < panel.CellsOfPage(1); ++i)
            EXPECT_EQ(keeping.controls[kPanelCell + i].frame, i == c.to ? 1 : 0) << i;
        panel.Close(false);
    }
    // A tap in focus mode takes the focus along; an empty cell takes no tap.
    host.panelMode = false;
    CZuControlPanel panel(&host);
    ASSERT_TRUE(InitItems(panel, 4, true));
    panel.Open(false);
    EXPECT_EQ(panel.OnCommand(kPanelCell + 2, 0, owner, nullptr), 1);
    EXPECT_EQ(panel.GetFocus(), 2);
    EXPECT_EQ(panel.OnCommand(kPanelCell + 4, 0, owner, nullptr), 0);
    EXPECT_EQ(panel.GetFocus(), 2);
}

TEST_F(PanelTest, SetItemStateFollowsOnTheShownPage) {
    CZuControlPanel panel(&host);
    ASSERT_TRUE(InitItems(panel, 10));
    panel.SetItemState(101, 1, 1);
    panel.Open(false);
    EXPECT_EQ(keeping.controls[kPanelCell + 1].frame, 1);
    panel.SetItemState(102, 1, 1);
    EXPECT_EQ(keeping.controls[kPanelCell + 2].frame, 1);
    panel.SetItemState(103, 0, 0);
    EXPECT_FALSE(keeping.controls[kPanelCell + 3].shown);
    EXPECT_FALSE(keeping.controls[kPanelLabel + 3].shown);
    panel.SetItemState(107, 1, 1);
    EXPECT_EQ(keeping.controls[kPanelCell + 2].frame, 1) << "a cell of page 2 leaves slot 2 of page 1 alone";
    EXPECT_EQ(panel.GetCell(7 + 1).m_nState, 1);
    panel.OnCommand(static_cast<int>(kPanelNextPage), 0, nullptr, nullptr);
    EXPECT_EQ(keeping.controls[kPanelCell + 2].frame, 1);
    EXPECT_EQ(keeping.controls[kPanelCell + 1].frame, 0);
}

TEST_F(PanelTest, ExposureLabelsAndMarks) {
    struct Case {
        std::int32_t state;
        const char* text;
        int step;
    };
    const Case cases[] = {{0, "-2.0", 0}, {1, "-1.5", 0}, {2, "-1.0", 1}, {3, "-0.5", 1}, {4, "0.0", 2},
                          {5, "+0.5", 3}, {6, "+1.0", 3}, {7, "+1.5", 4}, {8, "+2.0", 4}, {9, "0.0", 2},
                          {-1, "0.0", 2}};
    CZuEVControlPanel panel(&host);
    ASSERT_TRUE(InitItems(panel, 6));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        panel.SetItemState(kEvPanelExposureCell, c.state, 1);
        EXPECT_EQ(keeping.controls[kEvValueText].text, c.text);
        EXPECT_EQ(keeping.controls[kEvOverlayValueText].text, c.text);
        for (int i = 0; i < kEvSteps; ++i) {
            EXPECT_EQ(keeping.controls[kEvStepMark + i].frame, i == c.step ? 1 : 0) << i;
            EXPECT_EQ(keeping.controls[kEvOverlayStepMark + i].frame, i == c.step ? 1 : 0) << i;
        }
    }
}

// The exposure cell opens the row of steps in place of the page; its steps answer 3 with the
// value, the arrows 3; the row shortens the auto-hide; the panel's close closes the row first.
TEST_F(PanelTest, ExposureRow) {
    host.window = owner;
    CZuEVControlPanel panel(&host);
    const std::uint32_t cells[] = {7008, 7001, kEvPanelExposureCell, 7037, 7038, 7002};
    const ce::UINT pictures6[] = {1, 2, 3, 4, 5, 6};
    const std::int32_t frames6[] = {16, 10, 2, 6, 6, 2};
    const ce::UINT labels6[] = {35043, 35043, 35043, 35043, 35043, 35043};
    ASSERT_TRUE(panel.Init(&keeping, u"", 2, 3, cells, pictures6, frames6, labels6, 6, 7122, 7132, false));
    EXPECT_EQ(panel.OnCommand(static_cast<int>(kEvPanelExposureCell), 0, owner, nullptr), 0) << "closed";
    ASSERT_TRUE(panel.Open(false));
    EXPECT_TRUE(TimerDue(kPanelAutoHideTimer, kPanelAutoHideMs));
    EXPECT_EQ(panel.OnCommand(static_cast<int>(kEvPanelExposureCell), 0, owner, nullptr), 1);
    EXPECT_TRUE(panel.IsExposureRowOpen());
    EXPECT_FALSE(panel.IsOpen());
    EXPECT_EQ(Shown(), std::vector<int>(6, 0));
    EXPECT_FALSE(keeping.controls[7122].shown);
    EXPECT_FALSE(keeping.controls[7007].shown);
    for (int id : {kEvTitleText, kEvValueText, kEvRowFrame, kEvOverlayRowFrame, kEvBrighter, kEvDarker,
                   kEvStepMark + 4, kEvOverlayStepMark})
        EXPECT_TRUE(keeping.controls[id].shown) << id;
    EXPECT_EQ(keeping.controls[kEvTitleText].text, "Exposure");
    EXPECT_TRUE(TimerDue(kPanelAutoHideTimer, kEvRowAutoHideMs));
    EXPECT_FALSE(TimerDue(kPanelAutoHideTimer, kEvRowAutoHideMs - 10)) << "5 s, not 10 s";
    int value = -1;
    for (int i = 0; i < kEvSteps; ++i) {
        EXPECT_EQ(panel.OnCommand(kEvStepMark + i, 0, owner, &value), kPanelExposureStep);
        EXPECT_EQ(value, 2 * i);
    }
    EXPECT_EQ(panel.OnKey(ce::VK_LEFT), kPanelExposureStep);
    EXPECT_EQ(panel.OnKey(ce::VK_RIGHT), kPanelExposureStep);
    EXPECT_EQ(panel.OnKey(ce::VK_UP), 1);

    ASSERT_TRUE(panel.Close(false));
    EXPECT_FALSE(panel.IsExposureRowOpen());
    EXPECT_FALSE(host.panelMode);
    EXPECT_TRUE(keeping.controls[7122].shown);
    EXPECT_TRUE(keeping.controls[7007].shown);
    EXPECT_FALSE(keeping.controls[kEvTitleText].shown);
    EXPECT_FALSE(keeping.controls[kEvStepMark].shown);
    EXPECT_EQ(Shown(), std::vector<int>(6, 0));
    EXPECT_FALSE(TimerDue(kPanelAutoHideTimer, kPanelAutoHideMs)) << "the close kills the auto-hide";
}

// The multi panel keeps the modes that have a profile; the second camera's set keeps those
// that exist there; switching sets keeps each set's page.
TEST_F(PanelTest, MultiPanelModesAndCellSets) {
    std::map<ce::DWORD, ce::DWORD> profiles = {{0, 0x800}, {1, 0}, {2, 0x800}, {5, 0}, {9, 0x800}};
    bool second = true, secondMenu = false;
    CZuMultiControlPanel panel(
        &host,
        [&](ce::DWORD kind, ce::DWORD* property) {
            const auto found = profiles.find(kind);
            if (found == profiles.end()) return false;
            *property = found->second;
            return true;
        },
        [&] { return second; }, [&] { return secondMenu; });
    std::vector<std::uint32_t> modes;
    for (std::uint32_t id = kMultiPanelFirstMode; id <= kMultiPanelLastMode; ++id) modes.push_back(id);
    modes.push_back(7008);  // not a mode cell
    const std::vector<ce::UINT> pics(modes.size(), 1);
    const std::vector<std::int32_t> frames2(modes.size(), 2);
    const std::vector<ce::UINT> labels2(modes.size(), 13004);
    const auto init = [&] {
        return panel.Init(&keeping, u"", 2, 3, modes.data(), pics.data(), frames2.data(), labels2.data(),
                          static_cast<int>(modes.size()), 7121, 7133, false);
    };
    ASSERT_TRUE(init());
    EXPECT_EQ(Page(panel, 1), (std::vector<std::uint32_t>{4008, 4009, 4010, 4013, 4017}));
    panel.OnPageCommand(kMultiPageCellSet, 2);
    EXPECT_EQ(panel.GetCellSet(), 2);
    EXPECT_EQ(Page(panel, 1), (std::vector<std::uint32_t>{4008, 4010, 4017, 0, 0}));
    panel.OnPageCommand(kMultiPageCellSet, 2);
    EXPECT_EQ(Page(panel, 1), (std::vector<std::uint32_t>{4008, 4010, 4017, 0, 0})) << "the set in force stays";
    panel.OnPageCommand(kMultiPageCellSet, 1);
    EXPECT_EQ(Page(panel, 1), (std::vector<std::uint32_t>{4008, 4009, 4010, 4013, 4017}));
    secondMenu = true;
    panel.OnPageCommand(kMultiPageCellSet, 2);
    EXPECT_EQ(panel.GetCellSet(), 1) << "the second-camera menu keeps the main set";

    keeping.controls[7121].frames = 4;
    panel.OnPageCommand(kMultiPageScrollFrame, 1);
    EXPECT_EQ(keeping.controls[7121].frame, 1);
    EXPECT_EQ(keeping.controls[7133].frame, 1);
    panel.Open(false);
    panel.OnPageCommand(kMultiPageScrollFrame, 1);
    EXPECT_EQ(keeping.controls[7121].frame, 3) << "shown: the open half of the frames";

    profiles.clear();
    EXPECT_FALSE(init());
}

}  // namespace
