// The menu's model: construction, the mapping between option indexes and camera values, ranges
// and masks from the capture profiles, removals from the pages, the groups of a capture mode and
// the option lists. The operation and painting are in display/osd_menu_run.cpp.
#include "display/osd_menu.h"

#include <algorithm>
#include <bit>
#include <initializer_list>

#include "display/osd_command.h"
#include "display/osd_menu_tables.h"
#include "display/osd_msg_box.h"
#include "foundation/cam_registry.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/window.h"

namespace {

constexpr ce::DWORD kAll = 65535;
constexpr ce::UINT kSizeLabels = 13208, kSizeLabelsLast = 13216;
constexpr ce::UINT kAltSizeLabels = 13236, kAltSizeLabelsLast = 13244;
constexpr ce::UINT kModeLabels = 13269, kModeLabelsLast = 13279;
constexpr ce::WCHAR kMenuKey[] = u"SOFTWARE\\Orlix\\Camera\\OSDMenu\\";
constexpr ce::WCHAR kCaptparamKey[] = u"SOFTWARE\\Orlix\\Camera\\Captparam\\";

bool OneOf(int item, std::initializer_list<int> items) {
    return std::find(items.begin(), items.end(), item) != items.end();
}
bool IsOnOff(int item) { return OneOf(item, {1, 6, 10, 11, 12, 21, 35, 46, 59, 60, 61, 64, 65, 69, 70, 74, 75}); }
bool IsPhotoSize(int item) { return OneOf(item, {4, 27, 36, 39, 41, 49, 52, 56}); }
bool IsPhotoFormat(int item) { return OneOf(item, {9, 28, 31, 37, 40, 42, 57}); }
bool IsVideoSize(int item) { return OneOf(item, {19, 25, 50, 51, 66, 67}); }
bool IsVideoFormat(int item) { return item == 20 || item == 26 || item == 68; }
bool IsVideoKind(ce::DWORD kind) { return kind == 1 || kind == 4 || kind == 9; }
bool IsPhotoKind(ce::DWORD kind) { return OneOf(static_cast<int>(kind), {0, 2, 3, 5, 6, 7, 8}); }

// The capture kind whose profile gives an item's masks.
ce::DWORD KindOfItem(int item) {
    if (OneOf(item, {19, 20, 50})) return 1;
    if (OneOf(item, {25, 26, 51})) return 4;
    if (OneOf(item, {27, 28, 52})) return 3;
    if (item == 31) return 2;
    if (item == 36) return 5;
    if (OneOf(item, {39, 40})) return 7;
    if (OneOf(item, {41, 42})) return 6;
    if (OneOf(item, {56, 57})) return 8;
    if (OneOf(item, {66, 67, 68})) return 9;
    return 0;
}

ce::DWORD ReadDword(const ce::WCHAR* key, const ce::WCHAR* name, ce::DWORD fallback) {
    ce::DWORD value = fallback;
    CamRegReadDword(CamString(key) + name, &value, ce::HKEY_LOCAL_MACHINE);
    return value;
}

ce::DWORD SportSpeed(int option) {
    if (option == 0) return ReadDword(kCaptparamKey, u"SportSpeedSlow", 900);
    if (option == 1) return ReadDword(kCaptparamKey, u"SportSpeedMedium", 600);
    return ReadDword(kCaptparamKey, u"SportSpeedFast", 400);
}

// A name cut to the record's room.
void CopyName(ce::WCHAR (&to)[kMenuNameChars], const ce::WCHAR* from) {
    int n = 0;
    for (; from && from[n] && n < kMenuNameChars - 1; ++n) to[n] = from[n];
    to[n] = 0;
}

}  // namespace

CZuOSDMenu::CZuOSDMenu() {
    const auto items = MenuItemTable();
    std::copy(items.begin(), items.end(), m_Items.begin());
    for (int t = 0; t < kMenuStoredTables; ++t) m_Tables[static_cast<std::size_t>(t)] = MenuStoredTable(t);
    for (Table& table : m_Working) table.fill(-1);
    m_nRowPresent.fill(-1);
    ReadColours();

    if (ce::GetFileAttributes(u"\\Windows\\FES.ini") != ce::INVALID_FILE_ATTRIBUTES) {
        m_bFes = 1;
    } else {
        ce::DWORD fes = 0;
        m_bFes = CamRegReadDword(CamString(kCaptparamKey) + u"FES", &fes, ce::HKEY_LOCAL_MACHINE) && fes != 0 ? 1 : 0;
    }
    ce::DWORD quickSend = 0;
    m_bQuickSendOff = CamRegReadDword(CamString(u"Software\\Orlix\\Camera\\Image\\EnableQuickSend"), &quickSend,
                                      ce::HKEY_LOCAL_MACHINE)
                          ? (quickSend == 0 ? 1 : 0)
                          : 1;
    m_bDcim = ReadDword(u"SOFTWARE\\Orlix\\Camera\\General\\", u"EnableDCIM", 0) != 0 ? 1 : 0;
    if (m_bDcim) {
        CamRegReadString(CamString(u"System\\StorageManager\\Profiles\\SDMemory\\Folder"), m_strCardFolder, 260,
                         u"Storage Card", ce::HKEY_LOCAL_MACHINE);
        m_strCardFolder2 = m_strCardFolder + u"2";
    }
    m_nScreenWidth = ce::GetSystemMetrics(ce::SM_CXSCREEN);
    m_nScreenHeight = ce::GetSystemMetrics(ce::SM_CYSCREEN);
    ReadProfiles();
    m_bSmoothEdge = ReadDword(kMenuKey, u"SmoothEdge", 1) != 0 ? 1 : 0;
    m_bRtl = ZuIsRtlLanguage(ce::GetUserDefaultUILanguage()) ? 1 : 0;
}

CZuOSDMenu::~CZuOSDMenu() = default;

void CZuOSDMenu::ReadColours() {
    Colours& c = m_Colours;
    const auto read = [](const ce::WCHAR* name, ce::COLORREF fallback) { return ReadDword(kMenuKey, name, fallback); };
    c.title = read(u"MenuTxtTile", 0xFFFFFF);
    c.focusBk = read(u"MenuTxtFocusBK", 0xAE4F05);
    c.focusBk2 = read(u"MenuTxtFocusBK_2nd", c.focusBk);
    c.focus = read(u"MenuTxtFocus", 0xE4BB9B);
    c.unfocus = read(u"MenuTxtUnfocus", 0xFFFFFF);
    c.gray = read(u"MenuTxtGray", 0xB2B2B2);
    c.valueFocus = read(u"MenuValueTxtFocus", c.focus);
    c.valueUnfocus = read(u"MenuValueTxtUnfocus", c.unfocus);
    c.upperBar = read(u"MenuBKUpperBar", 0x313431);
    c.middleBar = read(u"MenuBKMiddleBar", 0xF7F7F7);
    c.lowerBar = read(u"MenuBKLowerBar", 0x414141);
    c.keyFocus = read(u"KCLRMenuTxtFocus", 0x009A52);
    c.keyOptionFocus = read(u"KCLRMenuOptionTxtFocus", c.keyFocus);
    c.optionFocusBk = read(u"OptionTxtFocusBK", 0xAE4F05);
    c.optionFocusBk2 = read(u"OptionTxtFocusBK_2nd", c.optionFocusBk);
    c.optionUnfocusFrame = read(u"OptionTxtUnfocusFrame", 0x0FFFFFFF);
    c.optionFocus = read(u"OptionTxtFocus", 0xFFFFFF);
    c.optionUnfocus = read(u"OptionTxtUnfocus", 0xAE4F05);
    c.softKey = read(u"SoftKeyTxtColor", 0xFFFFFF);
    c.buttonText = read(u"MsgBoxButtonTxt", 0xAE4F05);
}

void CZuOSDMenu::ReadProfiles() {
    static constexpr ce::DWORD kBits[] = {0x1, 0x2, 0x10, 0x8, 0x4, 0x20, 0x80, 0x40, 0x100, 0x200};
    for (int k = 1; k <= kMenuProfiles; ++k) {
        CamString key;
        key.Format(u"SOFTWARE\\Orlix\\Camera\\P%d", k);
        ce::HKEY handle = nullptr;
        if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, key.CStr(), 0, 0, &handle) != ce::ERROR_SUCCESS) continue;
        ce::RegCloseKey(handle);
        CamString name;
        CamRegReadString(key + u"\\Name", name, kMenuNameChars, u"", ce::HKEY_LOCAL_MACHINE);
        CopyName(m_szProfileNames[k - 1], name.CStr());
        const CamString prefix = key + u"\\";
        if (ReadDword(prefix.CStr(), u"Enable", 0) == 0) continue;
        Profile& p = m_Profiles[static_cast<std::size_t>(m_nProfiles++)];
        p.kind = ReadDword(prefix.CStr(), u"CaptureType", 0);
        p.format = ReadDword(prefix.CStr(), u"EncodeFormat", 0);
        p.size1 = ReadDword(prefix.CStr(), u"MainCamSupportCaptSize", 0);
        p.size2 = ReadDword(prefix.CStr(), u"2ndCamSupportCaptSize", 0);
        const ce::DWORD property = ReadDword(prefix.CStr(), u"Property", 0);
        const ce::DWORD bit = p.kind < 10 ? kBits[p.kind] : 0x1;
        m_dwModeMask |= bit;
        if (property & 0x800) m_dwModeMask2 |= bit;
    }
}

void CZuOSDMenu::SetBaseIds(int titles, int options, int values) {
    m_nTitleBase = titles;
    m_nOptionBase = options;
    m_nValueBase = values;
}

void CZuOSDMenu::SetArrowClock(ce::DWORD* lastTick, const ce::DWORD* interval) {
    m_pLastArrowTick = lastTick;
    m_pArrowInterval = interval;
}

int CZuOSDMenu::FindProfile(ce::DWORD kind) const {
    for (int i = 0; i < m_nProfiles; ++i)
        if (m_Profiles[static_cast<std::size_t>(i)].kind == kind) return i;
    return kMenuNoProfile;
}

const CZuOSDMenu::Profile* CZuOSDMenu::ProfileOfKind(ce::DWORD kind) const {
    const int slot = FindProfile(kind);
    return slot == kMenuNoProfile ? nullptr : &m_Profiles[static_cast<std::size_t>(slot)];
}

ce::DWORD CZuOSDMenu::SizeOptionMask(int camera, ce::DWORD kind) const {
    const Profile* profile = ProfileOfKind(kind);
    const ce::DWORD s = profile ? (camera == 2 ? profile->size2 : profile->size1) : 0;
    ce::DWORD mask = 0;
    if (IsPhotoKind(kind)) {
        const Profile* photo = ProfileOfKind(0);
        const ce::DWORD photoSize = photo ? (camera == 2 ? photo->size2 : photo->size1) : 0;
        if (s & 0x4) mask |= 1u << 0;
        if (s & 0x10) mask |= 1u << 1;
        if (s & 0x40) mask |= 1u << 2;
        if (s & 0x20) mask |= 1u << 3;
        if (s & 0x80) mask |= (photoSize & 0x200) ? 1u << 5 : 1u << 4;
        if (s & 0x200) mask |= 1u << 6;
        if (s & 0x400) mask |= 1u << 7;
        if (s & 0x800) mask |= 1u << 8;
    } else if (IsVideoKind(kind)) {
        if (s & 0x2) mask |= 1u << 0;
        if (s & 0x8) mask |= 1u << 1;
        if (s & 0x10) mask |= 1u << 2;
        if (s & 0x20) mask |= 1u << 3;
    }
    return mask;
}

ce::DWORD CZuOSDMenu::FormatOptionMask(ce::DWORD kind) const {
    const Profile* profile = ProfileOfKind(kind);
    const ce::DWORD e = profile ? profile->format : 0;
    if (IsPhotoKind(kind)) return (e & 0x1) ? 3 : 1;
    if (IsVideoKind(kind)) {
        ce::DWORD mask = 1;
        if (e & 0x1000) mask |= 2;
        if (e & 0x10) mask |= 4;
        if (e & 0x8) mask |= 8;
        return mask;
    }
    return 1;
}

int CZuOSDMenu::KindToPosition(ce::DWORD kind) {
    static constexpr int kPositions[] = {0, 1, 4, 3, 2, 5, 7, 6, 8, 9};
    return kind <= 9 ? kPositions[kind] : 0;
}

ce::DWORD CZuOSDMenu::GetItemValue(int item) const {
    if (item < 0 || item >= kMenuItemCount) return 0;
    const int o = m_Items[static_cast<std::size_t>(item)].option;
    const auto pick = [o](std::initializer_list<ce::DWORD> values, ce::DWORD otherwise) {
        return o >= 0 && o < static_cast<int>(values.size()) ? values.begin()[o] : otherwise;
    };
    if (item == kMenuAdjust && (m_dwState & kMenuStateAdjust))
        return static_cast<ce::DWORD>(m_nLevels[m_nOption < 2 ? m_nOption : m_nOption + 1]);
    if (IsOnOff(item)) return o == 0 ? 1 : 0;
    if (IsPhotoSize(item)) {
        if (o > 8) return static_cast<ce::DWORD>(o);
        return pick({4, 16, 64, 32, 128, 128, 512, 1024, 2048}, static_cast<ce::DWORD>(o));
    }
    if (IsPhotoFormat(item)) return o == 0 ? 2 : 1;
    if (IsVideoSize(item)) return pick({2, 8, 16, 32}, static_cast<ce::DWORD>(o));
    if (IsVideoFormat(item)) return pick({32, 4096, 16, 8}, static_cast<ce::DWORD>(o));
    switch (item) {
        case 2: return pick({1, 2, 16, 4, 8}, 1);
        case 3: return pick({1, 2, 4, 8, 16}, 1);
        case 5: return pick({65, 75, 85, 90}, static_cast<ce::DWORD>(o));
        case 14: return pick({1, 2, 4}, 1);
        case 34: return static_cast<ce::DWORD>(o + 3);
        case 43:
        case 44: return SportSpeed(o);
        case 45: return pick({3, 5, 7, 10}, 3);
        case 48:
        case 72: return static_cast<ce::DWORD>(o + 1);
        case 54: return o == 1 ? 1 : o == 2 ? 2 : 0;
        case 55: return o == 0 ? 0 : o == 1 ? 300000 : o == 3 ? 1800000 : 600000;
        default: return static_cast<ce::DWORD>(o);
    }
}

void CZuOSDMenu::SetItemValue(int item, ce::DWORD v, ce::DWORD mask) {
    if (item < 0 || item >= kMenuItemCount) return;
    CZuOSDMenuItem& it = m_Items[static_cast<std::size_t>(item)];
    const ce::DWORD kind = KindOfItem(item);
    const auto set = [&](ce::UINT first, ce::UINT last, int o, ce::DWORD m) {
        it.option = o;
        SetItemRange(item, first, last, static_cast<ce::DWORD>(o), m);
    };
    const auto map = [v](std::initializer_list<std::pair<ce::DWORD, int>> pairs, int otherwise) {
        for (const auto& [value, option] : pairs)
            if (value == v) return option;
        return otherwise;
    };
    if (IsOnOff(item)) {
        it.option = v == 0xFFFFFFFF ? -1 : v == 0 ? 1 : 0;
        return;
    }
    if (IsPhotoSize(item)) {
        const int camera = item == 49 || item == 52 ? 2 : 1;
        const Profile* photo = ProfileOfKind(0);
        const ce::DWORD photoSize = photo ? (camera == 2 ? photo->size2 : photo->size1) : 0;
        const int o = map(
            {{4, 0}, {16, 1}, {64, 2}, {32, 3}, {128, (photoSize & 0x200) ? 5 : 4}, {512, 6}, {1024, 7}, {2048, 8}}, 0);
        const bool alt = item == 27 || item == 52 || m_bAltSizeLabels;
        set(alt ? kAltSizeLabels : kSizeLabels, alt ? kAltSizeLabelsLast : kSizeLabelsLast, o,
            mask == kAll ? SizeOptionMask(camera, kind) : mask);
        return;
    }
    if (IsPhotoFormat(item)) {
        set(13287, 13288, v == 1 ? 1 : 0, mask == kAll ? FormatOptionMask(kind) : mask);
        return;
    }
    if (IsVideoSize(item)) {
        const int camera = item == 50 || item == 51 || item == 67 ? 2 : 1;
        set(13302, 13305, map({{2, 0}, {8, 1}, {16, 2}, {32, 3}}, 0),
            mask == kAll ? SizeOptionMask(camera, kind) : mask);
        return;
    }
    if (IsVideoFormat(item)) {
        set(13310, 13313, map({{8, 3}, {32, 0}, {4096, 1}}, 2), mask == kAll ? FormatOptionMask(kind) : mask);
        return;
    }
    switch (item) {
        case 2: set(13010, 13014, map({{2, 1}, {4, 3}, {8, 4}, {16, 2}}, 0), mask); return;
        case 3: set(13015, 13019, map({{2, 1}, {4, 2}, {8, 3}, {16, 4}}, 0), mask); return;
        case 5: set(13263, 13266, map({{65, 0}, {75, 1}, {85, 2}, {90, 3}}, 0), mask); return;
        case 8:
            set(kModeLabels, kModeLabelsLast, KindToPosition(v),
                GetItemValue(kMenuCamera) != 1 ? m_dwModeMask2 : m_dwModeMask);
            return;
        case 14: set(13293, 13295, map({{2, 1}, {4, 2}}, 0), mask); return;
        case 29:
            it.option = static_cast<int>(v);
            m_nTemplatePage = static_cast<int>(v / 4 + 1);
            m_nSelectedTemplate = static_cast<int>(v);
            m_dwTemplateState[0] = m_dwTemplateState[1] = 255;
            return;
        case 34: it.option = static_cast<int>(v) - 3; return;
        case 43:
        case 44: it.option = v == SportSpeed(0) ? 0 : v == SportSpeed(1) ? 1 : 2; return;
        case 45: set(13349, 13352, map({{3, 0}, {5, 1}, {7, 2}, {10, 3}}, 0), 0xF); return;
        case 48: it.option = (v >= 1 && v <= 3 ? static_cast<int>(v) : 1) - 1; return;
        case 54: set(13362, 13363, map({{1, 1}, {2, 2}}, 0), mask); return;
        case 55: set(13365, 13368, map({{0, 0}, {300000, 1}, {1800000, 3}}, 2), mask); return;
        case 72: set(13406, 13414, static_cast<int>(v) - 1, mask); return;
        default: it.option = static_cast<int>(v); return;
    }
}

void CZuOSDMenu::SetItemRange(int item, ce::UINT first, ce::UINT last, ce::DWORD option, ce::DWORD mask) {
    if (item < 0 || item >= kMenuItemCount || last < first) return;
    CZuOSDMenuItem& it = m_Items[static_cast<std::size_t>(item)];
    it.firstId = first;
    it.lastId = last;
    if (mask == kAll) {
        const ce::UINT span = last - first;
        mask = span >= 31 ? 0xFFFFFFFF : (1u << (span + 1)) - 1;
    }
    it.mask = mask;
    if (option != kAll) it.option = static_cast<std::int32_t>(option);
    if (!(it.flags & kMenuItemOptions) || std::popcount(mask & 0xFFFF) <= 1) {
        it.flags |= kMenuItemDisabled;
        it.ipcFlags |= kMenuItemDisabled;
    }
}

void CZuOSDMenu::RemoveItemFromLayout(int item, std::int32_t* e) {
    constexpr int n = kMenuPageEntries;
    int p = 0;
    while (p < n && e[p] != item) ++p;
    if (p == n) return;
    const auto at = [e](int i) { return i < n ? e[i] : -1; };
    while (p < n) {
        if (at(p + 1) == kMenuPageEndItem) {
            e[p] = at(p + 2);
            if (p < 27 && e[p + 3] == -1) {
                // The next page held only the item pulled up: it goes, with every later page end.
                e[p + 2] = -1;
                if (p == 3) e[4] = -1;
                for (int q = p + 6; q < n; q += 5) e[q] = -1;
                return;
            }
            p += 2;
            continue;
        }
        e[p] = at(p + 1);
        if (e[p] == -1) {
            // A page left with no item loses its page end too.
            if (p % 5 == 0 && p + 4 < n) e[p + 4] = -1;
            return;
        }
        ++p;
    }
}

void CZuOSDMenu::RemoveItem(int item) {
    for (Table& table : m_Tables) RemoveItemFromLayout(item, table.data());
    for (std::size_t g = 0; g < m_Working.size(); ++g)
        if (m_Groups[g].shown) RemoveItemFromLayout(item, m_Working[g].data());
}

const std::int32_t* CZuOSDMenu::StoredTable(int position, int camera) const {
    return m_Tables[static_cast<std::size_t>(MenuTableOf(position, camera == 2))].data();
}

void CZuOSDMenu::SetAdjustLevels(const ce::LONG* levels, bool asSaved) {
    std::copy(levels, levels + 4, m_nLevels);
    if (asSaved) std::copy(levels, levels + 4, m_nSavedLevels);
}

void CZuOSDMenu::SetAdjustRange(const ce::LONG* defaults) { std::copy(defaults, defaults + 4, m_nLevelDefaults); }

void CZuOSDMenu::SetStorageNames(const ce::WCHAR (*names)[kMenuNameChars], int count) {
    m_nStorageNames = std::clamp(count, 0, kMenuMaxOptions);
    for (int i = 0; i < m_nStorageNames; ++i) CopyName(m_szStorages[i], names[i]);
}

void CZuOSDMenu::SetListNames(const ce::WCHAR (*names)[kMenuNameChars], const ce::DWORD* sizes, int count,
                              int offCard) {
    m_nTemplates = std::clamp(count, 0, kMenuMaxOptions);
    for (int i = 0; i < m_nTemplates; ++i) {
        CopyName(m_szTemplates[i], names[i]);
        m_dwTemplateSizes[i] = sizes[i];
    }
    m_nTemplatesVisible = m_nTemplates;
    m_nTemplatesOffCard = std::clamp(offCard, 0, m_nTemplates);
}

void CZuOSDMenu::GetItemText(int item, CamString& text) const {
    switch (item) {
        case kMenuTemplateSize: {
            if (m_nSelectedTemplate < 0 || m_nSelectedTemplate >= kMenuMaxOptions) return;
            const ce::DWORD code = m_dwTemplateSizes[m_nSelectedTemplate];
            const ce::UINT base = m_bAltSizeLabels ? kAltSizeLabels : kSizeLabels;
            if (code == 16)
                text.LoadString(base + 1);
            else if (code == 64)
                text.LoadString(base + 2);
            else if (code == 4)
                text.LoadString(base);
            return;
        }
        case kMenuTemplate:
            if (m_nSelectedTemplate >= 0 && m_nSelectedTemplate < m_nTemplates)
                text = m_szTemplates[m_nSelectedTemplate];
            return;
        case kMenuStorage: {
            const int o = m_Items[kMenuStorage].option;
            if (o >= 0 && o < m_nStorageNames) text = m_szStorages[o];
            return;
        }
        case kMenuHelp: text = u" "; return;
        default: return;
    }
}

void CZuOSDMenu::SetupGroups(int position, bool keep) {
    static constexpr int kTabs[kMenuGroups] = {14045, 14054, 14047, 14048, 14049, 14050};
    static constexpr ce::UINT kTitles[kMenuGroups] = {13000, 13006, 13008, 13002, 13003, 13005};
    const bool second = !(m_dwOpenFlags & kMenuOpenMainCamera);
    ce::DWORD sensor = 0;
    const bool twoCameras =
        CamRegReadDword(CamString(u"Drivers\\BuiltIn\\Camera\\SensorType"), &sensor, ce::HKEY_LOCAL_MACHINE) &&
        (sensor & 0x1000);
    int shownBefore = 0, firstShown = -1;
    for (int g = 0; g < kMenuGroups; ++g) {
        const std::size_t i = static_cast<std::size_t>(g);
        const bool shown = g == kMenuGroups - 1;
        m_Groups[i] = {kTabs[g], kTitles[g], shown ? 1 : 0, shown ? MenuTableOf(position, second) : -1};
        m_nPage[i] = 0;
        Table& table = m_Working[i];
        if (m_Groups[i].table >= 0)
            table = m_Tables[static_cast<std::size_t>(m_Groups[i].table)];
        else
            table.fill(-1);
        // Removals for this opening only: the copy goes at the next one.
        if (m_dwOpenFlags & kMenuOpenIpc) {
            RemoveItemFromLayout(kMenuQuickSend, table.data());
            RemoveItemFromLayout(kMenuHelp, table.data());
        }
        if (m_bFes) RemoveItemFromLayout(kMenuShutterSound, table.data());
        if (!twoCameras) RemoveItemFromLayout(kMenuCamera, table.data());
        m_nGroupItems[i] =
            shown ? static_cast<int>(std::count_if(table.begin(), table.end(), [](std::int32_t e) { return e != -1; }))
                  : 0;
        if (m_nGroupItems[i] > 0) {
            m_nTabId[i] = m_Groups[i].tabId;
            Cmd(m_Groups[i].tabId, kOsdCmdMoveVariant0, 393, 18 + 100 * shownBefore++);
            if (firstShown < 0) firstShown = g;
        } else {
            m_nTabId[i] = 0;
            m_Groups[i].shown = 0;
        }
    }
    if (!m_bActive && firstShown >= 0) m_nGroup = firstShown;
    static_cast<void>(keep);  // the current group stays either way
    for (int g = 0; g < kMenuGroups; ++g) Show(kTabs[g], false);
}

int CZuOSDMenu::ItemAt(int group, int page, int row) const {
    if (group < 0 || group >= kMenuGroups || page < 0 || row < 0 || row > 4) return -1;
    const int index = page * 5 + row;
    return index < kMenuPageEntries ? m_Working[static_cast<std::size_t>(group)][static_cast<std::size_t>(index)] : -1;
}

void CZuOSDMenu::BuildOptionList() {
    const int item = ItemAt(m_nGroup, m_nPage[static_cast<std::size_t>(m_nGroup)], m_nRow);
    m_nOptionCount = 0;
    if (item < 0 || item >= kMenuItemCount) return;
    const CZuOSDMenuItem& it = m_Items[static_cast<std::size_t>(item)];
    int listed = -1;
    if (item == kMenuTemplate) listed = GetItemValue(kMenuTemplateLocation) != 0 ? m_nTemplates : m_nTemplatesOffCard;
    if (item == kMenuStorage) listed = m_nStorageNames;
    if (listed >= 0) {
        for (int i = 0; i < std::min(listed, kMenuMaxOptions); ++i)
            m_Options[static_cast<std::size_t>(i)] = {i + 1, it.firstId + static_cast<ce::UINT>(i)};
        m_nOptionCount = std::min(listed, kMenuMaxOptions);
        return;
    }
    const int span = static_cast<int>(it.lastId - it.firstId);
    for (int i = 0; i <= span && i < 32 && m_nOptionCount < kMenuMaxOptions; ++i) {
        if (!(it.mask & (1u << i))) continue;
        m_Options[static_cast<std::size_t>(m_nOptionCount)] = {m_nOptionCount + 1,
                                                               it.firstId + static_cast<ce::UINT>(i)};
        ++m_nOptionCount;
    }
}

int CZuOSDMenu::OptionCount() const {
    const int item = ItemAt(m_nGroup, m_nPage[static_cast<std::size_t>(m_nGroup)], m_nRow);
    if (item < 0 || item >= kMenuItemCount) return 0;
    if (item == kMenuStorage) return std::min(m_nStorageNames, kMenuMaxOptions);
    if (item == kMenuTemplate) return m_nTemplatesVisible;
    const CZuOSDMenuItem& it = m_Items[static_cast<std::size_t>(item)];
    const int span = static_cast<int>(it.lastId - it.firstId);
    const std::uint32_t range = span >= 31 ? 0xFFFFFFFF : (1u << (span + 1)) - 1;
    return std::min(std::popcount(it.mask & range), kMenuMaxOptions);
}

int CZuOSDMenu::OptionPosition(int option) const {
    const int item = ItemAt(m_nGroup, m_nPage[static_cast<std::size_t>(m_nGroup)], m_nRow);
    if (item < 0 || item >= kMenuItemCount) return 0;
    const ce::UINT first = m_Items[static_cast<std::size_t>(item)].firstId;
    int position = 0;
    for (int i = 0; i < m_nOptionCount; ++i)
        if (static_cast<int>(m_Options[static_cast<std::size_t>(i)].stringId - first) <= option) ++position;
    return position;
}

void CZuOSDMenu::FindOptionPage(int position, int& page, int& row, int& rows) const {
    const int index = std::max(position, 1) - 1;
    page = index / 4 + 1;
    row = index % 4 + 1;
    rows = std::clamp(m_nOptionCount - (page - 1) * 4, 0, 4);
}

int CZuOSDMenu::OptionIndexAt(int page, int row) const {
    const int index = (page - 1) * 4 + (row - 1);
    const int item = ItemAt(m_nGroup, m_nPage[static_cast<std::size_t>(m_nGroup)], m_nRow);
    if (index < 0 || index >= m_nOptionCount || item < 0 || item >= kMenuItemCount) return 0;
    return static_cast<int>(m_Options[static_cast<std::size_t>(index)].stringId -
                            m_Items[static_cast<std::size_t>(item)].firstId);
}
