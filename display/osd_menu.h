// The full-screen settings menu. It owns no control: it shows, fills and colours the controls of
// the menu set through its manager, keeps the item table and the page tables of the capture modes,
// and turns keys and control commands into result codes that the command and key handlers act on.
// The item table and the page tables are the menu object's own and stay changed for its lifetime;
// removals that hold for one opening only work on a copy made at that opening. Window thread only.
#pragma once

#include <array>
#include <cstdint>

#include "display/osd_records.h"
#include "foundation/cam_geometry.h"
#include "foundation/cam_string.h"
#include "platform/gdi.h"
#include "platform/types.h"

class CZuOSDManager;

// One row of the item table: the option string ids run from first to last; option i may be
// chosen when bit i of the mask is set; option -1 hides the row.
struct CZuOSDMenuItem {
    std::int32_t id;
    std::uint32_t flags;
    std::uint32_t ipcFlags;
    ce::UINT titleId;
    ce::UINT firstId;
    ce::UINT lastId;
    std::uint32_t mask;
    std::int32_t option;
    std::int32_t reserved;
};
static_assert(sizeof(CZuOSDMenuItem) == 9 * 4);

// Item flags.
inline constexpr std::uint32_t kMenuItemOptions = 0x01;
inline constexpr std::uint32_t kMenuItemPageEnd = 0x02;
inline constexpr std::uint32_t kMenuItemPage = 0x10;
inline constexpr std::uint32_t kMenuItemCommand = 0x20;
inline constexpr std::uint32_t kMenuItemDisabled = 0x40;
inline constexpr std::uint32_t kMenuItemEnabled = 0x81;

// Open flags.
inline constexpr ce::DWORD kMenuOpenIpc = 0x1;
inline constexpr ce::DWORD kMenuOpenMainCamera = 0x2;
inline constexpr ce::DWORD kMenuOpenSecondCamera = 0x4;

// State word.
inline constexpr ce::DWORD kMenuStateList = 1;
inline constexpr ce::DWORD kMenuStateGroupChosen = 2;
inline constexpr ce::DWORD kMenuStateItemPage = 0x1000;
inline constexpr ce::DWORD kMenuStateAdjust = 0x2000;
inline constexpr ce::DWORD kMenuStateInfo = 0x4000;

// Result codes of OnKeyDown and OnCommand.
inline constexpr int kMenuHandled = 1;
inline constexpr int kMenuValueChanged = 2;
inline constexpr int kMenuLevelChanged = 4;
inline constexpr int kMenuLevelsReset = 8;
inline constexpr int kMenuClosed = 32;
inline constexpr int kMenuAdjustCancelled = 64;
inline constexpr int kMenuAdjustOpened = 128;

inline constexpr int kMenuItemCount = 76;
inline constexpr int kMenuPageEntries = 30;
inline constexpr int kMenuGroups = 6;
inline constexpr int kMenuMaxOptions = 16;
inline constexpr int kMenuNameChars = 256;
inline constexpr int kMenuProfiles = 10;
// The profile slot FindProfile gives when no enabled profile has the kind.
inline constexpr int kMenuNoProfile = 87;

// The menu item indexes other code names.
enum CZuMenuItemIndex : int {
    kMenuSelfTimer = 0,
    kMenuFlash = 1,
    kMenuWhiteBalance = 2,
    kMenuEffect = 3,
    kMenuPhotoSize = 4,
    kMenuQuality = 5,
    kMenuDateStamp = 6,
    kMenuStorage = 7,
    kMenuCaptureMode = 8,
    kMenuPhotoFormat = 9,
    kMenuShutterSound = 10,
    kMenuGrid = 11,
    kMenuBacklight = 12,
    kMenuReviewTime = 13,
    kMenuFlicker = 14,
    kMenuFileName = 15,
    kMenuNextImage = 16,
    kMenuAdjust = 17,
    kMenuInfo = 18,
    kMenuVideoSize = 19,
    kMenuVideoFormat = 20,
    kMenuRecordSound = 21,
    kMenuNextVideo = 23,
    kMenuRecordLimit = 24,
    kMenuMmsSize = 25,
    kMenuMmsFormat = 26,
    kMenuContactSize = 27,
    kMenuContactFormat = 28,
    kMenuTemplate = 29,
    kMenuTemplateSize = 30,
    kMenuThemeFormat = 31,
    kMenuTemplateLocation = 32,
    kMenuPanoramaDirection = 33,
    kMenuPanoramaShots = 34,
    kMenuPanoramaStitch = 35,
    kMenuPanoramaSize = 36,
    kMenuPageEndItem = 38,
    kMenuBurstSize = 39,
    kMenuSportSize = 41,
    kMenuBurstInterval = 43,
    kMenuSportInterval = 44,
    kMenuBurstShots = 45,
    kMenuVideoLight = 46,
    kMenuHelp = 47,
    kMenuCamera = 48,
    kMenuPhotoSize2 = 49,
    kMenuVideoSize2 = 50,
    kMenuMmsSize2 = 51,
    kMenuContactSize2 = 52,
    kMenuOsdShowMode = 53,
    kMenuMetering = 54,
    kMenuGpsAge = 55,
    kMenuGpsSize = 56,
    kMenuGpsFormat = 57,
    kMenuNextGps = 58,
    kMenuQuickSend = 61,
    kMenuShootOption = 62,
    kMenuShareSize = 66,
    kMenuShareSize2 = 67,
    kMenuShareFormat = 68,
    kMenuUpload1 = 69,
    kMenuUpload0 = 70,
    kMenuNaviShootOption = 71,
    kMenuBrightness = 72,
    kMenuUpload2 = 73,
    kMenuWideScreen = 74,
    kMenuSelectiveFocus = 75,
};

class CZuOSDMenu {
public:
    CZuOSDMenu();
    virtual ~CZuOSDMenu();
    CZuOSDMenu(const CZuOSDMenu&) = delete;
    CZuOSDMenu& operator=(const CZuOSDMenu&) = delete;

    // What the command handler hands over before each opening: the owner window, the menu set and
    // the base ids of the row titles, row values and option texts. All borrowed.
    void SetOwner(ce::HWND owner) { m_hOwner = owner; }
    void SetManager(CZuOSDManager* manager) { m_pManager = manager; }
    CZuOSDManager* GetManager() const { return m_pManager; }
    void SetBaseIds(int titles, int options, int values);
    // The last accepted arrow key's tick (shared with the key handler) and the repeat interval.
    void SetArrowClock(ce::DWORD* lastTick, const ce::DWORD* interval);
    // The display's angle code (CamGFunc::GetOSAngle) and the settings record's effect byte.
    void SetDisplayAngle(const ce::LONG* angle) { m_pAngle = angle; }
    void SetEffect(const ce::BYTE* effect) { m_pEffect = effect; }

    // Values (the item's camera value in and out).
    ce::DWORD GetItemValue(int item) const;
    void SetItemValue(int item, ce::DWORD value, ce::DWORD mask);
    void SetItemRange(int item, ce::UINT first, ce::UINT last, ce::DWORD option, ce::DWORD mask);
    void RemoveItem(int item);
    static void RemoveItemFromLayout(int item, std::int32_t* table);
    void SetAdjustLevels(const ce::LONG* levels, bool asSaved);
    void SetAdjustRange(const ce::LONG* defaults);
    void SetStorageNames(const ce::WCHAR (*names)[kMenuNameChars], int count);
    // Names and size codes of the templates; `offCard` counts the ones not on a storage card.
    void SetListNames(const ce::WCHAR (*names)[kMenuNameChars], const ce::DWORD* sizes, int count, int offCard);
    void SetCurrentMode(ce::DWORD alternativeSizeLabels) { m_bAltSizeLabels = alternativeSizeLabels; }
    void GetItemText(int item, CamString& text) const;
    void SetupGroups(int position, bool keep);

    // Option lists of the focused item.
    void BuildOptionList();
    int OptionCount() const;
    int OptionPosition(int option) const;
    void FindOptionPage(int position, int& page, int& row, int& rows) const;
    int OptionIndexAt(int page, int row) const;

    // Profiles.
    int FindProfile(ce::DWORD kind) const;
    ce::DWORD SizeOptionMask(int camera, ce::DWORD kind) const;
    ce::DWORD FormatOptionMask(ce::DWORD kind) const;
    static int KindToPosition(ce::DWORD kind);

    // Operation (app/display/osd_menu_run.cpp).
    int Open(ce::DWORD flags);
    int Close();
    int OnKeyDown(int key, ce::LONG* busy, CamRect* dirty);
    int OnCommand(int id, ce::LONG* busy, CamRect* dirty);
    int ScrollTick();
    void PauseScroll(bool stop);
    void SetScrollArg1(int step) { m_nScrollStep = step; }
    void SetScrollArg2(int mode) { m_nScrollMode = mode; }
    void SetScrollArg3(ce::UINT timer) { m_nScrollTimer = timer; }
    void SetScrollArg4(ce::UINT period) { m_nScrollPeriod = period; }
    // Gives the menu set's records their turned positions (77 records of common).
    void Rotate(int width, int height, int rotation, bool changed, CZuOSDCommonRecord* records, int count);
    void PaintFrame(ce::HDC dc) const;

    // What tests and the bridge read.
    bool IsActive() const { return m_bActive != 0; }
    ce::DWORD GetState() const { return m_dwState; }
    int GetFocusedRow() const { return m_nRow; }
    int GetFocusedOption() const { return m_nOption; }
    int GetFocusedSlider() const { return m_nOption; }
    int GetCurrentPage() const { return m_nPage[m_nGroup]; }
    int GetCurrentGroup() const { return m_nGroup; }
    ce::DWORD GetOpenFlags() const { return m_dwOpenFlags; }
    const CZuOSDMenuItem& Item(int index) const { return m_Items[static_cast<std::size_t>(index)]; }
    CZuOSDMenuItem& EditItem(int index) { return m_Items[static_cast<std::size_t>(index)]; }
    // The page table of a shown group as this opening uses it, and the stored one of a capture
    // position and camera (1 main, 2 second).
    const std::int32_t* GroupTable(int group) const { return m_Working[static_cast<std::size_t>(group)].data(); }
    const std::int32_t* StoredTable(int position, int camera) const;
    int ItemAt(int group, int page, int row) const;
    ce::LONG AdjustLevel(int level) const { return m_nLevels[level]; }
    int StorageCount() const { return m_nStorageNames; }
    int TemplateCount() const { return m_nTemplates; }
    ce::DWORD ModeMask() const { return m_dwModeMask; }
    ce::DWORD ModeMask2() const { return m_dwModeMask2; }
    const CamRect& ScreenRect() const { return m_rcScreen2; }

private:
    struct Group {
        int tabId;
        ce::UINT titleId;
        int shown;
        int table;  // index of the stored page table, -1 none
    };
    struct Profile {
        ce::DWORD kind, format, size1, size2;
    };
    struct Option {
        int ordinal;
        ce::UINT stringId;
    };
    using Table = std::array<std::int32_t, kMenuPageEntries>;

    int Cmd(int id, int command, int a = 0, std::intptr_t b = 0) const;
    void Show(int id, bool show) const;
    void ShowRange(int first, int count, bool show) const;
    void SetText(int id, const CamString& text) const;
    void Colour(int id, ce::COLORREF colour) const;
    std::uint32_t FlagsOf(int item) const;
    std::uint32_t& EditFlagsOf(int item);
    bool IsRow(std::uint32_t flags) const;
    int Position() const;
    const Profile* ProfileOfKind(ce::DWORD kind) const;
    CamString OptionText(int item, int option) const;
    CamString Loaded(ce::UINT id) const;
    CamString RowValue(int item) const;
    int Pages() const;
    int GroupEntries(int group) const;

    // Operation steps.
    int ShowPage(int group, int rowChoice);
    int MoveRow(int direction, int row);
    int ChangePage(int direction);
    int SwitchGroup(int direction, int group);
    void OpenItem();
    int FocusOption(int direction, int option, bool mark);
    void ChangeLevel(int direction);
    void CloseItemPage(bool cancel);
    void CancelAdjust();
    void CheckOnOpen();
    void CheckOnClose();
    void ApplyDependency(int item, int oldPosition);
    void SetVideoSizesFor(ce::DWORD kind, int formatItem, int size1Item, int size2Item, bool forced);
    void RepaintRect(CamRect* rect, bool whole) const;
    void InvalidateTurned(const CamRect& rect) const;
    void Unhighlight(int row);
    void Highlight(int row);
    void SetLevelTexts();
    void StopMarquee();
    void Post(ce::UINT message, ce::WPARAM wParam) const;
    void ReadColours();
    void ReadProfiles();
    bool ArrowTooSoon() const;
    void Force15518ForStorage();
    bool StorageIsCard() const;

    // Marquee.
    ce::DWORD m_bScrolling = 0;
    int m_nScrollStep = 2;
    int m_nScrollMode = 1;
    ce::UINT m_nScrollTimer = 0;
    ce::UINT m_nScrollPeriod = 0;
    // Rectangles.
    CamRect m_rcMenu{42, 18, 393, 622};
    CamRect m_rcOption{32, 296, 436, 624};
    CamRect m_rcScreen{0, 0, 480, 800};
    CamRect m_rcScreen2{0, 0, 480, 800};
    CamRect m_rcAdjust{32, 20, 356, 620};

    int m_nGroup = 0;
    CZuOSDManager* m_pManager = nullptr;
    int m_nRow = 5;
    int m_nOption = 0;
    int m_nTitleBase = 15013, m_nOptionBase = 15034, m_nValueBase = 15019;
    ce::DWORD m_dwState = 0;
    int m_nOptionCount = 4;
    std::array<int, 5> m_nRowPresent{};
    std::array<int, kMenuGroups> m_nGroupItems{};
    std::array<int, kMenuGroups> m_nTabId{};
    std::array<int, kMenuGroups> m_nPage{};
    // Adjust levels.
    ce::LONG m_nLevels[4]{};
    ce::LONG m_nLevelDefaults[4]{};
    ce::LONG m_nSavedLevels[4]{};
    // Templates.
    ce::WCHAR m_szTemplates[kMenuMaxOptions][kMenuNameChars]{};
    ce::DWORD m_dwTemplateSizes[kMenuMaxOptions]{};
    int m_nTemplates = 0;
    int m_nTemplatesVisible = 0;
    int m_nTemplatesOffCard = 0;
    int m_nTemplatePage = 1;
    int m_nSelectedTemplate = 0;
    ce::DWORD m_dwTemplateState[2]{};
    // Storages.
    ce::WCHAR m_szStorages[kMenuMaxOptions][kMenuNameChars]{};
    int m_nStorageNames = 0;
    // Groups of the current mode.
    std::array<Group, kMenuGroups> m_Groups{};
    std::array<Table, kMenuGroups> m_Working{};
    // Option page.
    std::array<Option, kMenuMaxOptions> m_Options{};
    int m_nCurrentRowOnPage = 0xFFFF;
    int m_nMarked = 0;
    int m_nOpenedOption = 0;
    ce::HWND m_hOwner = nullptr;
    ce::DWORD m_dwOpenFlags = 0;
    int m_nOptionPage = 1, m_nOptionRow = 1, m_nOptionRows = 0;
    int m_nCurrentPage = 1, m_nCurrentRow = 1;
    ce::DWORD m_bRebuild = 1;
    // Colours.
    struct Colours {
        ce::COLORREF title, focusBk, focusBk2, focus, unfocus, gray, valueFocus, valueUnfocus, upperBar, middleBar,
            lowerBar, keyFocus, keyOptionFocus, optionFocusBk, optionFocusBk2, optionUnfocusFrame, optionFocus,
            optionUnfocus, softKey, buttonText;
    } m_Colours{};
    ce::DWORD m_bFes = 0;
    ce::DWORD m_bQuickSendOff = 0;
    ce::DWORD m_bAltSizeLabels = 0;
    ce::DWORD m_bDcim = 0;
    ce::LONG m_n15518Saved = 0;
    CamString m_strCardFolder;
    CamString m_strCardFolder2;
    int m_nScreenWidth = 480, m_nScreenHeight = 800;
    ce::DWORD m_bActive = 0;
    // Profiles.
    ce::WCHAR m_szProfileNames[kMenuProfiles][kMenuNameChars]{};
    std::array<Profile, kMenuProfiles> m_Profiles{};
    int m_nProfiles = 0;
    ce::DWORD m_dwModeMask = 0;
    ce::DWORD m_dwModeMask2 = 0;
    ce::DWORD m_bSmoothEdge = 1;
    ce::DWORD m_bRtl = 0;

    // The item table and the stored page tables, as this object has changed them.
    std::array<CZuOSDMenuItem, kMenuItemCount + 1> m_Items{};
    std::array<Table, 14> m_Tables{};

    ce::DWORD* m_pLastArrowTick = nullptr;
    const ce::DWORD* m_pArrowInterval = nullptr;
    const ce::LONG* m_pAngle = nullptr;
    const ce::BYTE* m_pEffect = nullptr;
    ce::DWORD m_dwOwnArrowTick = 0;
};
