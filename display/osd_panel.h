// A control panel: a pop-up grid of buttons drawn with the panel controls of the main set. It
// lays its cells out page by page (next and previous cells where a page overflows), shows one
// page, keeps an optional keyboard focus, hides itself after a time without use and turns a tap
// on a cell into a command posted to the main window. What it needs of the program (the mode
// word, the hold-paint flag, the window's repaint) it asks through CZuControlPanelHost.
// Window thread only.
#pragma once

#include <array>
#include <cstdint>

#include "display/zu_object_base.h"
#include "platform/types.h"

class CZuOSDManager;

// The panel's controls in the main set.
inline constexpr int kPanelTitle = 6043;
inline constexpr int kPanelLabel = 6044;  // 6 labels, one a slot
inline constexpr int kPanelBackBar = 6056;
inline constexpr int kPanelCell = 7107;   // 6 cell controls, one a slot
inline constexpr int kPanelLastCell = 7118;  // the ids a cell's tap may carry
inline constexpr int kPanelFrame = 7129;
inline constexpr int kPanelSlots = 6;

// Cell command ids of the page cells.
inline constexpr std::uint32_t kPanelNextPage = 7119;
inline constexpr std::uint32_t kPanelPrevPage = 7120;
inline constexpr ce::UINT kPanelNextPicture = 1545;
inline constexpr ce::UINT kPanelPrevPicture = 1546;
inline constexpr ce::UINT kPanelNextLabel = 36043;
inline constexpr ce::UINT kPanelPrevLabel = 36044;

// The main window's timer that closes an open panel, and its periods.
inline constexpr ce::UINT kPanelAutoHideTimer = 142;
inline constexpr ce::UINT kPanelAutoHideMs = 10000;

// OnKey's answers besides 0 (not handled) and 1 (handled).
inline constexpr int kPanelKeyClosed = 2;
// OnCommand's and OnKey's answer for an exposure step (the out value holds it for a command).
inline constexpr int kPanelExposureStep = 3;

inline constexpr int kPanelMaxCells = 24;
inline constexpr int kPanelTitleChars = 260;

// What the panel asks of the program that shows it.
class CZuControlPanelHost {
public:
    virtual ~CZuControlPanelHost() = default;
    virtual ce::HWND PanelWindow() const = 0;
    // The program's mode word, for the log lines.
    virtual ce::DWORD PanelLogMode() const = 0;
    // Whether a panel is open by the mode word (CAMMODE_CONTROL_PANEL), and setting it.
    virtual bool IsPanelMode() const = 0;
    virtual void SetPanelMode(bool open) = 0;
    // Whether a panel may open now (preview without self-timer, menu or panel, no sequence
    // under way, the base layers).
    virtual bool CanOpenPanel() const = 0;
    // The hold-paint flag while controls change.
    virtual void SetPanelHoldPaint(bool hold) = 0;
    // The whole window invalidated and the on-screen controls refreshed.
    virtual void RepaintForPanel() = 0;
    // The pending paint rectangle invalidated and the window updated.
    virtual void UpdatePendingPaint() = 0;
    virtual void SetTopmostExStyle(bool on) = 0;
    // A panel closed: the controls' own auto-hide goes on when they were shown by a tap.
    virtual void OnPanelClosed() = 0;
};

class CZuControlPanelItem : public CZuObjectBase {
public:
    CZuControlPanelItem() = default;
    CZuControlPanelItem(const CZuControlPanelItem& other) : CZuObjectBase() { *this = other; }
    CZuControlPanelItem& operator=(const CZuControlPanelItem& other) {
        m_dwCommandId = other.m_dwCommandId;
        m_uPicture = other.m_uPicture;
        m_uLabel = other.m_uLabel;
        m_nState = other.m_nState;
        m_nFrames = other.m_nFrames;
        m_bVisible = other.m_bVisible;
        return *this;
    }

    bool IsPageCell() const { return m_dwCommandId == kPanelNextPage || m_dwCommandId == kPanelPrevPage; }

    std::uint32_t m_dwCommandId = 0;
    ce::UINT m_uPicture = 0;
    ce::UINT m_uLabel = 0;
    std::int32_t m_nState = 0;
    std::int32_t m_nFrames = 1;
    std::int32_t m_bVisible = 1;
};

using CZuPanelCells = std::array<CZuControlPanelItem, kPanelMaxCells>;

class CZuControlPanel {
public:
    // The host is borrowed.
    explicit CZuControlPanel(CZuControlPanelHost* host) : m_pHost(host) {}
    virtual ~CZuControlPanel() = default;
    CZuControlPanel(const CZuControlPanel&) = delete;
    CZuControlPanel& operator=(const CZuControlPanel&) = delete;

    // The manager is borrowed. False when the manager, rows, columns, an array or the count is
    // missing.
    virtual bool Init(CZuOSDManager* manager, const ce::WCHAR* title, int rows, int columns,
                      const std::uint32_t* commandIds, const ce::UINT* pictures, const std::int32_t* frames,
                      const ce::UINT* labels, int count, int scrollId, int secondScrollId, bool focusMode);
    // True but for a missing manager, also when the state refuses the panel.
    virtual bool Open(bool repaint);
    virtual bool Close(bool repaint);
    virtual void SetItemState(std::uint32_t commandId, std::int32_t state, std::int32_t visible);
    // 1 handled, 0 not; see kPanelExposureStep.
    virtual int OnCommand(int id, int code, ce::HWND window, int* value);
    // 1 handled, kPanelKeyClosed closed, 0 not handled; see kPanelExposureStep.
    virtual int OnKey(ce::UINT key);
    virtual void StartAutoHide();
    // A lift of the stylus is use: the auto-hide starts again.
    void OnLButtonUp();

    bool IsOpen() const { return (m_dwState & kStateOpen) != 0; }
    bool IsShown() const { return m_bShown != 0; }
    int GetCellCount() const { return m_nCount; }
    int GetPageCount() const { return m_nPageCount; }
    int GetCurrentPage() const { return m_nCurPage; }
    int GetFocus() const { return m_nFocus; }
    const CZuControlPanelItem& GetCell(int index) const { return m_Items[static_cast<std::size_t>(index)]; }
    // Cells of the page (1-based); 0 for page 0 or above the page count.
    int CellsOfPage(int page) const;
    const ce::WCHAR* GetTitle() const { return m_szTitle; }

protected:
    static constexpr ce::DWORD kStateOpen = 0x1;
    static constexpr ce::DWORD kStateExposureRow = 0x2;

    int Cmd(int id, int command, int a = 0, std::intptr_t b = 0) const;
    void ShowControl(int id, bool show) const;
    bool Usable() const { return m_pManager && m_pHost && m_pHost->IsPanelMode(); }
    int SlotsPerPage() const { return m_nRows * m_nColumns; }
    void ShowPage();
    void HidePanelControls();
    // Both scroll controls' frame moved by half their frame count (up on open, down on close).
    void ShiftScrollFrames(bool up);
    void MoveFocus(int to);

    ce::WCHAR m_szTitle[kPanelTitleChars]{};
    std::int32_t m_nCount = 0;
    CZuPanelCells m_Items{};
    std::int32_t m_nRows = 0;
    std::int32_t m_nColumns = 0;
    std::int32_t m_nPageCount = 1;
    std::int32_t m_nCurPage = 1;
    std::int32_t m_nFocus = 0;
    CZuOSDManager* m_pManager = nullptr;
    std::int32_t m_bFocusMode = 0;
    std::int32_t m_nScrollId = 0;
    std::int32_t m_nScrollId2 = 0;
    ce::DWORD m_dwState = 0;
    std::int32_t m_bShown = 0;
    ce::COLORREF m_crLabel = 0;
    CZuControlPanelHost* m_pHost = nullptr;
};
